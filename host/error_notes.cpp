// The table of error explanations, and the notes and catalogue made from it.
#include "host/error_notes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/diagnostic.h"
#include "host/report.h"
#include "interpreter/poor_pascal.h"
#include "plugin/ppa_sub.h"

namespace {

// ORDER: the manuals list the rows in this order, the interpreter's messages first, the most
// common of them at the top.
constexpr TErrorNote kNotes[] = {
    // ---- The interpreter ----
    {"文法エラーです[%s]",
     "Syntax error at '%s': the statement cannot be read from there on.",
     "A number or an integer value in a string expression (`'Total: ' + 5`); a real number after "
     "an integer (`i > 1.5`, `1 + 2.5`); one argument too many (`Println('a', 'b')`); a `;` before "
     "`ELSE`; a statement that is neither an assignment nor a call (`x = 5`, a variable alone, a "
     "word in braces, a full-width character outside quotes). *Empty brackets*: the statement ends "
     "where an operand, an argument or a `)` is still missing (`i := ;`, `Println;`). `if`: an `IF` "
     "without `THEN`, or without a statement after it. `for`: a `FOR` without `:=`, `TO`/`DOWNTO` "
     "or `DO`, or over a name that is no `Integer` variable. `while`: a `WHILE` without `DO`.",
     "Look at the token in the brackets, at the marked column. Turn numbers into text with "
     "`IntToStr` or `FloatToStr`; begin a comparison of an integer with a real with the real "
     "(`1.5 < i`); write the missing word, operand or `)`; remove the `;` before `ELSE`; retype "
     "full-width characters as half-width ones.",
     "「%s」の位置で文法エラーです。そこから先の文を読み取れません。",
     "文字列の式の中の数値や整数の値（`'合計: ' + 5`）、整数のあとの実数（`i > 1.5`、`1 + 2.5`）、"
     "多すぎる引数（`Println('a', 'b')`）、`ELSE` の前の `;`、代入でも呼び出しでもない文（`x = 5`、"
     "変数だけの文、波括弧で囲んだ語、引用符の外の全角文字）。*括弧の中が空のとき*: オペランド・引数・"
     "`)` が足りないまま文が終わっています（`i := ;`、`Println;`）。`if`: `THEN` またはその後の文が"
     "ない `IF`。`for`: `:=`、`TO`/`DOWNTO`、`DO` のどれかがない `FOR`、または `Integer` 変数でない"
     "名前を使った `FOR`。`while`: `DO` のない `WHILE`。",
     "示された桁にある、括弧の中の字句を確認してください。数値を文字列にするには `IntToStr` や "
     "`FloatToStr` を使います。整数と実数を比べるときは実数を先に書きます（`1.5 < i`）。足りない"
     "語・オペランド・`)` を補い、`ELSE` の前の `;` を取り除き、全角文字は半角で打ち直してください。"},
    {"変数の型が違います[%s]",
     "The variable '%s' has the wrong type for this expression.",
     "An `Integer` or `Real` variable in a string expression (`'n = ' + n`); a `String` variable in "
     "an integer or real expression; a `Real` variable in an expression that an integer began "
     "(`i + r`). The first token of an expression decides its type.",
     "Convert the value: `IntToStr(n)`, `FloatToStr(r)`, `StrToInt(s)`, `StrToFloat(s)`. In an "
     "integer or real expression, a part in parentheses is evaluated by its own type and converted: "
     "`i + (r)` (the real is cut toward zero).",
     "変数「%s」の型がこの式に合いません。",
     "文字列の式の中の `Integer` 変数や `Real` 変数（`'n = ' + n`）、整数や実数の式の中の `String` "
     "変数、整数で始まった式の中の `Real` 変数（`i + r`）。式の型は最初の字句で決まります。",
     "値を変換してください: `IntToStr(n)`、`FloatToStr(r)`、`StrToInt(s)`、`StrToFloat(s)`。整数や"
     "実数の式では、括弧で囲んだ部分はその部分自身の型で計算されてから変換されます: `i + (r)`"
     "（実数は 0 の方向に切り捨てられます）。"},
    {"関数の戻り値の型が違います[%s]",
     "The function '%s' returns the wrong type for this expression.",
     "An integer function such as `Length`, `Pos`, `StrToInt` or `FileExists` in a string "
     "expression (`'Size: ' + Length(s)`); a string function such as `Copy` or `IntToStr` in an "
     "integer or real expression.",
     "Convert the result: `IntToStr(Length(s))`, `StrToInt(Copy(s, 1, 2))`.",
     "関数「%s」の戻り値の型がこの式に合いません。",
     "文字列の式の中の整数関数（`Length`、`Pos`、`StrToInt`、`FileExists` など。例: "
     "`'サイズ: ' + Length(s)`）、整数や実数の式の中の文字列関数（`Copy`、`IntToStr` など）。",
     "戻り値を変換してください: `IntToStr(Length(s))`、`StrToInt(Copy(s, 1, 2))`。"},
    {"変数または関数は定義されていません[%s]",
     "'%s' is neither a variable nor a function.",
     "A misspelt name; a variable missing from the `VAR` section; text without quotes "
     "(`Println(Hello)`); a procedure such as `Println` used as a value; `not` after another "
     "operator (`a and not b`).",
     "Check the spelling and the `VAR` section; put text in quotes (`'Hello'`); write "
     "`a and (not b)`.",
     "「%s」は変数でも関数でもありません。",
     "名前のつづりの誤り、`VAR` 部で宣言していない変数、引用符で囲んでいない文字列"
     "（`Println(Hello)`）、値として使った手続き（`Println` など）、ほかの演算子の後ろの `not`"
     "（`a and not b`）。",
     "名前のつづりと `VAR` 部を確認し、文字列は引用符で囲んでください（`'Hello'`）。`not` は "
     "`a and (not b)` のように括弧で囲みます。"},
    {"右括弧がありません",
     "A ')' is missing: a part in parentheses ends before its closing parenthesis.",
     "More `(` than `)`; an operator that the type of the part does not have, so that the part ends "
     "early: `/` in an integer part (`(7 / 2)`), `div` or `and` in a real part; two values without "
     "an operator between them (`(a b)`).",
     "Close every parenthesis; divide integers with `div` (`(7 div 2)`) and reals with `/`.",
     "右括弧「)」がありません。括弧で囲んだ部分が、閉じ括弧の前で終わっています。",
     "`)` より多い `(`。その部分の型にない演算子があって、部分が途中で終わったとき: 整数の部分の "
     "`/`（`(7 / 2)`）、実数の部分の `div` や `and`。演算子のない二つの値（`(a b)`）。",
     "括弧をすべて閉じてください。整数の割り算は `div`（`(7 div 2)`）、実数の割り算は `/` で書きます。"},
    {"読取専用オブジェクトには代入できません[%s]",
     "'%s' cannot be assigned to: it is a constant or a run value.",
     "An assignment to `True`, `False`, `Nil`, `Ver`, `Beta`, or a run value such as `refFrom`, "
     "`refSub`, `Now`, `Date` or `Hour`. Of the run values only `CompMode` can be assigned.",
     "Copy the value into a variable of your own and change that.",
     "「%s」には代入できません。定数か、実行時の値です。",
     "`True`、`False`、`Nil`、`Ver`、`Beta`、または `refFrom`、`refSub`、`Now`、`Date`、`Hour` "
     "などの実行時の値への代入。実行時の値のうち代入できるのは `CompMode` だけです。",
     "値を自分の変数にコピーして、その変数を変更してください。"},
    {"変数/定数名の重複定義[%s]",
     "The name '%s' is already taken: declared twice, or the name of a constant or a run value.",
     "A variable declared twice (letter case does not count: `a` and `A` are one name); a variable "
     "named `True`, `False` or `Nil`; a variable named like a run value: `Date`, `Now`, `Today`, "
     "`Hour`, `Minute`, `Month`, `Year`, `DoW`, `Ver`, `Beta`, `refFrom`, `refTo`, `refDate`, "
     "`refSub`, `refLines`, `CompMode`.",
     "Choose another name, such as `MyDate`.",
     "名前「%s」はすでに使われています。二重に宣言したか、定数や実行時の値の名前です。",
     "二度宣言した変数（大文字と小文字は区別されないので、`a` と `A` は同じ名前です）、`True`、"
     "`False`、`Nil` という名前の変数、実行時の値と同じ名前の変数: `Date`、`Now`、`Today`、`Hour`、"
     "`Minute`、`Month`、`Year`、`DoW`、`Ver`、`Beta`、`refFrom`、`refTo`、`refDate`、`refSub`、"
     "`refLines`、`CompMode`。",
     "`MyDate` のように、別の名前を付けてください。"},
    {"endがありません[%s]",
     "An END is missing: at the end of the program (Block) or of a CASE statement (case).",
     "`Block`: a program with a `VAR` section has no `END` after its statements. `case`: a `CASE` "
     "without `END`, or one whose last branch runs straight into the `END` without a `;` "
     "(`2: a := 2 END`), so that the branch takes the `END` for its own.",
     "End a program that has a `VAR` section with `END.`; put a `;` after the last branch of a "
     "`CASE` (`2: a := 2; END`).",
     "END がありません。プログラムの最後（Block）か、CASE 文の最後（case）です。",
     "`Block`: `VAR` 部のあるプログラムで、文の後に `END` がありません。`case`: `END` のない "
     "`CASE`、または最後の分岐が `;` なしで `END` に続いている `CASE`（`2: a := 2 END`）。この場合、"
     "分岐が `END` を自分のものとして取り込んでしまいます。",
     "`VAR` 部のあるプログラムは `END.` で終えてください。`CASE` の最後の分岐の後には `;` を"
     "書きます（`2: a := 2; END`）。"},
    {"ofがありません[%s]",
     "A CASE statement has no OF after its selector.",
     "`OF` left out or misspelt: `CASE x 1: ...`.",
     "Write `CASE x OF`.",
     "CASE 文のセレクターの後に OF がありません。",
     "`OF` の書き忘れやつづりの誤り: `CASE x 1: ...`。",
     "`CASE x OF` と書いてください。"},
    {"式が不正です[%s]",
     "The labels of a CASE branch are not followed by ':'.",
     "A `:` left out after the labels (`1 Println('x')`), or labels separated by something other "
     "than `,` and `..`.",
     "Write the labels, a colon and the statement: `1, 3..5: Println('x');`.",
     "CASE 文の分岐のラベルの後に「:」がありません。",
     "ラベルの後の `:` の書き忘れ（`1 Println('x')`）、`,` と `..` 以外で区切ったラベル。",
     "ラベル、コロン、文の順に書いてください: `1, 3..5: Println('x');`。"},
    {"Division by zero",
     "An integer division (div) or remainder (mod) by zero.",
     "The right operand of `div` or `mod` is 0, often a count that can be 0: `refLines` is empty "
     "without a referenced message, so `StrToInt(refLines)` is 0.",
     "Test the divisor first: `IF n <> 0 THEN ...`. A real division `/` by zero is no error: it "
     "gives `INF` or `NAN`.",
     "整数の割り算（div）または剰余（mod）で 0 で割ろうとしました。",
     "`div` や `mod` の右側が 0 です。0 になりうる数でよく起こります。返信・転送元のメッセージが"
     "ないと `refLines` は空なので、`StrToInt(refLines)` は 0 になります。",
     "割る前に確かめてください: `IF n <> 0 THEN ...`。実数の割り算 `/` で 0 で割ってもエラーには"
     "ならず、`INF` や `NAN` になります。"},
    {"'%s' is not a valid integer value",
     "A character code (# or #$) has no digits.",
     "A `#` or `#$` alone outside quotes, such as a `#` meant as text: `Println(#)`. The quotes "
     "hold the digits read: nothing, or `0x` for `#$`.",
     "Write the code (`#13`, `#$0D`), or put the character in quotes: `'#'`.",
     "文字コード（# または #$）に数字がありません。",
     "引用符の外に `#` や `#$` だけを書いたとき。たとえば文字として書いた `#`: `Println(#)`。"
     "引用符の中は読み取った数字で、空か、`#$` のときは `0x` です。",
     "文字コードを書くか（`#13`、`#$0D`）、文字を引用符で囲んでください: `'#'`。"},
    {"入れ子が深すぎます",
     "Parentheses, blocks and calls are nested more than 200 levels deep.",
     "Very deep nesting, mostly in generated templates: parentheses in parentheses, `BEGIN` blocks "
     "or loops inside each other, calls in the arguments of calls. A chain of `ELSE IF` does not "
     "count.",
     "Break the expression up with variables, and nest less.",
     "括弧・ブロック・呼び出しの入れ子が 200 段を超えました。",
     "非常に深い入れ子。多くは自動生成したテンプレートで起こります: 括弧の中の括弧、入れ子になった "
     "`BEGIN` ブロックやループ、引数の中の呼び出し。`ELSE IF` の連なりは数えません。",
     "変数を使って式を分け、入れ子を浅くしてください。"},
    {"無限の待機はできません[%s]",
     "Sleep was asked to wait forever.",
     "`Sleep(-1)`, or any count whose lowest 32 bits are all ones (`$FFFFFFFF`).",
     "Give the time in milliseconds: `Sleep(500)`.",
     "Sleep に無限の待機を指定しました。",
     "`Sleep(-1)`、または下位 32 ビットがすべて 1 の値（`$FFFFFFFF`）。",
     "待つ時間をミリ秒で指定してください: `Sleep(500)`。"},
    {"メモリが不足しています",
     "The run needs more than the 64 MiB of memory that it may hold.",
     "Everything a run holds counts together: its variables, the strings of the expression being "
     "evaluated, the lines printed, the files read with `ReadFromFile` and the text of the "
     "referenced message. A string doubled in a loop, a large file, or a large message quoted "
     "several times goes beyond it.",
     "Keep texts small: quote a part of a long message with `Message`, read smaller files, and stop "
     "loops that make strings grow.",
     "実行に使えるメモリ 64 MiB を超えました。",
     "実行中に持つものは、すべて合わせて数えます: 変数、計算中の式の文字列、出力した行、"
     "`ReadFromFile` で読んだファイル、返信・転送元のメッセージの本文。ループの中で倍々に伸ばした"
     "文字列、大きなファイル、大きなメッセージを何度も引用したときなどに超えます。",
     "テキストを小さく保ってください。長いメッセージは `Message` で一部だけ引用し、小さなファイルを"
     "読み、文字列を伸ばし続けるループを止めます。"},
    {"実行を中断しました",
     "The run was stopped before the template ended.",
     "The client ended the run, for example when it was closed while the template waited.",
     "Run the template again.",
     "テンプレートの実行が途中で中断されました。",
     "メールソフトが実行を終わらせました。たとえば、テンプレートが待っている間にメールソフトを"
     "終了したときです。",
     "テンプレートをもう一度実行してください。"},
    {"未宣言の組み込み関数です[%s]",
     "The built-in function '%s' has no behaviour in this interpreter.",
     "None that a template can cause: every built-in routine has its behaviour. The message means "
     "a fault of the plug-in.",
     "Report it to the developers, with the template.",
     "組み込み関数「%s」の処理がこのインタープリターにありません。",
     "テンプレートが原因で起こることはありません。組み込みルーチンにはすべて処理があるので、"
     "プラグインの不具合です。",
     "テンプレートを添えて開発者に報告してください。"},
    {"未宣言の組み込み手続きです[%s]",
     "The built-in procedure '%s' has no behaviour in this interpreter.",
     "None that a template can cause: every built-in routine has its behaviour. The message means "
     "a fault of the plug-in.",
     "Report it to the developers, with the template.",
     "組み込み手続き「%s」の処理がこのインタープリターにありません。",
     "テンプレートが原因で起こることはありません。組み込みルーチンにはすべて処理があるので、"
     "プラグインの不具合です。",
     "テンプレートを添えて開発者に報告してください。"},
    {"定義エラーです",
     "A routine declaration of the plug-in is malformed.",
     "None that a template can cause: the plug-in declares its routines itself. The message means "
     "a fault of the plug-in.",
     "Report it to the developers.",
     "プラグインのルーチン宣言の書き方が正しくありません。",
     "テンプレートが原因で起こることはありません。ルーチンはプラグイン自身が宣言するので、"
     "プラグインの不具合です。",
     "開発者に報告してください。"},
    {"仮引数名の重複定義[%s]",
     "A routine declaration of the plug-in names the parameter '%s' twice.",
     "None that a template can cause: the plug-in declares its routines itself. The message means "
     "a fault of the plug-in.",
     "Report it to the developers.",
     "プラグインのルーチン宣言で、仮引数「%s」が二度使われています。",
     "テンプレートが原因で起こることはありません。ルーチンはプラグイン自身が宣言するので、"
     "プラグインの不具合です。",
     "開発者に報告してください。"},
    {"手続き/関数の重複宣言[%s]",
     "The plug-in declares the routine '%s' twice.",
     "None that a template can cause: the plug-in declares its routines itself. The message means "
     "a fault of the plug-in.",
     "Report it to the developers.",
     "プラグインがルーチン「%s」を二度宣言しています。",
     "テンプレートが原因で起こることはありません。ルーチンはプラグイン自身が宣言するので、"
     "プラグインの不具合です。",
     "開発者に報告してください。"},
    {"呼び出し先でエラーが発生しました[%s]",
     "The routine '%s' failed, and nothing was there to report why.",
     "None that a template can cause with this plug-in, which reports every failure of its "
     "routines with a message of its own.",
     "Report it to the developers, with the template.",
     "ルーチン「%s」が失敗しましたが、その理由を伝える処理がありませんでした。",
     "このプラグインでは、テンプレートが原因で起こることはありません。ルーチンの失敗はすべて、"
     "それぞれのメッセージで知らされます。",
     "テンプレートを添えて開発者に報告してください。"},
    {"実行中です",
     "A run was started while another one was under way.",
     "None that a template can cause: the plug-in refuses a second run with its own warning "
     "(A VESK script is already running.).",
     "Report it to the developers.",
     "別の実行の途中で、新しい実行が始まろうとしました。",
     "テンプレートが原因で起こることはありません。二つ目の実行はプラグインが独自の警告"
     "（A VESK script is already running.）で断ります。",
     "開発者に報告してください。"},

    // ---- The template routines ----
    {"Error occured in procedure Attach: File Not Exist",
     "The file to attach does not exist.",
     "A wrong name or folder; the name of a folder. A relative name is looked for in the client's "
     "data folder.",
     "Test with `FileExists` first, or give the full path.",
     "添付するファイルがありません。",
     "名前やフォルダーの誤り、フォルダーの名前。相対パスはメールソフトのデータフォルダーを基準に"
     "探します。",
     "先に `FileExists` で確かめるか、フルパスで指定してください。"},
    {"Error occured in procedure ReadFromFile: This will terminate VESK",
     "ReadFromFile could not read the file.",
     "The file does not exist, is a folder or a device, or cannot be opened. A relative name is "
     "looked for in the client's data folder.",
     "Check the name and the folder; test with `FileExists` first, or give the full path.",
     "ReadFromFile がファイルを読めませんでした。",
     "ファイルがない、フォルダーやデバイスである、または開けない。相対パスはメールソフトの"
     "データフォルダーを基準に探します。",
     "名前とフォルダーを確認してください。先に `FileExists` で確かめるか、フルパスで指定します。"},
    {"Error occured in procedure Message: This will terminate VESK",
     "Message could not give the lines asked for.",
     "The last line is before the first (`Message(3, 2, '')`); a line outside 1 to the number of "
     "lines of the referenced message (`Message(1, 99, '> ')`), or no referenced message at all. "
     "The lines before the faulty one have been added.",
     "Keep the range within 1 to `StrToInt(refLines)`.",
     "Message が指定された行を取り出せませんでした。",
     "最後の行が最初の行より前にある（`Message(3, 2, '')`）、返信・転送元のメッセージの 1 行目から"
     "最終行までの範囲外の行を指定した（`Message(1, 99, '> ')`）、または返信・転送元のメッセージが"
     "ない。問題の行より前の行は追加済みです。",
     "範囲を 1 から `StrToInt(refLines)` までに収めてください。"},
    {"Error occured in function StringAt: This will terminate VESK",
     "StringAt was asked for a line that the referenced message does not have.",
     "A line number below 1 or above `refLines`; no referenced message (a new message), which has "
     "no line at all.",
     "Check the number against `StrToInt(refLines)` first.",
     "StringAt に、返信・転送元のメッセージにない行を指定しました。",
     "1 より小さい行番号や `refLines` より大きい行番号、返信・転送元のメッセージがない（新規"
     "作成の）ときの呼び出し。この場合は 1 行もありません。",
     "先に `StrToInt(refLines)` と比べて確かめてください。"},
    {"Error occured in procedure SetHeader: This will terminate VESK",
     "SetHeader could not set the header.",
     "A header name that is empty or holds a blank, a `:`, a control character or a non-ASCII "
     "character (`SetHeader('Reply To', ...)`); the client refused the header.",
     "Write the header's name exactly, such as `'Reply-To'` or `'X-Note'`. The value may be any "
     "text; line breaks in it become blanks.",
     "SetHeader がヘッダーを設定できませんでした。",
     "空のヘッダー名、空白・`:`・制御文字・ASCII 以外の文字を含むヘッダー名"
     "（`SetHeader('Reply To', ...)`）、メールソフトがヘッダーを受け付けなかった。",
     "`'Reply-To'` や `'X-Note'` のように、ヘッダー名を正確に書いてください。値はどんな文字列でも"
     "かまいません。値の中の改行は空白になります。"},
    {"Error occured in procedure SaveMsgToFile: This will terminate VESK",
     "SaveMsgToFile could not write the file.",
     "The folder does not exist or cannot be written to; the name is that of a folder or a device.",
     "Give a file name in a folder that exists and can be written to.",
     "SaveMsgToFile がファイルを書き込めませんでした。",
     "フォルダーがない、または書き込めない。名前がフォルダーやデバイスのもの。",
     "存在していて書き込めるフォルダーの中のファイル名を指定してください。"},
    {"Error occured in procedure Attach: This will terminate VESK",
     "The client could not attach the file.",
     "The client refused the file, or the compose window could not be reached.",
     "Try again with the compose window in front.",
     "メールソフトがファイルを添付できませんでした。",
     "メールソフトがファイルを受け付けなかった、または作成ウィンドウに届かなかった。",
     "作成ウィンドウを前面にして、もう一度試してください。"},
    {"Error occured in procedure ShowMessage: This will terminate VESK",
     "ShowMessage could not show its message box.",
     "Practically never: the system could not open the box.",
     "Run the template again.",
     "ShowMessage がメッセージボックスを表示できませんでした。",
     "ほとんど起こりません。システムがボックスを開けなかったときです。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in function GetHeader: This will terminate VESK",
     "GetHeader could not read the header.",
     "Practically never: the client gave no memory for the header.",
     "Run the template again.",
     "GetHeader がヘッダーを読めませんでした。",
     "ほとんど起こりません。メールソフトがヘッダー用のメモリを用意できなかったときです。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in function CompGetHeader: This will terminate VESK",
     "CompGetHeader could not read the header.",
     "Practically never: the client gave no memory for the header.",
     "Run the template again.",
     "CompGetHeader がヘッダーを読めませんでした。",
     "ほとんど起こりません。メールソフトがヘッダー用のメモリを用意できなかったときです。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in procedure println: This will terminate VESK",
     "Println could not add the line.",
     "Practically never: the memory ran out.",
     "Print less.",
     "Println が行を追加できませんでした。",
     "ほとんど起こりません。メモリが足りなくなったときです。",
     "出力する量を減らしてください。"},
    {"Error occured in procedure OriginalMessage: This will terminate VESK",
     "OriginalMessage could not add the referenced message.",
     "Practically never: the memory ran out.",
     "Quote less, for example with `Message`.",
     "OriginalMessage が返信・転送元のメッセージを追加できませんでした。",
     "ほとんど起こりません。メモリが足りなくなったときです。",
     "`Message` を使うなどして、引用する量を減らしてください。"},
    {"Error occured in procedure SetSignature: This will terminate VESK",
     "SetSignature failed.",
     "Practically never: it only notes the name.",
     "Run the template again.",
     "SetSignature が失敗しました。",
     "ほとんど起こりません。名前を記録するだけの手続きです。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in procedure SetCursor: This will terminate VESK",
     "SetCursor failed.",
     "Practically never: it only notes the line.",
     "Run the template again.",
     "SetCursor が失敗しました。",
     "ほとんど起こりません。行を記録するだけの手続きです。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in function Rand: This will terminate VESK",
     "Rand failed.",
     "Practically never.",
     "Run the template again.",
     "Rand が失敗しました。",
     "ほとんど起こりません。",
     "テンプレートをもう一度実行してください。"},
    {"Error occured in function FileExists: This will terminate VESK",
     "FileExists failed.",
     "Practically never: a file that cannot be looked at counts as missing.",
     "Run the template again.",
     "FileExists が失敗しました。",
     "ほとんど起こりません。調べられないファイルは「ない」とみなされます。",
     "テンプレートをもう一度実行してください。"},
    {"Undefined function / procedure call",
     "The plug-in was asked for a routine that it does not have.",
     "None that a template can cause: the message means a fault of the plug-in.",
     "Report it to the developers, with the template.",
     "プラグインにないルーチンが呼び出されました。",
     "テンプレートが原因で起こることはありません。プラグインの不具合です。",
     "テンプレートを添えて開発者に報告してください。"},
    {"Error code %s: This will terminate VESK",
     "A template routine failed with the code '%s', which has no message of its own.",
     "None that a template can cause: the message means a fault of the plug-in.",
     "Report it to the developers, with the template and the code.",
     "テンプレート用ルーチンが、専用のメッセージのないコード「%s」で失敗しました。",
     "テンプレートが原因で起こることはありません。プラグインの不具合です。",
     "テンプレートとコードを添えて開発者に報告してください。"},

    // ---- The plug-in's dialogs ----
    {"Error occurred while executing VESK Script.",
     "The template stopped with an error; the status bar says where and why.",
     "Any error of the interpreter. The dialog's second line is `This will terminate VESK.`; the "
     "status bar then reads `VESK: line L, column C: MESSAGE`.",
     "Look up MESSAGE in this list, correct the line the caret is on, and run the template again.",
     "テンプレートがエラーで止まりました。場所と理由はステータスバーに表示されます。",
     "インタープリターのエラーすべて。ダイアログの 2 行目は `This will terminate VESK.` で、"
     "ステータスバーには `VESK: line L, column C: MESSAGE` と表示されます。",
     "この一覧で MESSAGE を探し、カーソルのある行を直して、もう一度実行してください。"},
    {"A VESK script is already running.",
     "A template was not run because another one is still running.",
     "A compose window with a template opened, or Run VESK Script was picked, while another "
     "template was waiting in a dialog. The dialog's second line is "
     "`This template was left as it is.`",
     "Finish the running template (close its dialog), then pick Run VESK Script in the window that "
     "was left as it is.",
     "別のテンプレートの実行中なので、テンプレートを実行しませんでした。",
     "別のテンプレートがダイアログで待っている間に、テンプレートの入った作成ウィンドウが開いたか、"
     "Run VESK Script を選びました。ダイアログの 2 行目は `This template was left as it is.` です。",
     "実行中のテンプレートを終わらせて（そのダイアログを閉じて）から、そのままになっている"
     "ウィンドウで Run VESK Script を選んでください。"},
    {"Error occurred in the VESK plug-in.",
     "An unexpected failure inside the plug-in; the client's request was not completed.",
     "A fault of the plug-in, or the memory ran out. The dialog's second line is "
     "`The request was not completed.`",
     "Try again; if it comes back, report it to the developers with what you were doing.",
     "プラグインの内部で予期しない失敗が起こり、メールソフトからの要求を完了できませんでした。",
     "プラグインの不具合か、メモリ不足です。ダイアログの 2 行目は "
     "`The request was not completed.` です。",
     "もう一度試してください。繰り返し起こるときは、何をしていたかを添えて開発者に報告してください。"},
    {"Fail to initialize BeckyAPI",
     "The plug-in could not reach the client's interface; templates will not run.",
     "Practically never: the plug-in refuses to load into a program that lacks any part of the "
     "client's interface.",
     "Use the plug-in with the client it is made for.",
     "プラグインがメールソフトのインターフェースを使えず、テンプレートは実行されません。",
     "ほとんど起こりません。メールソフトのインターフェースが一部でも欠けているプログラムには、"
     "プラグインは読み込まれません。",
     "対応するメールソフトで使ってください。"},
};

// The spot in a Message or Meaning that stands for the variable text. Matches splits a pattern at
// its first occurrence, Replace fills only the first one, and Ellipsis shows it as '…' in the
// catalogue, so the code handles a single occurrence per pattern.
constexpr std::string_view kPlaceholder = "%s";
// Returned by the one-argument ErrorNote when no row of kNotes matches, neither whole nor by a
// leading part. It is lower-case and has no full stop, like the notes that NoteSentence makes.
constexpr std::string_view kUnknownNote = "the template stopped here; the message above says why";
// Bracket text in a note is cut to this many bytes, on a UTF-8 character boundary.
constexpr std::size_t kMaxQuoted = 60;

// Whether Text is Pattern with anything at its "%s"; Bracket gets that part.
bool Matches(std::string_view Pattern, std::string_view Text, std::string_view& Bracket) {
  // Splitting at the placeholder turns the match into a prefix and suffix test. For the pattern
  // "'%s' is not a valid integer value" and the text "'' is not a valid integer value", Before is
  // "'", After is "' is not a valid integer value", and Bracket comes out empty.
  const std::size_t At = Pattern.find(kPlaceholder);
  // A pattern without a placeholder must equal the text byte for byte. Bracket is emptied whether
  // or not it matches, so a true result never carries an earlier row's bracket.
  if (At == std::string_view::npos) {
    Bracket = {};
    return Pattern == Text;
  }
  const std::string_view Before = Pattern.substr(0, At), After = Pattern.substr(At + kPlaceholder.size());
  // The length test keeps Before and After from sharing bytes of Text. With a pattern "a%sa", the
  // text "a" both starts and ends with "a" yet is one byte short of the two. Without the test, the
  // length computed at the next step would wrap around below zero.
  if (Text.size() < Before.size() + After.size() || !Text.starts_with(Before) || !Text.ends_with(After)) {
    return false;
  }
  // The bracket is what lies between the two fixed parts. It may be empty, as in the example
  // above, and it is a view into Text, valid only while Text lives.
  Bracket = Text.substr(Before.size(), Text.size() - Before.size() - After.size());
  return true;
}

// The row for Message, and the bracket text in it. A whole match wins over one of the leading
// parts (a dialog-only row names just the first part of its dialog).
const TErrorNote* Find(std::string_view MessageUtf8, std::string& Bracket) {
  // The one-line form is kept in a local string that every view below points into. This is why the
  // bracket is copied into the caller's std::string before returning rather than handed out as a
  // view.
  const std::string Text = vesk::OneLine(MessageUtf8);
  const std::string_view View = Text;
  std::string_view Inner;
  // First pass: the whole text against each row in table order. Of two rows whose patterns both
  // fit, the earlier one wins, and a whole match is tried for every row before any prefix is.
  for (const TErrorNote& N : kNotes) {
    if (Matches(N.Message, View, Inner)) {
      Bracket = Inner;
      return &N;
    }
  }
  // Second pass, reached only when no row fits whole: the text up to each ": " in turn, shortest
  // prefix first, against every row. For "A: B: C" the prefixes tried are "A" and then "A: B"; the
  // part after the last ": " is never tried alone. The search restarts one byte past each hit, so
  // separators are found in order.
  for (std::size_t Colon = View.find(": "); Colon != std::string_view::npos; Colon = View.find(": ", Colon + 1)) {
    for (const TErrorNote& N : kNotes) {
      if (Matches(N.Message, View.substr(0, Colon), Inner)) {
        Bracket = Inner;
        return &N;
      }
    }
  }
  // Neither pass matched; callers treat nullptr as a message without a row.
  return nullptr;
}

// Bracket text fit for one line of a terminal: control characters shown as '?', a long text cut.
std::string Quotable(std::string_view Text) {
  // Copies at most kMaxQuoted bytes, turning each byte below 0x20 and the byte 0x7F into '?' so
  // the quote cannot break the terminal line. Bytes from 0x80 up pass unchanged, so UTF-8 text
  // survives the copy.
  std::string Out;
  std::size_t I = 0;
  for (; I < Text.size() && I < kMaxQuoted; ++I) {
    const auto C = static_cast<unsigned char>(Text[I]);
    Out += C < 0x20 || C == 0x7F ? '?' : static_cast<char>(C);
  }
  // Finish the character the cut fell into.
  for (; I < Text.size() && (static_cast<unsigned char>(Text[I]) & 0xC0) == 0x80; ++I) Out += Text[I];
  // The ellipsis marks only a text that still has bytes after the finished character. Example: "a"
  // followed by 21 three-byte characters is 64 bytes. The first loop stops at byte 60, inside the
  // twentieth character; the second copies that character's last byte, and the result is 61 bytes
  // plus "...". Twenty three-byte characters alone end exactly at 60 and get no ellipsis.
  if (I < Text.size()) Out += "...";
  return Out;
}

// Replaces only the first occurrence of What. A text without it comes back as an unchanged copy,
// which lets meanings without a placeholder go through the same call.
std::string Replace(std::string_view Text, std::string_view What, std::string_view With) {
  std::string Out(Text);
  if (const std::size_t At = Out.find(What); At != std::string::npos) Out.replace(At, What.size(), With);
  return Out;
}

// Notes for bracket texts that are words naming a construct, or nothing, rather than a token.
struct TSpecialNote {
  // Message must equal the Message of a kNotes row. Bracket is compared to the bracket text
  // exactly as Find gives it, case for case, so "IF" is not "if". Note is returned as it stands,
  // which is why it is written lower-case and without a final full stop.
  std::string_view Message, Bracket, Note;
};
// Searched before the generic meaning in both ErrorNote overloads. The two-argument one keeps only
// the part of Note before its first ": " as a lead; a note without ": ", like both END rows here,
// leads with the whole of itself.
constexpr TSpecialNote kSpecialNotes[] = {
    {"文法エラーです[%s]", "",
     "syntax error at the end of the statement: an operand, an argument or a ')' is missing"},
    {"文法エラーです[%s]", "if", "syntax error in this IF statement: THEN, or the statement after it, is missing"},
    {"文法エラーです[%s]", "for",
     "syntax error in this FOR statement: ':=', TO/DOWNTO or DO is missing, or the loop variable is "
     "no Integer variable"},
    {"文法エラーです[%s]", "while", "syntax error in this WHILE statement: DO is missing"},
    {"endがありません[%s]", "Block", "an END is missing at the end of the program, after its VAR section"},
    {"endがありません[%s]", "case",
     "an END is missing at the end of this CASE statement (a last branch needs a ';' before the END)"},
};

// The names of the routines a template calls, the built-in ones and the plug-in's, in any letter
// case.
const std::vector<std::string>& RoutineNames() {
  // Built once, on the first call, as a function-local static and then reused. Duplicates between
  // the two sources are harmless, because the list is only searched.
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> Out;
    // A TPoorPascal is built only to read the names in its Procedures and Functions tables; each
    // name is taken as ForEach gives it.
    const TPoorPascal Builtins;
    for (const TPPATable<TPPARoutine>* Table : {&Builtins.Procedures, &Builtins.Functions}) {
      Table->ForEach([&Out](const std::string& Name, const TPPARoutine&) { Out.push_back(Name); });
    }
    for (std::string_view Prototype : TPPASub::kPrototypes) {
      // "procedure Println(S:String);Index 1;"
      Prototype.remove_prefix(Prototype.find(' ') + 1);
      // The name ends at the first '(', ':' or ';', so the example gives "Println", and a
      // prototype without parameters ends its name at its ':' or ';'. If none of these is present,
      // the whole rest becomes the name.
      Out.emplace_back(Prototype.substr(0, Prototype.find_first_of("(:;")));
    }
    return Out;
  }();
  return Names;
}

// Lower-cases the first letter only when the first word is no routine name and the letter is an
// ASCII capital followed by a lower-case letter or a blank. So "A ')' is missing" becomes "a ')'
// is missing", while a text opening with a quote, as "'x' is neither...", is left as it is.
std::string NoteSentence(std::string Text) {
  // "Syntax error ..." -> "syntax error ...", but "END is missing" keeps its capitals and
  // "SetHeader could not ..." and "Message could not ..." the routine's name as written.
  const std::string_view First = std::string_view(Text).substr(0, Text.find(' '));
  // The first word is everything before the first blank, or the whole text when it has none. It is
  // compared with vesk::SameLetters to each name from RoutineNames.
  const bool Routine =
      std::ranges::any_of(RoutineNames(), [First](std::string_view Name) { return vesk::SameLetters(Name, First); });
  // The size test makes Text[1] readable; a one-letter text is never changed.
  if (!Routine && Text.size() > 1 && Text[0] >= 'A' && Text[0] <= 'Z' &&
      ((Text[1] >= 'a' && Text[1] <= 'z') || Text[1] == ' ')) {
    Text[0] = static_cast<char>(Text[0] - 'A' + 'a');
  }
  // At most one full stop is removed, and only at the very end. The two-argument ErrorNote appends
  // ": " and the context after the result.
  if (!Text.empty() && Text.back() == '.') Text.pop_back();
  return Text;
}

// Catalogue form of a pattern, with its placeholder shown as '…': "'%s' is not a valid integer
// value" reads "'…' is not a valid integer value".
std::string Ellipsis(std::string_view Text) { return Replace(Text, kPlaceholder, "…"); }

// The catalogue's groups, each starting at the row of its first message.
struct TGroup {
  // FirstMessage must equal a Message in kNotes byte for byte; a title whose message matches no
  // row is never printed.
  std::string_view FirstMessage, Title, TitleJa;
};
// Headings come out in the order of kNotes, not of this array: ErrorCatalogueMarkdown prints a
// title just before the row it names.
constexpr TGroup kGroups[] = {
    {"文法エラーです[%s]", "Messages of the interpreter", "インタープリターのメッセージ"},
    {"Error occured in procedure Attach: File Not Exist", "Messages of the template routines",
     "テンプレート用ルーチンのメッセージ"},
    {"Error occurred while executing VESK Script.", "Dialogs of the plug-in", "プラグインのダイアログ"},
};

// Appends one row: a level-four Markdown heading holding the message in code style, the meaning as
// a paragraph, then bullet items for causes and fix, ending with a blank line. Only the message
// and the meaning go through Ellipsis; causes and fix are copied as written.
void Section(std::string& Out, const TErrorNote& N, TManualLanguage Language) {
  // Any language value other than Japanese takes the English columns.
  const bool Ja = Language == TManualLanguage::Japanese;
  Out += "#### `" + Ellipsis(N.Message) + "`\n\n";
  Out += Ellipsis(Ja ? N.MeaningJa : N.Meaning) + "\n\n";
  Out += Ja ? "- **よくある原因:** " : "- **Usual causes:** ";
  Out += std::string(Ja ? N.CausesJa : N.Causes) + "\n";
  Out += Ja ? "- **直し方:** " : "- **Fix:** ";
  Out += std::string(Ja ? N.FixJa : N.Fix) + "\n\n";
}

}  // namespace

// The whole table, in the order fixed by the ORDER rule above.
std::span<const TErrorNote> ErrorNotes() { return kNotes; }

// Looks a row up exactly as ErrorNote does, a whole match first and then leading parts, and drops
// the bracket text. Returns nullptr when no row matches.
const TErrorNote* FindErrorNote(std::string_view MessageUtf8) {
  std::string Bracket;
  return Find(MessageUtf8, Bracket);
}

// Turns a message into a one-line note. Example: a syntax error with the bracket "x" matches the
// first row, and no special note has the bracket "x". The meaning becomes "Syntax error at 'x':
// the statement cannot be read from there on.", and NoteSentence lowers the capital and drops the
// full stop.
std::string ErrorNote(std::string_view MessageUtf8) {
  std::string Bracket;
  const TErrorNote* N = Find(MessageUtf8, Bracket);
  if (N == nullptr) return std::string(kUnknownNote);
  // Special notes are matched on the raw bracket, before Quotable. A syntax error with an empty
  // bracket, or with "if", "for" or "while", gets its fixed note instead of the meaning.
  for (const TSpecialNote& S : kSpecialNotes) {
    if (S.Message == N->Message && S.Bracket == Bracket) return std::string(S.Note);
  }
  // The bracket goes through Quotable before it enters the meaning, so control characters show as
  // '?' and a token longer than 60 bytes is cut with "...".
  return NoteSentence(Replace(N->Meaning, kPlaceholder, Quotable(Bracket)));
}

// Joins the lead of the row's meaning to Context with ": " between them. An empty Context gives
// the same note as the one-argument overload.
std::string ErrorNote(std::string_view MessageUtf8, std::string_view Context) {
  if (Context.empty()) return ErrorNote(MessageUtf8);
  std::string Bracket;
  const TErrorNote* N = Find(MessageUtf8, Bracket);
  // A message that names no token is explained by the context well enough ("a '(' is not closed
  // where the expression ends").
  if (N == nullptr || N->Meaning.find(kPlaceholder) == std::string_view::npos) return std::string(Context);
  // The meaning's first part: "Syntax error at '%s'", "'%s' cannot be assigned to".
  for (const TSpecialNote& S : kSpecialNotes) {
    // A special note keeps only its part before the first ": ". For the empty-bracket syntax error
    // this gives "syntax error at the end of the statement", then ": " and Context.
    if (S.Message == N->Message && S.Bracket == Bracket) {
      return std::string(S.Note.substr(0, S.Note.find(": "))) + ": " + std::string(Context);
    }
  }
  // Lead is the meaning up to its first ": ", or the whole meaning when it has none. One row gives
  // "'%s' cannot be assigned to", but the wrong-type variable row keeps all of "The variable '%s'
  // has the wrong type for this expression."
  const std::string_view Lead = N->Meaning.substr(0, N->Meaning.find(": "));
  // "'x' is neither a variable nor a function: check the spelling ..." says it already.
  if (Context.starts_with(NoteSentence(Replace(Lead, kPlaceholder, Bracket)))) return std::string(Context);
  // The lead with the quoted bracket, sentence-cased, then the context. For the wrong-type
  // variable row with bracket "n" and context C, this gives "the variable 'n' has the wrong type
  // for this expression: C", because NoteSentence dropped the capital and the full stop. The
  // starts_with test above builds its lead with the raw bracket, not the quoted one.
  return NoteSentence(Replace(Lead, kPlaceholder, Quotable(Bracket))) + ": " + std::string(Context);
}

// Builds the Markdown error catalogue for one language. It walks each row of kNotes in table order
// and inserts a group's third-level heading just before the row that starts the group.
std::string ErrorCatalogueMarkdown(TManualLanguage Language) {
  std::string Out;
  for (const TErrorNote& N : kNotes) {
    for (const TGroup& G : kGroups) {
      if (G.FirstMessage == N.Message) {
        Out += "### " + std::string(Language == TManualLanguage::Japanese ? G.TitleJa : G.Title) + "\n\n";
      }
    }
    Section(Out, N, Language);
  }
  // Each section ends in a blank line, so removing the last character leaves the catalogue ending
  // in a single line break.
  Out.pop_back();  // one line break at the end, not two
  return Out;
}

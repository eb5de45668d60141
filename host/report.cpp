// Texts and effect lines for the terminal.
#include "host/report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "interpreter/messages.h"

namespace vesk {

namespace desk = platform::desktop;

// Writes every byte even when write() takes only part of them: each pass drops what was written
// and retries the rest. EINTR retries without losing data; any other failure leaves its errno in
// Error and returns false.
bool WriteAll(int Fd, std::string_view Data, int& Error) {
  while (!Data.empty()) {
    const ssize_t N = write(Fd, Data.data(), Data.size());
    if (N < 0) {
      if (errno == EINTR) continue;
      Error = errno;
      return false;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

std::string Utf8(std::string_view CodePage) { return platform::ToUtf8(CodePage); }

// Interpreter texts are CP932. Without a code page 932 locale, non-ASCII text is converted with
// the Japanese locale set for the one call, then the locale is set back. ASCII converts the same
// under either locale, so it skips the switch.
std::string InterpreterUtf8(std::string_view Cp932) {
  if (platform::CodePage() == 932 || platform::IsAscii(Cp932)) return Utf8(Cp932);
  const desk::Locale Current = platform::CodePage() == 932 ? desk::Locale::JaJP : desk::Locale::EnUS;
  desk::SetLocale(desk::Locale::JaJP);
  std::string Out = Utf8(Cp932);
  desk::SetLocale(Current);
  return Out;
}

// A catalogue message that names a token is split at its "%s". The fixed text on each side is
// converted as CP932, and the token in between as code-page text. A token cut short ends in "..."
// in place of the pattern's tail. Any other message is converted whole.
std::string InterpreterMessageUtf8(std::string_view Message) {
  // The catalogue's messages that name a token.
  static constexpr std::string_view kNamingMessages[] = {
      ppa_messages::kSyntaxError, ppa_messages::kWrongVariableType, ppa_messages::kWrongResultType,
      ppa_messages::kUndefinedName, ppa_messages::kUndeclaredBuiltinFunction, ppa_messages::kUndeclaredBuiltinProcedure,
      ppa_messages::kReadOnlyAssignment, ppa_messages::kMalformed, ppa_messages::kMissingEnd, ppa_messages::kMissingOf,
      ppa_messages::kDuplicateValue, ppa_messages::kDuplicateParameter, ppa_messages::kDuplicateRoutine,
      ppa_messages::kInfiniteSleep, ppa_messages::kOwnerError, ppa_messages::kNotAValidInteger,
  };
  constexpr std::string_view kCut = "...";
  for (const std::string_view Pattern : kNamingMessages) {
    const std::size_t At = Pattern.find("%s");
    // For a pattern "a %s b", Before is "a " and After is " b". The message "a foo b" leaves
    // Bracket "foo b", which loses " b" below to give "foo".
    const std::string_view Before = Pattern.substr(0, At), After = Pattern.substr(At + 2);
    if (!Message.starts_with(Before)) continue;
    std::string_view Bracket = Message.substr(Before.size()), Rest;
    if (Bracket.ends_with(After)) {
      Rest = After;
    } else if (Bracket.ends_with(kCut)) {
      Rest = kCut;
    } else {
      continue;
    }
    Bracket.remove_suffix(Rest.size());
    return InterpreterUtf8(Before) + Utf8(Bracket) + InterpreterUtf8(Rest);
  }
  return InterpreterUtf8(Message);
}

// Compares case-insensitively for ASCII letters only; other bytes must match exactly. Views of
// different lengths are never equal.
bool SameLetters(std::string_view A, std::string_view B) {
  const auto Up = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  return std::ranges::equal(A, B, [&Up](char X, char Y) { return Up(X) == Up(Y); });
}

// Removes every CR, lone ones too; CrLfToLf below keeps a lone CR.
std::string DropCr(std::string S) {
  std::erase(S, '\r');
  return S;
}

// Only a CR directly before an LF is dropped. Trace of "a\r\nb\r\nc": To=1, "\nb" moves to 1
// giving To=3, "\nc" moves to 3 giving To=5, and the resize leaves "a\nb\nc".
std::string CrLfToLf(std::string S) {
  // In place: the text between two CR LF pairs moves down over the CRs dropped so far.
  std::size_t To = S.find("\r\n");
  if (To == std::string::npos) return S;
  std::size_t From = To + 1;  // at the LF
  while (From < S.size()) {
    std::size_t Next = S.find("\r\n", From);
    if (Next == std::string::npos) Next = S.size();
    To = static_cast<std::size_t>(std::copy(S.begin() + From, S.begin() + Next, S.begin() + To) - S.begin());
    From = Next + 1;
  }
  S.resize(To);
  return S;
}

namespace {

void Hex(std::string& Out, unsigned char B) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Out += "\\x";
  Out += kHex[B >> 4];
  Out += kHex[B & 0xF];
}

}  // namespace

// Keeps each effect on one terminal line, with nothing the terminal would act on. The backslash is
// doubled so the escapes cannot be confused with text. Other bytes from 0x80 up pass through
// unchanged.
std::string EscapeEffect(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    const auto B = static_cast<unsigned char>(C);
    switch (C) {
      case '\\': Out += "\\\\"; continue;
      case '\r': Out += "\\r"; continue;
      case '\n': Out += "\\n"; continue;
      case '\t': Out += "\\t"; continue;
      default: break;
    }
    // C0 controls and DEL become \xHH. The next branch matches C2 followed by 80 to 9F, the UTF-8
    // form of a C1 control, and writes both bytes as \xHH.
    if (B < 0x20 || B == 0x7F) {
      Hex(Out, B);
    } else if (B == 0xC2 && I + 1 < Text.size() && (static_cast<unsigned char>(Text[I + 1]) & 0xE0) == 0x80) {
      // A C1 control (U+0080 to U+009F), which some terminals obey as they obey ESC.
      Hex(Out, B);
      Hex(Out, static_cast<unsigned char>(Text[++I]));
    } else {
      Out += C;
    }
  }
  return Out;
}

// One line per header name, however often it was set; names are matched by AnsiCompareText and the
// first spelling is kept. The value shown is the compose window's current one. Attachments, the
// signature and the caret follow, in that order.
std::string EffectLines(const host::Record& Log, const host::ComposeWindow& Compose) {
  std::string Err;
  std::vector<std::string> Seen;
  for (const auto& [Name, Unused] : Log.HeadersSet) {
    bool Again = false;
    for (const std::string& N : Seen) Again = Again || platform::AnsiCompareText(N, Name) == 0;
    if (Again) continue;
    Seen.push_back(Name);
    Err += "header: " + EscapeEffect(Utf8(Name)) + ": " + EscapeEffect(Utf8(Compose.Header(Name))) + "\n";
  }
  for (const std::string& Path : Log.Attachments) Err += "attach: " + EscapeEffect(Utf8(Path)) + "\n";
  if (auto Signature = Compose.SelectedSignature()) Err += "signature: " + EscapeEffect(Utf8(*Signature)) + "\n";
  if (Compose.CaretMoved) Err += "caret: " + std::to_string(Compose.CaretLine) + "\n";
  return Err;
}

// For example, "\n\r\n" folds to "\n\n", which EscapeEffect turns into "\\n\\n"; a lone CR stays
// and becomes "\\r".
std::string EscapeDialog(std::string_view Text) {
  // CR LF and LF CR (the plug-in's own messages break their lines so) are one break each.
  std::string Folded;
  Folded.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    const bool Pair = I + 1 < Text.size() && ((C == '\r' && Text[I + 1] == '\n') || (C == '\n' && Text[I + 1] == '\r'));
    Folded += Pair ? '\n' : C;
    if (Pair) ++I;
  }
  return EscapeEffect(Folded);
}

// Caption and text go from the code page to UTF-8 and are escaped, so the trailing newline is the
// line's only one.
std::string DialogLine(const desk::DialogRequest& R) {
  // Appended: gcc 12's -Wrestrict misreads "[" + a string in an optimised build.
  std::string Line = "[";
  Line += EscapeDialog(Utf8(R.Caption));
  Line += "] ";
  Line += EscapeDialog(Utf8(R.Text));
  Line += '\n';
  return Line;
}

}  // namespace vesk

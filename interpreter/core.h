// The interpreter behind TPoorPascal's owner interface. Internal: the owner's header is
// poor_pascal.h.
//
// The interpreter works directly on program text: statements, conditions and bodies are cut out as
// texts and read afresh each time they run, as if scanned anew. One reader (reader.h) reads every
// text, and does one of three things with what it reads: runs it (run.cpp), records it as a plan
// that replays the reading while the tables stand as they stood (plans.cpp), or checks it without
// running anything (check.cpp). What the core keeps between readings lives here: the token cache
// and what each text's readings learnt (its cuts, its statements, what its names found, its plans),
// the nesting depth, where an error happened, the memory budget, and the trace.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/builtins.h"
#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "interpreter/poor_pascal.h"
#include "interpreter/scanner.h"

struct TPPAPreparedProgram;
class TPPASourcePlaces;
struct TPPAPlan;

// ---- What the readings of a text learnt ----

struct TPPAText;

// What one name token found in each table, valid while that table's Generation is the one noted (~0
// for never looked up): a lookup costs one comparison while the tables stand still.
struct TPPANameNote {
  std::uint64_t ValuesGeneration = ~0ull;
  std::uint64_t ProceduresGeneration = ~0ull;
  std::uint64_t FunctionsGeneration = ~0ull;
  const TPPATable<TPPAValue>::Entry* Value = nullptr;
  const TPPATable<TPPARoutine>::Entry* Procedure = nullptr;
  const TPPATable<TPPARoutine>::Entry* Function = nullptr;
};

// A text a reader cut out of another, starting at a token: the cut's text, and the token the reader
// stood on afterwards.
struct TPPACutNote {
  TPPAText* Text = nullptr;
  std::uint32_t EndToken = 0;
};

// A text scanned once, and what its readings learnt. Each note depends on the text alone (cuts,
// statements) or is checked against the tables before use (names, plans).
struct TPPAText : TPPATokens {
  TPPAText();
  ~TPPAText();
  TPPAText(const TPPAText&) = delete;
  TPPAText& operator=(const TPPAText&) = delete;

  std::unordered_map<std::uint64_t, TPPACutNote> Cuts;  // by token index and the reader's cut kind
  bool Split = false;  // Statements holds the ";" split of Text
  std::vector<TPPAText*> Statements;
  std::vector<std::uint32_t> StatementStarts;  // the number of each statement's first token in Text
  std::vector<TPPANameNote> Names;             // empty, or one per token
  // The plans of its uses, by TPPAPlanKind: an integer, real or string expression, or a statement.
  std::unique_ptr<TPPAPlan> Plans[4];
};

enum TPPAPlanKind : std::uint8_t { pkInt, pkReal, pkStr, pkStatement };

// The kind of the plan of an expression of that type.
constexpr TPPAPlanKind ExpressionKind(TPPAValueType Type) {
  switch (Type) {
    case pvInteger: return pkInt;
    case pvReal: return pkReal;
    case pvString: return pkStr;
  }
  return pkInt;
}

// ---- Cuts ----

// A text cut out of a scanner's text: a view of the token cache's copy, or its own copy when the
// scanner scans plainly, and where it begins in the text it was cut from (the number of the tokens
// before its first one there), so that an error inside it can be placed there. Built in place where
// it is returned, so the view never dangles.
class TPPACut {
 public:
  TPPACut(TPPAText& Cached, std::int64_t Origin) : View_(Cached.Text), Cached_(&Cached), Origin_(Origin) {}
  TPPACut(std::string_view Borrowed, std::int64_t Origin) : View_(Borrowed), Origin_(Origin) {}
  TPPACut(std::string Own, std::int64_t Origin) : Own_(std::move(Own)), View_(Own_), Origin_(Origin) {}
  // Cut, seen from the text that the text it was cut from begins at token Origin of: valid while
  // Cut is.
  TPPACut(const TPPACut& Cut, std::int64_t Origin)
      : View_(Cut.View_), Cached_(Cut.Cached_), Origin_(Origin + Cut.Origin_) {}
  TPPACut(const TPPACut&) = delete;
  TPPACut& operator=(const TPPACut&) = delete;
  std::string_view View() const { return View_; }
  // The cache's entry for the text, or nullptr when the cut is its own copy.
  TPPAText* Cached() const { return Cached_; }
  std::int64_t Origin() const { return Origin_; }

 private:
  std::string Own_;
  std::string_view View_;
  TPPAText* Cached_ = nullptr;
  std::int64_t Origin_;
};

// The cuts readers take; each kind is remembered apart.
enum TPPACutKind : std::uint8_t {
  ckBody, ckRepeatBlock, ckThen, ckToOrDownto, ckDo, ckSemicolon, ckOf, ckColon, ckArgument, ckLabel, ckLowBound, ckRest,
};

class TPPACore {
 public:
  explicit TPPACore(TPoorPascal& Owner) : PP(Owner) {}
  TPPACore(const TPPACore&) = delete;
  TPPACore& operator=(const TPPACore&) = delete;

  // The owner interface: tables, events, flags and lists.
  TPoorPascal& PP;

  class THeldString;

  // ---- Loading (loader.cpp) ----
  void Execute();
  std::vector<TPPADiagnostic> Check();
  void DeclareRoutine(std::string_view Text, std::uint8_t Permanent);

  // ---- The doors through which texts run: a text as such, or a cut, in run.cpp; a cached text,
  // from its plan when one holds, in plans.cpp. Each evaluator reads the expression at the start of
  // its text and ignores what follows it. ----
  std::int64_t EvalInt(std::string_view Text);
  double EvalReal(std::string_view Text);
  std::string EvalStr(std::string_view Text);
  std::int64_t EvalInt(TPPAText& Text);
  double EvalReal(TPPAText& Text);
  std::string EvalStr(TPPAText& Text);
  // EvalStr into a buffer of the caller's, whose capacity it may reuse.
  void EvalStrInto(TPPAText& Text, std::string& Out);
  // An error leaving a cut is placed in the text it was cut from.
  std::int64_t EvalInt(const TPPACut& Text);
  double EvalReal(const TPPACut& Text);
  std::string EvalStr(const TPPACut& Text);
  void ExecStatements(std::string_view Text);
  void ExecStatements(TPPAText& Text);
  void ExecStatements(const TPPACut& Text);
  // One statement without a plan that holds; false when it was BREAK, CONTINUE or EXIT.
  [[gnu::noinline]] bool ExecUnplannedStatement(TPPAText& Statement);
  // The reader over a cached text, run: for the doors when the text has no plan that holds.
  std::int64_t ReadInt(TPPAText& Text);
  double ReadReal(TPPAText& Text);
  std::string ReadStr(TPPAText& Text);
  bool ReadStatement(TPPAParser& P);
  // A statement cut out of another, read at the depth of the one it was cut from.
  void ReadAlone(const TPPACut& Statement);
  // The statements of Text split and read, after the guard and the pump (the cache is off or full).
  void ExecSplitStatements(std::string_view Text);
  // The statements of Text, split at ";" outside nesting, and the number of each one's first token.
  static void SplitStatements(std::string_view Text, TPPALines& List, std::vector<std::uint32_t>& Starts);
  // The value of a ptString token's text: a quoted literal or a character code.
  static std::string DecodeLiteral(std::string_view Text);

  // ---- What the statement forms and calls do once read (run.cpp) ----
  // The run action and the plans both carry them out through these, each reading its texts its own
  // way: a change to what a statement or a call does is made here.
  void Assign(const std::string& Name, TPPAValue* Variable, const TPPACut& Expression);
  TPPAValue& ForVariable(const std::string& Name);
  // FOR counts in 32 bits: Start and Limit are taken as their low 32 bits, read as signed.
  void RunForLoop(const std::string& Name, std::int64_t Start, std::int64_t Limit, bool Upward, const TPPACut& Body);
  void RunWhile(const TPPACut& Condition, const TPPACut& Body);
  void RunRepeat(const TPPACut& Body, const TPPACut& Condition);
  template <typename LoopFn>
  void WithBody(const TPPACut& Body, LoopFn Loop);

  // An arm of an IF or of its ELSE IF ladder, given its condition's value: the branch runs when the
  // value is not 0, and that ends the statement (true).
  template <typename BranchFn>
  static bool IfArm(std::int64_t Condition, BranchFn RunBranch) {
    if (Condition == 0) return false;
    RunBranch();
    return true;
  }
  // Before each ELSE IF of a ladder, as before each statement of a sequence: the message pump runs,
  // and a stop (or a BREAK, CONTINUE or EXIT) ends the ladder. False when it ends.
  bool ElseIfGoesOn();

  // A CASE statement under way: its selector's value, and whether an arm has matched.
  struct TCaseRun {
    std::int64_t Selector;
    bool Matched = false;
  };
  // Whether one label of an arm holds: Bound(false) gives its low bound and, for a range,
  // Bound(true) its high one, in that order (a single value is both, evaluated once); the selector
  // lies within them. An arm's labels are tried in order until one holds.
  template <typename BoundFn>
  static bool LabelHolds(const TCaseRun& Case, bool Range, BoundFn Bound) {
    const std::int64_t Low = Bound(false);
    const std::int64_t High = Range ? Bound(true) : Low;
    return Low <= Case.Selector && Case.Selector <= High;
  }
  // An arm whose labels matched runs its branch: every arm that matches runs, not only the first.
  template <typename BranchFn>
  static void CaseArm(TCaseRun& Case, bool Matches, BranchFn RunBranch) {
    if (!Matches) return;
    RunBranch();
    Case.Matched = true;
  }
  // The ELSE part runs when no arm matched.
  template <typename BranchFn>
  static void CaseElse(const TCaseRun& Case, BranchFn RunBranch) {
    if (!Case.Matched) RunBranch();
  }

  // A call whose routine is found: each argument is read into its record by its parameter's type,
  // a string up to its first NUL and held against the budget while the later arguments and the call
  // run (Held); then the routine runs. Its failure is placed by the caller, at the call's name.
  // The argument's text is Cached, or View read plainly when that is nullptr; it begins at token
  // Origin of the text it was cut from.
  void ReadArgument(TPPAArgument& A, TPPAValueType Type, TPPAText* Cached, std::string_view View, std::int64_t Origin,
                    THeldString& Held);
  // A string argument's value, once read, as the call keeps it.
  void KeepString(TPPAArgument& A, THeldString& Held);
  // A built-in runs its handler, an owner's routine its event (Upper names it), whose Err_CD is
  // checked. TResult is void for a procedure.
  template <typename TResult>
  TResult Invoke(const TPPARoutine& R, ppa_builtins::THandler<TResult> Builtin, const std::string& Upper,
                 const TPPAParams& Args);
  // The owner's routines and host objects: Err_CD 0 is success; anything else goes through
  // ErrorProc and becomes an error. Subject names the routine or object for the fallback message.
  void CheckOwnerResult(std::int32_t Err_CD, const std::string& Subject);

  // Left + Right into Left, when the joined string fits (ppa_reader::FitsJoined); else the
  // out-of-memory error, placed by PlaceOperator at the "+" that joins them.
  template <typename PlaceFn>
  void Join(std::string& Left, std::string_view Right, PlaceFn PlaceOperator);

  // ---- The tables, as the readers see them ----
  // A stamp that changes whenever any of the three tables gains or loses an entry: what was learnt
  // from the tables holds while it stands.
  std::uint64_t TablesStamp() const { return TablesChanged; }
  std::uint64_t TablesChanged = 0;  // bumped by every table on every change
  // The entries the current name token finds in the tables as they stand; while replaying, through
  // the token's note, looked up again only when the table's Generation moved.
  const TPPATable<TPPAValue>::Entry* FindValue(const TPPAParser& P);
  const TPPATable<TPPARoutine>::Entry* FindProcedure(const TPPAParser& P);
  const TPPATable<TPPARoutine>::Entry* FindFunction(const TPPAParser& P);
  // 0, 1 or 2 by the type the current token tells (a literal's kind, a value's or function's type);
  // -1 when it tells none.
  int OperandType(const TPPAParser& P);
  // Whether a word at P's current token is the keyword (no routine or value of that name hides it).
  bool IsKeyword(const TPPAParser& P) { return !FindProcedure(P) && !FindFunction(P) && !FindValue(P); }

  // ---- Texts and cuts ----
  // The cache's entry for Text, or nullptr when the cache is off or full.
  TPPAText* CachedText(std::string_view Text) { return UseTokenCache ? Tokens.Get(Text) : nullptr; }
  // The statements of a cached text, split at ";" once; nullptr when the cache is full.
  const std::vector<TPPAText*>* CachedStatements(TPPAText& Text) {
    return Text.Split ? &Text.Statements : SplitCached(Text);
  }
  TPPACut CollectUntil(TPPAParser& P, TPPACutKind Kind, std::initializer_list<std::string_view> StopWords);
  // body: "BEGIN" ... "END" | "ELSE" ... "END" | one statement (up to ";" or an ELSE at level 0)
  TPPACut CollectBody(TPPAParser& P);
  // One argument of a call, up to the next "," or ")" outside parentheses.
  TPPACut ArgumentCut(TPPAParser& P);
  // One item of a CASE label list, up to the next "," outside parentheses; in an item, the low
  // bound of a range: up to its first "..".
  TPPACut LabelCut(TPPAParser& P);
  TPPACut LowBoundCut(TPPAParser& P);
  // A REPEAT block, standing on REPEAT, up to its UNTIL.
  TPPACut RepeatBlockCut(TPPAParser& P);
  // An assignment's expression: the rest of the statement, P left where it stands.
  TPPACut RestCut(TPPAParser& P);
  // Whether the IF at P's current token, cut out as the body of an ELSE would be, would end before
  // P's text does: at a ';' outside nesting as that IF's own reading counts it, which no ladder of a
  // real program holds. Early notes the IFs of P's text that would, found at the first question.
  struct TEarlyIfs {
    bool Known = false;
    std::vector<std::uint32_t> Tokens;
  };
  static bool EndsEarly(const TPPAParser& P, TEarlyIfs& Early);

  TPPATokenCache<TPPAText> Tokens;
  bool UseTokenCache = true;

  // ---- Nesting ----
  // Raises Depth for the guard's lifetime; throws the nesting error beyond kMaxNesting. One counter
  // for every recursive door: statement sequences, expression factors and routine calls all raise
  // it, so no mix of them can exhaust the stack.
  class TNestingGuard {
   public:
    explicit TNestingGuard(TPPACore& Core) : Core_(Core) {
      if (Core_.Depth >= TPoorPascal::kMaxNesting) TooDeep();
      if (++Core_.Depth > Core_.DeepestReached) Core_.DeepestReached = Core_.Depth;
    }
    ~TNestingGuard() { --Core_.Depth; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

   private:
    [[noreturn]] static void TooDeep();
    TPPACore& Core_;
  };
  int Depth = 0;
  // The deepest Depth since it was last set: how deep a plan's reading went.
  int DeepestReached = 0;

  // ---- Where an error happened ----
  // While an error travels out of a run: the number of the token it names, counted from the start of
  // the text being read at that point (-1 until a reader says). Each text hands it on to the text it
  // was cut from by adding where it begins there, and Execute turns the number in the prepared
  // program into a line and column of Source. Worked out only on the error's way out, so reading
  // costs nothing for it.
  std::int64_t ErrorToken = -1;
  // The error names that token of the text being read, unless a deeper reading placed it already.
  void PlaceError(std::int64_t Token) {
    if (ErrorToken < 0) ErrorToken = Token;
  }
  // ... the current token of P, or the first one starting at byte Offset of P's text or later.
  void PlaceError(const TPPAParser& P) {
    if (ErrorToken < 0) ErrorToken = P.TokenNumber();
  }
  void PlaceErrorAt(const TPPAParser& P, std::int64_t Offset) {
    if (ErrorToken < 0) ErrorToken = P.TokenNumberAt(Offset);
  }
  // The error leaves a text that begins at token Origin of the text it was cut from.
  void ShiftError(std::int64_t Origin) { ErrorToken = ErrorToken < 0 ? Origin : ErrorToken + Origin; }
  // An error the reading dropped (a failing string part of a real expression) leaves no trace.
  void ForgetError() { ErrorToken = -1; }
  // Raises an error placed at the token starting at byte Offset of P's text.
  [[noreturn]] void FailAt(const TPPAParser& P, std::int64_t Offset, std::string_view Pattern, std::string_view Arg,
                           std::string Note = {});

  // ---- The memory a run may hold (see TPoorPascal) ----
  // One count of it all: the value table's entries and their string values, the strings held while
  // an expression is evaluated, and what the owner charges. Counted afresh when a run begins.
  std::size_t MemoryHeld() const { return HeldBytes; }
  std::size_t MemoryLeft() const { return PP.MemoryBudget - std::min(PP.MemoryBudget, HeldBytes); }
  [[noreturn]] static void OutOfMemory();
  // Holds a string of Bytes against the budget for its lifetime: a string kept while the rest of its
  // expression or argument list is evaluated, which nesting could otherwise multiply.
  class THeldString {
   public:
    THeldString(TPPACore& Core, std::size_t Bytes) : Core_(Core) { Hold(Bytes); }
    ~THeldString() { Core_.HeldBytes -= std::min(Core_.HeldBytes, Bytes_); }
    THeldString(const THeldString&) = delete;
    THeldString& operator=(const THeldString&) = delete;
    // Holds Bytes more (another argument of the same call).
    void Hold(std::size_t Bytes) {
      Core_.Charge(Bytes);
      Bytes_ += Bytes;
    }
    // Holds nothing any more.
    void Release() {
      Core_.Uncount(Bytes_);
      Bytes_ = 0;
    }

   private:
    TPPACore& Core_;
    std::size_t Bytes_ = 0;
  };
  // A string value changes from Old to New bytes; the growth must fit the budget. (The owner may
  // have set a value behind the count's back: the count never goes below 0.)
  void ValueChanges(std::size_t Old, std::size_t New) {
    if (New > Old && New - Old > MemoryLeft()) OutOfMemory();
    HeldBytes = HeldBytes + New - std::min(Old, HeldBytes + New);
  }
  // What an entry of the value table holds beside its string value: the record, the table's node
  // with its key and the name as added, and the room a String variable keeps for its value. Roughly:
  // enough that a template declaring millions of names ends in the out-of-memory error.
  static std::size_t EntryBytes(std::string_view Name, TPPAValueType Type);
  static constexpr std::size_t kReservedString = 255;
  // Counts Bytes more when they fit; else the out-of-memory error, counting nothing.
  void Charge(std::size_t Bytes) {
    if (Bytes > MemoryLeft()) OutOfMemory();
    HeldBytes += Bytes;
  }
  // Counts Bytes more that the run cannot do without (a value of the owner's), fitting or not.
  void Count(std::size_t Bytes) { HeldBytes += Bytes; }
  void Uncount(std::size_t Bytes) { HeldBytes -= std::min(HeldBytes, Bytes); }
  // The count when a run begins: the value table as it stands and the owner's charges.
  void CountValues();
  std::size_t HeldBytes = 0;
  std::size_t OwnerBytes = 0;  // the owner's part of HeldBytes

  // ---- Tracing (only while a trace event is bound, see TPoorPascal::StatementTrace) ----
  bool Tracing() const { return Traced != nullptr; }
  // Enters a text that begins at token Origin of the text being run, for the frame's lifetime.
  class TTraceFrame {
   public:
    TTraceFrame(TPPACore& Core, std::int64_t Origin) : Core_(Core), Origin_(Core.Tracing() ? Origin : 0) {
      Core_.TraceBase += Origin_;
    }
    ~TTraceFrame() { Core_.TraceBase -= Origin_; }
    TTraceFrame(const TTraceFrame&) = delete;
    TTraceFrame& operator=(const TTraceFrame&) = delete;

   private:
    TPPACore& Core_;
    std::int64_t Origin_;
  };
  void TraceStatement(std::int64_t Token);
  void TraceAssignment(const std::string& Name, const TPPAValue& V);
  // The number of the first token of the text being run, counted in the prepared program.
  std::int64_t TraceBase = 0;
  // The places of the program's tokens while it runs traced.
  const TPPASourcePlaces* Traced = nullptr;
  // The next statement is none the author wrote as such (a FOR's start, the block of a program with
  // a VAR section): it is not traced.
  bool UntracedStatement = false;

  // The scanner over the whole prepared program while Execute runs.
  std::unique_ptr<TPPAParser> Parser;

 private:
  const std::vector<TPPAText*>* SplitCached(TPPAText& Text);
  template <typename PlainCut>
  TPPACut Memo(TPPAParser& P, TPPACutKind Kind, PlainCut Plain, bool AfterFirstToken = false);
  struct TStatementPart;
  TPPAPreparedProgram Prepare();
  TStatementPart ReadVarSection();
  // Execute once the prototypes are declared: the VAR section and the statement part.
  void RunProgram(const TPPAPreparedProgram& Program);
  void ReadVarDeclaration(TPPAParser& P);
  void PlaceInSource(TPPAError& E, const TPPAPreparedProgram& Program) const;
};

// Helpers every reader and the plans share.
namespace ppa_reader {

// A name or token in single quotes, as notes show them.
std::string Quoted(std::string_view Token);

// True when the current token is Word, ASCII letter case ignored; consumes nothing. Every operator and
// keyword the readers look for is ASCII, where this agrees with TPPAParser::Is without building the
// upper-cased token for each of the dozen tests an operand goes through.
inline bool IsWord(const TPPAParser& P, std::string_view Word) {
  const std::string_view T = P.TokenView();
  if (T.size() != Word.size()) return false;
  for (std::size_t i = 0; i < T.size(); ++i) {
    char A = T[i], B = Word[i];
    if (A >= 'a' && A <= 'z') A = static_cast<char>(A - 'a' + 'A');
    if (B >= 'a' && B <= 'z') B = static_cast<char>(B - 'a' + 'A');
    if (A != B) return false;
  }
  return true;
}

// IsWord, then Next when it holds.
inline bool TakeWord(TPPAParser& P, std::string_view Word) {
  if (!IsWord(P, Word)) return false;
  P.Next();
  return true;
}

// Whether strings of these lengths may be joined: within the longest string there may be and what
// is Left of the run's memory budget. A template that doubles a string in a loop ends in the
// out-of-memory error instead of exhausting the host's memory.
inline bool FitsJoined(std::size_t A, std::size_t B, std::size_t Left) {
  const std::size_t Limit = std::min(TPoorPascal::kMaxStringLength, Left);
  return A <= Limit && B <= Limit - A;
}

// Whether the error of a failing string part in a real expression is dropped (the part counts as
// 0.0). A stop, the nesting limit and exhausted memory are not the program's value and still end the run.
inline bool DropsStringPartError(bool Stopped, const TPPAError& E) {
  return !Stopped && E.Message() != ppa_messages::kNestingTooDeep && E.Message() != ppa_messages::kOutOfMemory;
}

// The offset in Inner of the ")" that closes a parenthesis whose content Inner begins with (or of the
// end, when none does).
std::int64_t ClosingOffset(std::string_view Inner);

enum class TRelation { None, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Takes one of the six comparison operators when it is the current token.
inline TRelation TakeRelation(TPPAParser& P) {
  static constexpr struct {
    std::string_view Text;
    TRelation Op;
  } kRelations[] = {{"=", TRelation::Equal},   {"<>", TRelation::NotEqual}, {"<", TRelation::Less},
                    {"<=", TRelation::LessEqual}, {">", TRelation::Greater}, {">=", TRelation::GreaterEqual}};
  for (const auto& R : kRelations) {
    if (P.TokenView() == R.Text) {
      P.Next();
      return R.Op;
    }
  }
  return TRelation::None;
}

// Whether L Op R holds, for integers, reals (NaN compares unequal to everything) and strings (bytes
// compared as unsigned, as std::char_traits<char> does).
template <typename T>
bool Holds(TRelation Op, const T& L, const T& R) {
  switch (Op) {
    case TRelation::Equal: return L == R;
    case TRelation::NotEqual: return L != R;
    case TRelation::Less: return L < R;
    case TRelation::LessEqual: return L <= R;
    case TRelation::Greater: return L > R;
    case TRelation::GreaterEqual: return L >= R;
    case TRelation::None: break;
  }
  return false;
}

// The operators of the integer and real sum and term levels, in the order the readers test them.
enum class TOperator : std::uint8_t { Add, Subtract, Or, Xor, Multiply, Divide, Remainder, And, ShiftLeft, ShiftRight, RealDivide };
struct TOperatorWord {
  std::string_view Word;
  TOperator Op;
};
inline constexpr TOperatorWord kIntSumWords[] = {
    {"+", TOperator::Add}, {"-", TOperator::Subtract}, {"or", TOperator::Or}, {"xor", TOperator::Xor}};
inline constexpr TOperatorWord kIntTermWords[] = {
    {"*", TOperator::Multiply}, {"div", TOperator::Divide},    {"mod", TOperator::Remainder},
    {"and", TOperator::And},    {"shl", TOperator::ShiftLeft}, {"shr", TOperator::ShiftRight}};
inline constexpr TOperatorWord kRealSumWords[] = {{"+", TOperator::Add}, {"-", TOperator::Subtract}};
inline constexpr TOperatorWord kRealTermWords[] = {{"*", TOperator::Multiply}, {"/", TOperator::RealDivide}};

// An integer operator, by the language's 64-bit rules (ppa_numbers). A zero divisor of div or mod
// raises its error unplaced: the caller places it at the operator.
[[gnu::always_inline]] inline std::int64_t IntOperation(TOperator Op, std::int64_t L, std::int64_t R) {
  namespace N = ppa_numbers;
  switch (Op) {
    case TOperator::Add: return N::Add(L, R);
    case TOperator::Subtract: return N::Subtract(L, R);
    case TOperator::Or: return L | R;
    case TOperator::Xor: return L ^ R;
    case TOperator::Multiply: return N::Multiply(L, R);
    case TOperator::Divide: return N::Divide(L, R);
    case TOperator::Remainder: return N::Remainder(L, R);
    case TOperator::And: return L & R;
    case TOperator::ShiftLeft: return N::ShiftLeft(L, R);
    case TOperator::ShiftRight: return N::ShiftRight(L, R);
    case TOperator::RealDivide: break;
  }
  return 0;
}

// A real operator. Floating-point exceptions stay masked, as the host set them: a library loaded
// into another program must not change its FP state. Overflow, division by zero and invalid
// operations give infinities and NaN without error.
[[gnu::always_inline]] inline double RealOperation(TOperator Op, double L, double R) {
  switch (Op) {
    case TOperator::Add: return L + R;
    case TOperator::Subtract: return L - R;
    case TOperator::Multiply: return L * R;
    case TOperator::RealDivide: return L / R;
    default: return 0.0;
  }
}

}  // namespace ppa_reader

// ---- The core's templates ----

template <typename TResult>
TResult TPPACore::Invoke(const TPPARoutine& R, ppa_builtins::THandler<TResult> Builtin, const std::string& Upper,
                         const TPPAParams& Args) {
  if (R.Permanent == 1) return Builtin(PP, Args);
  std::int32_t Err_CD = -1;
  if constexpr (std::is_void_v<TResult>) {
    if (PP.ProcParam) PP.ProcParam(Upper, R.Index, Args, Err_CD);
    CheckOwnerResult(Err_CD, Upper);
  } else {
    TResult Result = TResult();
    if constexpr (std::is_same_v<TResult, std::int64_t>) {
      if (PP.IntFuncParam) PP.IntFuncParam(Upper, R.Index, Args, Err_CD, Result);
    } else if constexpr (std::is_same_v<TResult, double>) {
      if (PP.RealFuncParam) PP.RealFuncParam(Upper, R.Index, Args, Err_CD, Result);
    } else {
      if (PP.StrFuncParam) PP.StrFuncParam(Upper, R.Index, Args, Err_CD, Result);
    }
    CheckOwnerResult(Err_CD, Upper);
    return Result;
  }
}

inline void TPPACore::ReadArgument(TPPAArgument& A, TPPAValueType Type, TPPAText* Cached, std::string_view View,
                                   std::int64_t Origin, THeldString& Held) {
  try {
    switch (Type) {
      case pvInteger: A.IntValue = Cached ? EvalInt(*Cached) : EvalInt(View); break;
      case pvReal: A.RealValue = Cached ? EvalReal(*Cached) : EvalReal(View); break;
      case pvString:
        if (Cached) {
          EvalStrInto(*Cached, A.StrValue);
        } else {
          A.StrValue = EvalStr(View);
        }
        KeepString(A, Held);
        break;
    }
  } catch (...) {
    ShiftError(Origin);
    throw;
  }
}

inline void TPPACore::KeepString(TPPAArgument& A, THeldString& Held) {
  // A stored string ends at its first NUL, as the owner's C-string view of it would.
  if (const std::size_t Nul = A.StrValue.find('\0'); Nul != std::string::npos) A.StrValue.resize(Nul);
  Held.Hold(A.StrValue.size());
}

template <typename PlaceFn>
void TPPACore::Join(std::string& Left, std::string_view Right, PlaceFn PlaceOperator) {
  if (!ppa_reader::FitsJoined(Left.size(), Right.size(), MemoryLeft())) {
    PlaceOperator();
    OutOfMemory();
  }
  Left += Right;
}

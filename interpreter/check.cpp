// Checking: the action that looks at every part of what the reader reads without running any of it,
// and the walk over a program's statements that reports what it finds.
//
// The language checks lazily: an error in a branch that did not run stays hidden until a message
// arrives that takes it. The checker reads both branches of every IF, every CASE branch and its
// ELSE, every loop body once, every expression and argument list, as a run would read them, and
// reports the error each raises, placed in Source. A part that fails is reported and the walk goes
// on with the next part, so one check finds every error it can.
#include <algorithm>

#include "interpreter/check.h"
#include "interpreter/reader.h"
#include "interpreter/source_places.h"

using namespace ppa_reader;  // NOLINT: this file checks with the reader

namespace {

// A value the checker knows nothing of: only that a reading made it.
struct TChecked {};

class TCheckAction {
 public:
  using Int = TChecked;
  using Real = TChecked;
  using Str = TChecked;
  using TValueEntry = TPPATable<TPPAValue>::Entry;

  explicit TCheckAction(TPPAChecker& Checker, TPPAValueType Type = pvInteger) : K(Checker), Type_(Type) {}

  // What a whole expression text leaves unread is ignored by a run: almost never what was meant.
  void TextEnds(const TPPAParser& P) { K.Unread(P, Type_, false); }
  Int IntLiteral(const TPPAParser&, std::int64_t) { return {}; }
  Real RealLiteral(const TPPAParser&, double) { return {}; }
  Str StrLiteral(const TPPAParser&, const std::string&) { return {}; }
  Int IntValue(const TPPAParser&, const TValueEntry&) { return {}; }
  Real RealValue(const TPPAParser&, const TValueEntry&) { return {}; }
  Str StrValue(const TPPAParser&, const TValueEntry&) { return {}; }
  Int IntBinary(const TPPAParser&, std::int64_t, TOperator, Int, Int) { return {}; }
  Real RealBinary(TOperator, Real, Real) { return {}; }
  Int IntNot(Int) { return {}; }
  Int IntNegate(Int) { return {}; }
  Real RealNegate(Real) { return {}; }
  Int IntCompare(TRelation, Int, Int) { return {}; }
  Real RealCompare(TRelation, Real, Real) { return {}; }
  void StrCompare(TRelation, Str&, Str&&) {}
  void StrJoin(const TPPAParser&, std::int64_t, Str&, Str&&) {}
  TChecked Hold(Str) { return {}; }
  Int IntOfReal(Real) { return {}; }
  Int IntOfStr(Str) { return {}; }
  Real RealOfInt(Int) { return {}; }
  Real RealOfStr(Str, bool) { return {}; }
  Real DroppedStringPart(const TPPAParser&) { return {}; }

  // The tables stand still while a program is checked: the routine found is the routine called.
  struct TCall {
    const TPPARoutine* Routine;
  };
  template <TCallKind K>
  TCall BeginCall(const TPPAParser&, const TPPARoutine* Found, const std::string&, std::int64_t, bool) {
    return {Found};
  }
  void Argument(TCall&, std::size_t, TPPAValueType Type, const TPPACut& Text) { K.Expression(Text, Type); }
  template <TCallKind K>
  TChecked EndCall(TCall&, const TPPAParser&) {
    return {};
  }

  void Form() {}
  void Assign(const std::string&, TPPAValue& V, const TPPACut& Expression) { K.Expression(Expression, V.ValueType); }
  void LeftOver(const TPPAParser& P, TLeftOver Where) {
    if (Where == TLeftOver::AfterEnd) return K.AfterEnd(P);
    K.Unread(P, pvInteger, true);
  }
  void Block(const TPPACut& Body) { K.Statements(Body); }
  // What follows a BREAK is checked too: it may not run, but it is the author's text.
  bool Jump(std::uint8_t TPoorPascal::*) { return true; }
  // Every IF of a ladder, each branch and the last ELSE.
  bool IfArm(const TPPACut& Condition, const TPPACut& Then) {
    K.Expression(Condition, pvInteger);
    K.Statements(Then);
    return false;
  }
  bool ElseIf(const TPPAParser&) { return true; }
  void ElseIfAlone(const TPPACut& Statement) { K.Alone(Statement); }
  void Else(const TPPACut& Else) { K.Statements(Else); }
  TChecked ForStart(const std::string&, const TPPACut& Start) {
    K.Statements(Start);
    return {};
  }
  TChecked ForLimit(const TPPACut& Limit) {
    K.Expression(Limit, pvInteger);
    return {};
  }
  void ForLoop(const std::string&, TChecked, TChecked, bool, const TPPACut& Body) { K.Statements(Body); }
  void While(const TPPACut& Condition, const TPPACut& Body) {
    K.Expression(Condition, pvInteger);
    K.Statements(Body);
  }
  void Repeat(const TPPACut& Body, const TPPACut& Condition) {
    K.Statements(Body);
    K.Expression(Condition, pvInteger);
  }
  struct TCaseState {};
  TCaseState CaseSelector(const TPPACut& Selector) {
    K.Expression(Selector, pvInteger);
    return {};
  }
  void CaseArm(TCaseState&, const TPPACut& Labels, const TPPACut& Branch) {
    K.Labels(Labels);
    K.Statements(Branch);
  }
  void CaseElse(TCaseState&, const TPPACut& Else) { K.Statements(Else); }

 private:
  TPPAChecker& K;
  TPPAValueType Type_;  // of the expression text being read
};

using TCheckReader = TPPAReader<TCheckAction>;

bool IsWord(const TPPAParser& P, std::initializer_list<std::string_view> Words) {
  for (std::string_view W : Words) {
    if (ppa_reader::IsWord(P, W)) return true;
  }
  return false;
}

}  // namespace

TPPAChecker::TPPAChecker(TPPACore& Core, const TPPAPreparedProgram& Program)
    : C(Core), Places_(Core.PP.Source, Program) {}

void TPPAChecker::Report(const TPPAError& E) {
  const std::int64_t Token = C.ErrorToken < 0 ? 0 : C.ErrorToken;
  C.ForgetError();
  TPPADiagnostic D;
  D.Severity = TPPADiagnostic::Error;
  const TPPASourcePlace Place = Places_.Of(Base_ + Token);
  D.Line = Place.Line;
  D.Column = Place.Column;
  D.Message = E.Message();
  D.Note = E.Note();
  // A part that failed is read on past its fault, which can fail again at the same token: a call
  // whose last argument is missing fails in that argument and again where its ")" should be.
  if (!Found_.empty()) {
    const TPPADiagnostic& Last = Found_.back();
    if (Last.Line == D.Line && Last.Column == D.Column && Last.Message == D.Message) return;
  }
  Found_.push_back(std::move(D));
}

void TPPAChecker::Warn(std::int64_t Token, std::string Message, std::string Note) {
  TPPADiagnostic D;
  D.Severity = TPPADiagnostic::Warning;
  const TPPASourcePlace Place = Places_.Of(Base_ + Token);
  D.Line = Place.Line;
  D.Column = Place.Column;
  D.Message = std::move(Message);
  D.Note = std::move(Note);
  Found_.push_back(std::move(D));
}

void TPPAChecker::Expression(const TPPACut& Text, TPPAValueType Type) {
  Within(Text.Origin(), [&] {
    TPPAParser P(C.Tokens, Text.Cached(), Text.View());
    TCheckAction Act(*this, Type);
    TCheckReader R(C, Act, P);
    try {
      switch (Type) {
        case pvInteger: R.IntText(); break;
        case pvReal: R.RealText(); break;
        case pvString: R.StrText(); break;
      }
    } catch (...) {
      C.PlaceError(P);
      throw;
    }
  });
}

// Every label: each bound an integer expression.
void TPPAChecker::Labels(const TPPACut& Labels) {
  Within(Labels.Origin(), [&] {
    ForEachLabel(C, Labels, [&](const TPPACut& Low, const TPPACut* High) {
      Expression(Low, pvInteger);
      if (High != nullptr) Expression(*High, pvInteger);
      return false;
    });
  });
}

// A statement sequence, as a run enters it: one level deeper, split at ";", every statement read.
void TPPAChecker::Statements(const TPPACut& Text) {
  Within(Text.Origin(), [&] {
    const TPPACore::TNestingGuard Guard(C);
    TPPALines List;
    std::vector<std::uint32_t> Starts;
    TPPACore::SplitStatements(Text.View(), List, Starts);
    for (std::size_t i = 0; i < List.size(); ++i) Within(Starts[i], [&] { Statement(List[i]); });
  });
}

void TPPAChecker::Alone(const TPPACut& Statement) {
  Within(Statement.Origin(), [&] { this->Statement(Statement.View()); });
}

void TPPAChecker::Statement(std::string_view Text) {
  TPPAParser P(C.Tokens, C.CachedText(Text), Text);
  TCheckAction Act(*this);
  try {
    TCheckReader(C, Act, P).Statement();
  } catch (...) {
    C.PlaceError(P);
    throw;
  }
}

// The leftover of an expression text, or of a statement behind a call, that a run ignores. The
// most common cause gets its own words: a condition whose first operand is a string, which a
// string comparison ends, so that «IF s = 'a' and t = 'b' THEN» reads only «s = 'a'».
void TPPAChecker::Unread(const TPPAParser& P, TPPAValueType Type, bool InStatement) {
  if (P.AtEnd()) return;
  // An integer text is read as its first token's type says.
  if (Type == pvInteger && !InStatement) {
    const TPPAParser First(P.Text());
    const int Told = C.OperandType(First);
    if (Told == pvReal || Told == pvString) Type = static_cast<TPPAValueType>(Told);
  }
  const std::string Token = P.NamedToken();  // a double-byte character whole
  std::string Note;
  if (P.IsWideCharacter()) {
    Note = kWideNote;
  } else if (const std::string Routine = Token == "(" ? RoutineWithoutArguments(P) : std::string(); !Routine.empty()) {
    Note = Quoted(Routine) + " takes no arguments: write " + Routine + " without '()'";
  } else if (InStatement) {
    Note = "a ';' may be missing before '" + Token + "'";
  } else if (Type == pvString && IsWord(P, {"and", "or", "xor"})) {
    Note = "a comparison of strings ends the expression before '" + Token +
           "': put each comparison in parentheses, as (s = 'a') and (t = 'b')";
  } else if (Type == pvInteger && Token == "/") {
    Note = "'/' divides reals: for integers write div";
  } else if (IsWord(P, {"div", "mod", "and", "or", "xor", "not", "shl", "shr"}) || Token == "/") {
    Note = Quoted(Token) + " does not apply to " + (Type == pvReal ? "reals" : Type == pvString ? "strings" : "integers") +
           ": the expression ends before it; put the part of the other type in parentheses";
  } else {
    Note = "a ';' may be missing before '" + Token + "'";
  }
  Warn(P.TokenNumber(),
       std::string("the rest of this ") + (InStatement ? "statement" : "expression") + " is not read: '" + Token +
           "' and what follows are ignored",
       std::move(Note));
}

// The name before P's current token, as written, when it names a routine without parameters.
std::string TPPAChecker::RoutineWithoutArguments(const TPPAParser& P) const {
  std::string Before;
  for (TPPAParser Q(P.Text()); !Q.AtEnd() && Q.Position() < P.Position(); Q.Next()) {
    Before = Q.Kind == ptIdent ? Q.Token() : std::string();
  }
  if (Before.empty()) return {};
  const TPPARoutine* R = C.PP.Procedures.Find(Before);
  if (R == nullptr) R = C.PP.Functions.Find(Before);
  return R != nullptr && R->Params.empty() ? Before : std::string();
}

// What follows a block's END in its statement, which a run ignores; a lone ';' or '.' closes it as
// written.
void TPPAChecker::AfterEnd(const TPPAParser& P) {
  TPPAParser Rest(P.Rest());
  while (Rest.Is(";") || Rest.Is(".")) Rest.Next();
  if (Rest.AtEnd()) return;
  Warn(P.TokenNumber() + Rest.TokenNumber(),
       "the text after this END is not read: '" + Rest.NamedToken() + "' and what follows are ignored",
       P.Is(".") ? "the full stop after END ends the reading here: move what follows before it, or remove the '.'"
                 : "a BEGIN ... END block ends its statement: a ';' may be missing after END");
}

std::vector<TPPADiagnostic> TPPAChecker::Take() { return std::move(Found_); }

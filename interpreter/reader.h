// The reader: the language's grammar, written once. Internal to the interpreter.
//
// A TPPAReader reads one text with one scanner and hands what it reads to an action, which does one
// of three things with it:
//   - run it (TPPARunAction, run.cpp): compute values and carry statements out as they are read;
//   - record it (plans.cpp): note what the reading does, as a plan that replays it while the tables
//     stand as they stood;
//   - check it (check.cpp): look at every part without running anything.
// So the same tokens are taken in the same order, with the same errors, whatever the action: the
// grammar has no second copy to drift. The action says what a value is (a number, a node of a plan,
// nothing) and what a part of a statement does; the reader says which tokens make it.
//
// Texts that a statement cuts out (conditions, bodies, arguments) are read by readers of their own,
// which the action starts: running a body is the action's business, not the grammar's.
//
//   relation = sum { ("=" | "<>" | "<" | "<=" | ">" | ">=") sum }
//   int sum  = term { ("+" | "-" | "or" | "xor") term }      real sum  = term { ("+" | "-") term }
//   int term = [ "not" ] factor { ("*" | "div" | "mod" | "and" | "shl" | "shr") factor }
//                                                            real term = factor { ("*" | "/") factor }
//   factor   = "(" typed relation ")" | "+" term | "-" term | operand   (no sign for strings)
//   str sum  = factor { ("+" | <a string literal follows>) factor }
//   operand  = literal | value | function call
// An integer text, and every parenthesised part of an integer or real expression, is typed by its
// first token: a real or string part is read by its own evaluator and converted.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "interpreter/core.h"
#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "platform/platform.h"

namespace ppa_reader {

[[noreturn]] inline void Fail(std::string_view Pattern, std::string_view Arg = {}, std::string Note = {}) {
  throw TPPAError(PPAFormat(Pattern, Arg), std::move(Note));
}

// Notes that say what probably went wrong, for the errors whose message alone does not.
std::string OperandNote(const TPPAParser& P, TPPAValueType Context);
std::string WrongTypeNote(std::string_view Name, TPPAValueType Type, TPPAValueType Context, bool IsFunction);
std::string UndefinedNote(TPPACore& Core, const TPPAParser& P);
std::string StatementNote(TPPACore& Core, const TPPAParser& P);
extern const char* const kTypeNames[3];
// What a full-width character typed outside a string does, and whether Text holds one.
extern const char* const kWideNote;
bool HoldsWideCharacter(std::string_view Text);

// Where a statement's reading stopped with text left that a run ignores: behind a call, or behind
// the END of a block.
enum class TLeftOver : std::uint8_t { AfterCall, AfterEnd };

// Calls Item(Low, High) for each item of a CASE label list, until it returns true; true when one
// did. An item is an integer expression (High is nullptr) or a range of two; the cuts begin where
// Labels' text does.
//   labels = item { "," item }, item = expression [ ".." expression ]
template <typename ItemFn>
bool ForEachLabel(TPPACore& Core, const TPPACut& Labels, ItemFn Item) {
  TPPAParser P(Core.Tokens, Labels.Cached(), Labels.View());
  while (!P.AtEnd()) {
    const TPPACut Text = Core.LabelCut(P);
    TPPAParser Q(Core.Tokens, Text.Cached(), Text.View());
    const TPPACut Low = Core.LowBoundCut(Q);
    bool Holds;
    if (Q.AtEnd()) {
      Holds = Item(TPPACut(Text, 0), nullptr);
    } else {
      Q.Next();  // past the ".."
      const TPPACut High = Core.RestCut(Q);
      const TPPACut HighInLabels(High, Text.Origin());
      Holds = Item(TPPACut(Low, Text.Origin()), &HighInLabels);
    }
    if (Holds) return true;
    P.Next();  // past the ","
  }
  return false;
}

// What a call gives: a function's result of its type, or nothing (a procedure). The actions'
// BeginCall, Argument and EndCall take it as a template argument.
enum class TCallKind : std::uint8_t { Integer, Real, String, Procedure };

template <typename A>
class TPPAReader {
 public:
  using Int = typename A::Int;
  using Real = typename A::Real;
  using Str = typename A::Str;

  TPPAReader(TPPACore& Core, A& Action, TPPAParser& Parser) : C(Core), Act(Action), P(Parser) {}

  // ---- Whole texts: the expression at the start, then what the action says of what follows ----
  Int IntText() {
    Int V = IntContext();
    Act.TextEnds(P);
    return V;
  }
  Real RealText() {
    Real V = RealRelation();
    Act.TextEnds(P);
    return V;
  }
  Str StrText() {
    Str V = StrRelation();
    Act.TextEnds(P);
    return V;
  }

  // ---- Integer expressions ----
  // An integer context (a whole text or a parenthesised part), typed by its first token: a real part
  // is truncated, a string part converted with the fallback -1.
  Int IntContext() {
    switch (C.OperandType(P)) {
      case pvReal: return Act.IntOfReal(RealRelation());
      case pvString: return Act.IntOfStr(StrRelation());
      default: return IntRelation();
    }
  }
  Int IntRelation() {
    Int Left = IntSum();
    for (TRelation Op; (Op = TakeRelation(P)) != TRelation::None;) {
      Int Right = IntSum();
      Left = Act.IntCompare(Op, Left, Right);
    }
    return Left;
  }
  Int IntSum() { return IntChain(IntTerm(), kIntSumWords, &TPPAReader::IntTerm); }
  // "not" complements only the term's first factor: not a and b is (not a) and b.
  Int IntTerm() {
    Int First = TakeWord(P, "not") ? Act.IntNot(IntFactor()) : IntFactor();
    return IntChain(First, kIntTermWords, &TPPAReader::IntFactor);
  }
  // A sign takes the whole term that follows: -2 * 3 is -(2 * 3), -a and b is -(a and b).
  Int IntFactor() {
    const TPPACore::TNestingGuard Guard(C);
    if (TakeWord(P, "(")) {
      Int Value = IntContext();
      Close();
      return Value;
    }
    if (TakeWord(P, ")")) Fail(ppa_messages::kSyntaxError, P.NamedToken(), "a ')' with no '(' before it");
    if (TakeWord(P, "+")) return IntTerm();
    if (TakeWord(P, "-")) return Act.IntNegate(IntTerm());
    return IntOperand();
  }
  Int IntOperand() {
    if (P.Kind == ptInteger) {
      Int Value = Act.IntLiteral(P, ppa_numbers::TextToInt(P.TokenView(), 0));  // a literal too large is 0
      P.Next();
      return Value;
    }
    if (P.Kind != ptIdent) Fail(ppa_messages::kSyntaxError, P.NamedToken(), OperandNote(P, pvInteger));
    if (const auto* E = C.FindValue(P)) {
      if (E->Data->ValueType != pvInteger) WrongType(E->Data->ValueType, pvInteger, false);
      Int Value = Act.IntValue(P, *E);
      P.Next();
      return Value;
    }
    if (const auto* F = C.FindFunction(P)) {
      if (F->Data->ResultType != pvInteger) WrongType(F->Data->ResultType, pvInteger, true);
      return Call<TCallKind::Integer>(P.Token());
    }
    Fail(ppa_messages::kUndefinedName, P.NamedToken(), UndefinedNote(C, P));
  }

  // ---- Real expressions: the whole text is real; integers are welcome as operands ----
  Real RealRelation() {
    Real Left = RealSum();
    for (TRelation Op; (Op = TakeRelation(P)) != TRelation::None;) {
      Real Right = RealSum();
      Left = Act.RealCompare(Op, Left, Right);
    }
    return Left;
  }
  Real RealSum() { return RealChain(RealTerm(), kRealSumWords, &TPPAReader::RealTerm); }
  Real RealTerm() { return RealChain(RealFactor(), kRealTermWords, &TPPAReader::RealFactor); }
  Real RealFactor() {
    const TPPACore::TNestingGuard Guard(C);
    if (TakeWord(P, "(")) {
      Real Value = RealParenthesised();
      Close();
      return Value;
    }
    if (TakeWord(P, ")")) Fail(ppa_messages::kSyntaxError, P.NamedToken(), "a ')' with no '(' before it");
    if (TakeWord(P, "+")) return RealTerm();
    if (TakeWord(P, "-")) return Act.RealNegate(RealTerm());
    return RealOperand();
  }
  Real RealOperand() {
    if (P.Kind == ptInteger || P.Kind == ptReal) {
      const std::string_view Text = P.TokenView();
      // A hexadecimal literal has the value the integer evaluator gives it, not the 0.0 that the
      // decimal conversion would make of it.
      Real Value = Act.RealLiteral(P, Text.starts_with('$') ? static_cast<double>(ppa_numbers::TextToInt(Text, 0))
                                                            : ppa_numbers::ParseReal(Text).value_or(0.0));
      P.Next();
      return Value;
    }
    if (P.Kind != ptIdent) Fail(ppa_messages::kSyntaxError, P.NamedToken(), OperandNote(P, pvReal));
    if (const auto* E = C.FindValue(P)) {
      const TPPAValueType Type = E->Data->ValueType;
      if (Type == pvString) WrongType(Type, pvReal, false);
      Real Value = Type == pvInteger ? Act.RealOfInt(Act.IntValue(P, *E)) : Act.RealValue(P, *E);
      P.Next();
      return Value;
    }
    if (const auto* F = C.FindFunction(P)) {
      const TPPAValueType Type = F->Data->ResultType;
      if (Type == pvString) WrongType(Type, pvReal, true);
      return Type == pvInteger ? Act.RealOfInt(Call<TCallKind::Integer>(P.Token())) : Call<TCallKind::Real>(P.Token());
    }
    Fail(ppa_messages::kUndefinedName, P.NamedToken(), UndefinedNote(C, P));
  }

  // ---- String expressions: strings only, "+" or a literal that follows joins ----
  Str StrRelation() {
    Str Left = StrSum();
    for (TRelation Op; (Op = TakeRelation(P)) != TRelation::None;) {
      Str Right = HeldWhile(Left, [&] { return StrSum(); });
      Act.StrCompare(Op, Left, std::move(Right));
    }
    return Left;
  }
  Str StrSum() {
    Str Left = StrFactor();
    for (std::int64_t OperatorAt = P.Position(); TakeWord(P, "+") || P.Kind == ptString; OperatorAt = P.Position()) {
      Str Right = HeldWhile(Left, [&] { return StrFactor(); });
      Act.StrJoin(P, OperatorAt, Left, std::move(Right));
    }
    return Left;
  }
  Str StrFactor() {
    const TPPACore::TNestingGuard Guard(C);
    if (TakeWord(P, "(")) {
      Str Value = StrRelation();
      Close();
      return Value;
    }
    if (TakeWord(P, ")")) Fail(ppa_messages::kSyntaxError, P.NamedToken(), "a ')' with no '(' before it");
    return StrOperand();
  }
  Str StrOperand() {
    if (P.Kind == ptString) {
      Str Value = Act.StrLiteral(P, TPPACore::DecodeLiteral(P.TokenView()));
      P.Next();
      return Value;
    }
    if (P.Kind != ptIdent) Fail(ppa_messages::kSyntaxError, P.NamedToken(), OperandNote(P, pvString));
    if (const auto* E = C.FindValue(P)) {
      if (E->Data->ValueType != pvString) WrongType(E->Data->ValueType, pvString, false);
      Str Value = Act.StrValue(P, *E);
      P.Next();
      return Value;
    }
    if (const auto* F = C.FindFunction(P)) {
      if (F->Data->ResultType != pvString) WrongType(F->Data->ResultType, pvString, true);
      return Call<TCallKind::String>(P.Token());
    }
    Fail(ppa_messages::kUndefinedName, P.NamedToken(), UndefinedNote(C, P));
  }

  // ---- Routine calls ----
  // The scanner stands on the routine's name, which the tables hold as a routine of kind K.
  //   call = name [ "(" text { "," text } ")" ]
  // Each parameter takes the text up to the next "," or ")" outside parentheses, read by the
  // parameter's type before the next is cut. Arguments are not counted: a missing or surplus one
  // fails in the reading or in the final ")" check, which comes after the routine has run.
  template <TCallKind K>
  auto Call(std::string Name, bool AsStatement = false) {
    const std::int64_t NameAt = P.Position();
    P.Next();
    return CallBehindName<K>(std::move(Name), NameAt, AsStatement);
  }
  // The same with the scanner behind the name, which starts at NameAt (-1: not in P's text).
  template <TCallKind K>
  auto CallBehindName(std::string Name, std::int64_t NameAt, bool AsStatement) {
    const TPPACore::TNestingGuard Guard(C);
    const std::string Upper = platform::AnsiUpperCase(Name);
    const TPPARoutine* Found = (K == TCallKind::Procedure ? C.PP.Procedures : C.PP.Functions).Find(Upper);
    auto Call = Act.template BeginCall<K>(P, Found, Upper, NameAt, AsStatement);
    // The action's own copy: the owner may change the tables while the arguments are read.
    const TPPARoutine* R = Call.Routine;
    if (R == nullptr) return Act.template EndCall<K>(Call, P);  // nothing happens
    const std::size_t N = R->Params.size();
    const std::int64_t OpenAt = P.Position();
    if (N > 0) {
      if (P.TokenView() != "(") {
        Fail(ppa_messages::kSyntaxError, P.NamedToken(), P.IsWideCharacter() ? kWideNote : ArgumentsNote(Name, N));
      }
      P.Next();
      for (std::size_t i = 0; i < N; ++i) {
        const TPPACut Text = C.ArgumentCut(P);
        Act.Argument(Call, i, R->Params[i].Argument.ValueType, Text);
        if (i + 1 < N) P.Next();  // past the separator, whatever it is
      }
    }
    auto Result = Act.template EndCall<K>(Call, P);
    if (N > 0) {
      if (P.TokenView() != ")") {
        // A full-width parenthesis or comma was read as part of an argument.
        const bool Wide = P.IsWideCharacter() || HoldsWideCharacter(P.Text().substr(OpenAt, P.Position() - OpenAt));
        Fail(ppa_messages::kSyntaxError, P.NamedToken(), Wide ? kWideNote : ClosingNote(Name, N));
      }
      P.Next();
    }
    return Result;
  }

  // ---- Statements ----
  // One statement: a call, an assignment and a keyword form, each tried on the token the one before
  // stopped at. False after BREAK, CONTINUE and EXIT.
  //   statement = [ call ] [ name ":=" expression ] [ keyword form | ";" ]
  bool Statement() {
    if (P.Kind != ptIdent) Fail(ppa_messages::kSyntaxError, P.NamedToken(), StatementNote(C, P));
    bool Done = false;
    // Call form: procedures first, then functions with the result dropped.
    bool Called = false;
    if (const auto* Proc = C.FindProcedure(P)) {
      Act.Form();
      Call<TCallKind::Procedure>(P.Token(), true);
      Called = true;
    } else if (const auto* Func = C.FindFunction(P)) {
      Act.Form();
      switch (Func->Data->ResultType) {
        case pvReal: Call<TCallKind::Real>(P.Token(), true); break;
        case pvString: Call<TCallKind::String>(P.Token(), true); break;
        case pvInteger: Call<TCallKind::Integer>(P.Token(), true); break;
      }
      Called = true;
    }
    Done = Called;
    // Assignment form: name ":=" expression, the expression being the rest of the statement.
    if (const auto* Entry = P.Kind == ptIdent ? C.FindValue(P) : nullptr) {
      if (Entry->Data->ReadOnly) {
        Fail(ppa_messages::kReadOnlyAssignment, P.NamedToken(), Quoted(P.TokenView()) + " is a constant");
      }
      Act.Form();
      const std::string Name = Entry->Name;
      P.Next();
      if (!P.Accept(":=")) Fail(ppa_messages::kSyntaxError, P.NamedToken(), AssignmentNote(P, Name));
      const TPPACut Expression = C.RestCut(P);
      Act.Assign(Name, *Entry->Data, Expression);
      Done = true;
    } else if (Called && !P.AtEnd() && !StartsKeywordForm()) {
      Act.LeftOver(P, TLeftOver::AfterCall);  // ignored, as everything after a call that no form takes
    }
    // Keyword form, on the token the forms above stopped at.
    if (P.Accept(";")) {
      Done = true;
    } else if (P.Kind != ptIdent) {
      // no keyword here
    } else if (P.Is("BEGIN")) {
      Act.Form();
      const TPPACut Body = C.CollectBody(P);
      Act.Block(Body);
      // The block ends the statement: what follows its END is ignored.
      if (P.Accept("END") && !P.AtEnd() && !P.Is(";")) Act.LeftOver(P, TLeftOver::AfterEnd);
      P.Accept(";");
      Done = true;
    } else if (P.Is("BREAK") || P.Is("CONTINUE") || P.Is("EXIT")) {
      Act.Form();
      return Act.Jump(P.Is("BREAK") ? &TPoorPascal::BreakFlag : P.Is("CONTINUE") ? &TPoorPascal::ContinueFlag
                                                                                 : &TPoorPascal::ExitFlag);
    } else if (P.Is("IF")) {
      Act.Form();
      If();
      Done = true;
    } else if (P.Is("FOR")) {
      Act.Form();
      For();
      Done = true;
    } else if (P.Is("WHILE")) {
      Act.Form();
      While();
      Done = true;
    } else if (P.Is("REPEAT")) {
      Act.Form();
      Repeat();
      Done = true;
    } else if (P.Is("CASE")) {
      Act.Form();
      Case();
      Done = true;
    }
    if (!Done) Fail(ppa_messages::kSyntaxError, P.NamedToken(), StatementNote(C, P));
    return true;
  }

  // IF condition THEN body [ ELSE body ]
  // An ELSE whose body is an IF statement goes on with that IF in this same text: a ladder of ELSE
  // IFs is read as a loop, nests no deeper than one IF however long it is, and each of its IFs is
  // read only when the ones before did not take their branch. Once a branch is taken (the action
  // says so), the rest of the statement is not read.
  void If() {
    TPPACore::TEarlyIfs Early;
    for (;;) {
      const std::int64_t At = P.Position();
      P.Next();
      const TPPACut Condition = C.CollectUntil(P, ckThen, {"THEN"});
      P.Accept("THEN");
      if (P.AtEnd()) C.FailAt(P, At, ppa_messages::kSyntaxError, "if", "IF needs THEN and a statement after it");
      const TPPACut Then = C.CollectBody(P);
      P.Accept("END");
      if (Act.IfArm(Condition, Then)) return;
      if (!P.Accept("ELSE")) break;
      if (!P.Is("IF") || !C.IsKeyword(P)) {
        const TPPACut Else = C.CollectBody(P);
        Act.Else(Else);
        break;
      }
      if (!Act.ElseIf(P)) return;
      // Read on its own, this IF would end at a ';' before the statement does (a block word left
      // open in a condition, say): then it is what it would be, a statement of its own.
      if (C.EndsEarly(P, Early)) {
        const TPPACut Tail = C.CollectBody(P);
        Act.ElseIfAlone(Tail);
        return;
      }
    }
    P.Accept("END");
    P.Accept(";");
  }

  // FOR variable := start (TO | DOWNTO) limit DO body
  void For() {
    const std::int64_t At = P.Position();
    P.Next();
    const std::string Name(P.TokenView());
    C.ForVariable(Name);  // its errors name the variable
    const TPPACut Start = C.CollectUntil(P, ckToOrDownto, {"TO", "DOWNTO"});
    if (Start.View().find(":=") == std::string_view::npos || P.AtEnd()) ForFails(At);
    const bool Upward = P.Is("TO");
    P.Next();
    const auto First = Act.ForStart(Name, Start);
    const TPPACut Limit = C.CollectUntil(P, ckDo, {"DO"});
    if (P.AtEnd()) ForFails(At);
    P.Next();
    const auto Last = Act.ForLimit(Limit);
    const TPPACut Body = C.CollectBody(P);
    Act.ForLoop(Name, First, Last, Upward, Body);
  }

  // WHILE condition DO body
  void While() {
    const std::int64_t At = P.Position();
    P.Next();
    const TPPACut Condition = C.CollectUntil(P, ckDo, {"DO"});
    if (P.AtEnd()) C.FailAt(P, At, ppa_messages::kSyntaxError, "while", "WHILE needs DO after its condition");
    P.Next();
    const TPPACut Body = C.CollectBody(P);
    Act.While(Condition, Body);
  }

  // REPEAT statements UNTIL condition
  void Repeat() {
    const TPPACut Body = C.RepeatBlockCut(P);
    P.Accept("UNTIL");
    const TPPACut Condition = C.CollectUntil(P, ckSemicolon, {";"});
    P.Next();
    Act.Repeat(Body, Condition);
  }

  // CASE selector OF labels ":" body { labels ":" body } [ ELSE statements ] END
  // Every arm is cut and matched in turn, so a later arm's error comes after the earlier ones ran.
  void Case() {
    const std::int64_t At = P.Position();
    P.Next();
    const TPPACut SelectorText = C.CollectUntil(P, ckOf, {"OF"});
    if (P.AtEnd()) C.FailAt(P, At, ppa_messages::kMissingOf, "case", "CASE needs OF after its selector");
    P.Next();
    auto State = Act.CaseSelector(SelectorText);
    do {
      const std::int64_t LabelsAt = P.Position();
      const TPPACut Labels = C.CollectUntil(P, ckColon, {":"});
      if (!P.Accept(":")) {
        C.FailAt(P, LabelsAt, ppa_messages::kMalformed, "case", "each CASE branch is written labels ':' statement");
      }
      const TPPACut Branch = C.CollectBody(P);
      Act.CaseArm(State, Labels, Branch);
      P.Accept("END");
      P.Accept(";");
    } while (!P.Is("ELSE") && !P.Is("END") && !P.AtEnd());
    if (P.Is("ELSE")) {
      const TPPACut Else = C.CollectBody(P);
      Act.CaseElse(State, Else);
    }
    if (!P.Accept("END")) {
      C.FailAt(P, At, ppa_messages::kMissingEnd, "case",
               "a CASE ends with END, and a branch right before END needs a ';' unless it is a BEGIN ... END block");
    }
    P.Accept(";");
  }

 private:
  // First { word Operand }, left to right, for the words of Words.
  template <std::size_t N>
  Int IntChain(Int Left, const TOperatorWord (&Words)[N], Int (TPPAReader::*Operand)()) {
    for (;;) {
      const std::int64_t OperatorAt = P.Position();
      const TOperatorWord* Taken = nullptr;
      for (const TOperatorWord& W : Words) {
        if (TakeWord(P, W.Word)) {
          Taken = &W;
          break;
        }
      }
      if (Taken == nullptr) return Left;
      Int Right = (this->*Operand)();
      Left = Act.IntBinary(P, OperatorAt, Taken->Op, Left, Right);
    }
  }
  template <std::size_t N>
  Real RealChain(Real Left, const TOperatorWord (&Words)[N], Real (TPPAReader::*Operand)()) {
    for (;;) {
      const TOperatorWord* Taken = nullptr;
      for (const TOperatorWord& W : Words) {
        if (TakeWord(P, W.Word)) {
          Taken = &W;
          break;
        }
      }
      if (Taken == nullptr) return Left;
      Real Right = (this->*Operand)();
      Left = Act.RealBinary(Taken->Op, Left, Right);
    }
  }

  // A parenthesised part of a real expression, typed by its first token. A string part that fails
  // to evaluate counts as 0.0, so ('a' + y) * 2 is 0.0 even with y undefined: the one place where an
  // error of the program is dropped. A stop, the nesting limit and exhausted memory are not the
  // program's value and still end the run.
  Real RealParenthesised() {
    switch (C.OperandType(P)) {
      case pvInteger: return Act.RealOfInt(IntRelation());
      case pvString: {
        const std::int64_t Start = P.Position();
        const std::int64_t Close = Start + ClosingOffset(P.Rest());
        try {
          Str Part = StrRelation();
          return Act.RealOfStr(Part, P.Position() == Close);
        } catch (const TPPAError& E) {
          if (!DropsStringPartError(C.PP.Stopped, E)) throw;
          C.ForgetError();
          while (!P.AtEnd() && P.Position() < Close) P.Next();
          return Act.DroppedStringPart(P);
        }
      }
      default: return RealRelation();
    }
  }

  // Every caller expects ")", so the message does not name the word.
  void Close() {
    if (!P.Accept(")")) Fail(ppa_messages::kMissingRightParen, {}, "a '(' is not closed where the expression ends");
  }

  // The string Left is kept while Read reads the rest of its expression.
  template <typename ReadFn>
  Str HeldWhile(const Str& Left, ReadFn Read) {
    [[maybe_unused]] const auto Held = Act.Hold(Left);
    return Read();
  }

  // The note names the value or routine as the author wrote it here.
  [[noreturn]] void WrongType(TPPAValueType Type, TPPAValueType Context, bool IsFunction) {
    Fail(IsFunction ? ppa_messages::kWrongResultType : ppa_messages::kWrongVariableType, P.NamedToken(),
         WrongTypeNote(P.TokenView(), Type, Context, IsFunction));
  }

  bool StartsKeywordForm() const {
    if (P.TokenView() == ";") return true;
    if (P.Kind != ptIdent) return false;
    for (const char* Word : {"BEGIN", "BREAK", "CONTINUE", "EXIT", "IF", "FOR", "WHILE", "REPEAT", "CASE"}) {
      if (P.Is(Word)) return true;
    }
    return false;
  }

  [[noreturn]] void ForFails(std::int64_t At) {
    C.FailAt(P, At, ppa_messages::kSyntaxError, "for", "FOR is written FOR v := start TO (or DOWNTO) limit DO statement");
  }

  static std::string ArgumentsNote(std::string_view Name, std::size_t N) {
    return Quoted(Name) + " takes " + std::to_string(N) + (N == 1 ? " argument" : " arguments") + ": write " +
           std::string(Name) + "(...)";
  }
  static std::string ClosingNote(std::string_view Name, std::size_t N) {
    return Quoted(Name) + " takes " + std::to_string(N) + (N == 1 ? " argument" : " arguments") +
           ": more follow here, or its ')' is missing";
  }
  static std::string AssignmentNote(const TPPAParser& P, std::string_view Name) {
    if (P.TokenView() == "=") return "an assignment is written ':='; '=' compares";
    return std::string("a variable at the start of a statement is assigned: ").append(Name).append(" := value");
  }

  TPPACore& C;
  A& Act;
  TPPAParser& P;
};

}  // namespace ppa_reader

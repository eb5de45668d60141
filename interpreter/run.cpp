// Running: the action that computes what the reader reads, and the doors through which texts run.
//
// Statements are cut out of their text as token runs (each token followed by one blank) and run by
// reading them afresh: for «WHILE i < 3 DO BEGIN i := i + 1 END », the condition is the text «i < 3 »
// and the body «i := i + 1 », evaluated and run on every pass. A text read once runs again from its
// plan (plans.cpp), which replays what the reading did.
#include <algorithm>
#include <utility>

#include "interpreter/builtins.h"
#include "interpreter/core.h"
#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "interpreter/reader.h"
#include "platform/platform.h"

using namespace ppa_reader;  // NOLINT: this file runs the reader

namespace {

// A stored string ends at its first NUL, as the owner's C-string view of it would.
std::string BeforeNul(std::string S) {
  if (const auto Nul = S.find('\0'); Nul != std::string::npos) S.resize(Nul);
  return S;
}

// Truncates to the low 32 bits, read as signed: FOR counts in 32 bits.
std::int32_t Low32(std::int64_t V) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(V)); }

// ---- The run action: what the reader reads is computed and carried out as it is read ----

class TPPARunAction {
 public:
  using Int = std::int64_t;
  using Real = double;
  using Str = std::string;
  using TValueEntry = TPPATable<TPPAValue>::Entry;

  explicit TPPARunAction(TPPACore& Core) : C(Core) {}

  void TextEnds(const TPPAParser&) {}
  Int IntLiteral(const TPPAParser&, std::int64_t V) { return V; }
  Real RealLiteral(const TPPAParser&, double V) { return V; }
  Str StrLiteral(const TPPAParser&, std::string V) { return V; }
  Int IntValue(const TPPAParser& P, const TValueEntry& E);
  Real RealValue(const TPPAParser& P, const TValueEntry& E);
  Str StrValue(const TPPAParser& P, const TValueEntry& E);
  Int IntBinary(const TPPAParser& P, std::int64_t OperatorAt, TOperator Op, Int L, Int R) {
    try {
      return IntOperation(Op, L, R);
    } catch (...) {
      C.PlaceErrorAt(P, OperatorAt);  // the error names the operator
      throw;
    }
  }
  Real RealBinary(TOperator Op, Real L, Real R) { return RealOperation(Op, L, R); }
  Int IntNot(Int V) { return ~V; }
  Int IntNegate(Int V) { return ppa_numbers::Negate(V); }
  Real RealNegate(Real V) { return -V; }
  Int IntCompare(TRelation Op, Int L, Int R) { return Holds(Op, L, R) ? -1 : 0; }
  Real RealCompare(TRelation Op, Real L, Real R) { return Holds(Op, L, R) ? -1.0 : 0.0; }
  void StrCompare(TRelation Op, Str& Left, Str&& Right) { Left = Holds(Op, Left, Right) ? "-1" : "0"; }
  void StrJoin(const TPPAParser& P, std::int64_t OperatorAt, Str& Left, Str&& Right) {
    C.Join(Left, Right, [&] { C.PlaceErrorAt(P, OperatorAt); });
  }
  TPPACore::THeldString Hold(const Str& Left) { return TPPACore::THeldString(C, Left.size()); }
  Int IntOfReal(Real V) { return ppa_numbers::Truncate(V); }
  Int IntOfStr(const Str& V) { return ppa_numbers::TextToInt(V, -1); }
  Real RealOfInt(Int V) { return static_cast<double>(V); }
  Real RealOfStr(const Str& V, bool /*EndsAtClose*/) { return ppa_numbers::ParseReal(V).value_or(0.0); }
  Real DroppedStringPart(const TPPAParser&) { return 0.0; }

  // A call reads its arguments into its own copy of the routine's Params. The routine's record is
  // shared by every call of it, so in Copy(s, Length(Copy(t, 1, 2)), 1) the inner Copy would
  // otherwise overwrite the outer one's arguments before the outer one has run. The owner sees the
  // copy as Argument: the same names and records, filled for this call.
  struct TCall {
    TCall(TPPACore& Core, const TPPARoutine* Found, std::string U, std::int64_t At)
        : Copy(Found ? *Found : TPPARoutine()), Routine(Found ? &Copy : nullptr), Upper(std::move(U)), NameAt(At),
          Held(Core, 0) {}
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;
    TPPARoutine Copy;
    const TPPARoutine* Routine;
    std::string Upper;
    std::int64_t NameAt;
    TPPACore::THeldString Held;  // its string arguments
  };
  template <TCallKind K>
  TCall BeginCall(const TPPAParser&, const TPPARoutine* Found, const std::string& Upper, std::int64_t NameAt, bool) {
    return TCall(C, Found, Upper, NameAt);
  }
  void Argument(TCall& Call, std::size_t I, TPPAValueType Type, const TPPACut& Text) {
    C.ReadArgument(Call.Copy.Params[I].Argument, Type, Text.Cached(), Text.View(), Text.Origin(), Call.Held);
  }
  template <TCallKind K>
  auto EndCall(TCall& Call, const TPPAParser& P);

  void Form() {}
  void Assign(const std::string& Name, TPPAValue& V, const TPPACut& Expression);
  void LeftOver(const TPPAParser&, TLeftOver) {}
  void Block(const TPPACut& Body) { C.ExecStatements(Body); }
  bool Jump(std::uint8_t TPoorPascal::*Flag) {
    C.PP.*Flag = 1;
    return false;
  }
  bool IfArm(const TPPACut& Condition, const TPPACut& Then) {
    return TPPACore::IfArm(C.EvalInt(Condition), [&] { C.ExecStatements(Then); });
  }
  bool ElseIf(const TPPAParser& P);
  void ElseIfAlone(const TPPACut& Statement) { C.ReadAlone(Statement); }
  void Else(const TPPACut& Else) { C.ExecStatements(Else); }
  std::int64_t ForStart(const std::string& Name, const TPPACut& Start);
  std::int64_t ForLimit(const TPPACut& Limit) { return C.EvalInt(Limit); }
  void ForLoop(const std::string& Name, std::int64_t First, std::int64_t Last, bool Upward, const TPPACut& Body) {
    C.RunForLoop(Name, First, Last, Upward, Body);
  }
  void While(const TPPACut& Condition, const TPPACut& Body) { C.RunWhile(Condition, Body); }
  void Repeat(const TPPACut& Body, const TPPACut& Condition) { C.RunRepeat(Body, Condition); }
  using TCaseState = TPPACore::TCaseRun;
  TCaseState CaseSelector(const TPPACut& Selector) { return {C.EvalInt(Selector)}; }
  void CaseArm(TCaseState& Case, const TPPACut& Labels, const TPPACut& Branch);
  void CaseElse(TCaseState& Case, const TPPACut& Else) {
    TPPACore::CaseElse(Case, [&] { C.ExecStatements(Else); });
  }

 private:
  TPPACore& C;
};

using TRunReader = TPPAReader<TPPARunAction>;

// Reads P's text with the run action; an error leaving it names P's current token unless a deeper
// reading placed it.
template <typename ReadFn>
auto ReadRun(TPPACore& Core, TPPAParser& P, ReadFn Read) {
  TPPARunAction Act(Core);
  TRunReader R(Core, Act, P);
  try {
    return Read(R);
  } catch (...) {
    Core.PlaceError(P);
    throw;
  }
}

}  // namespace

std::int64_t TPPARunAction::IntValue(const TPPAParser&, const TValueEntry& E) {
  const TPPAValue& V = *E.Data;
  if (V.HostObject != 1) return V.IntValue;
  const std::string Name = E.Name;  // the handler may change the table
  std::int64_t Value = V.IntValue;
  std::int32_t Err_CD = -1;
  if (C.PP.IntObjParam) C.PP.IntObjParam(Name, V.Index, 0, Err_CD, Value);
  C.CheckOwnerResult(Err_CD, Name);
  return Value;
}

double TPPARunAction::RealValue(const TPPAParser&, const TValueEntry& E) {
  const TPPAValue& V = *E.Data;
  if (V.HostObject != 1) return V.RealValue;
  const std::string Name = E.Name;
  double Value = V.RealValue;
  std::int32_t Err_CD = -1;
  if (C.PP.RealObjParam) C.PP.RealObjParam(Name, V.Index, 0, Err_CD, Value);
  C.CheckOwnerResult(Err_CD, Name);
  return Value;
}

std::string TPPARunAction::StrValue(const TPPAParser&, const TValueEntry& E) {
  const TPPAValue& V = *E.Data;
  std::string Value = V.StrValue;
  if (V.HostObject != 1) return Value;
  const std::string Name = E.Name;
  std::int32_t Err_CD = -1;
  if (C.PP.StrObjParam) C.PP.StrObjParam(Name, V.Index, 0, Err_CD, Value);
  C.CheckOwnerResult(Err_CD, Name);
  return Value;
}

namespace {

// The handler of a built-in routine, nullptr for the owner's: a built-in number without one fails,
// naming P's token.
template <typename TResult>
ppa_builtins::THandler<TResult> BuiltinOf(const TPPARoutine& R, const TPPAParser& P) {
  if (R.Permanent != 1) return nullptr;
  const ppa_builtins::TBuiltin* B = ppa_builtins::Find(R.Index);
  const auto Run = B ? B->As<ppa_builtins::THandler<TResult>>() : nullptr;
  if (!Run) {
    Fail(std::is_void_v<TResult> ? ppa_messages::kUndeclaredBuiltinProcedure : ppa_messages::kUndeclaredBuiltinFunction,
         P.NamedToken());
  }
  return Run;
}

}  // namespace

// The routine runs with the arguments read; one that fails (its owner, or a built-in refusing its
// arguments) is placed at its call's name.
template <TCallKind K>
auto TPPARunAction::EndCall(TCall& Call, const TPPAParser& P) {
  using TResult = std::conditional_t<
      K == TCallKind::Integer, std::int64_t,
      std::conditional_t<K == TCallKind::Real, double, std::conditional_t<K == TCallKind::String, std::string, bool>>>;
  if (Call.Routine == nullptr) return TResult{};
  const TPPARoutine& R = Call.Copy;
  try {
    if constexpr (K == TCallKind::Procedure) {
      C.Invoke<void>(R, BuiltinOf<void>(R, P), Call.Upper, R.Params);
      return TResult{};
    } else {
      return C.Invoke<TResult>(R, BuiltinOf<TResult>(R, P), Call.Upper, R.Params);
    }
  } catch (...) {
    if (Call.NameAt >= 0) {
      C.PlaceErrorAt(P, Call.NameAt);
    } else {
      C.PlaceError(P);
    }
    throw;
  }
}

void TPPARunAction::Assign(const std::string& Name, TPPAValue& V, const TPPACut& Expression) {
  C.Assign(Name, &V, Expression);
}

// Each IF of a ladder is traced as a statement of its own, as the author wrote it.
bool TPPARunAction::ElseIf(const TPPAParser& P) {
  if (!C.ElseIfGoesOn()) return false;
  if (C.Tracing()) C.TraceStatement(P.TokenNumber());
  return true;
}

std::int64_t TPPARunAction::ForStart(const std::string& Name, const TPPACut& Start) {
  // The start value is assigned by an ordinary assignment, with all its checks and its write call.
  C.UntracedStatement = C.Tracing();
  C.ExecStatements(Start);
  return C.ForVariable(Name).IntValue;
}

void TPPARunAction::CaseArm(TCaseState& Case, const TPPACut& Labels, const TPPACut& Branch) {
  bool Matches;
  try {
    Matches = ForEachLabel(C, Labels, [&](const TPPACut& Low, const TPPACut* High) {
      return TPPACore::LabelHolds(Case, High != nullptr, [&](bool IsHigh) { return C.EvalInt(IsHigh ? *High : Low); });
    });
  } catch (...) {
    C.ShiftError(Labels.Origin());
    throw;
  }
  TPPACore::CaseArm(Case, Matches, [&] { C.ExecStatements(Branch); });
}

// ---- The doors through which texts run ----

std::int64_t TPPACore::EvalInt(std::string_view Text) {
  if (TPPAText* Cached = CachedText(Text)) return EvalInt(*Cached);
  TPPAParser P(Text);
  return ReadRun(*this, P, [](auto& R) { return R.IntText(); });
}

double TPPACore::EvalReal(std::string_view Text) {
  if (TPPAText* Cached = CachedText(Text)) return EvalReal(*Cached);
  TPPAParser P(Text);
  return ReadRun(*this, P, [](auto& R) { return R.RealText(); });
}

std::string TPPACore::EvalStr(std::string_view Text) {
  if (TPPAText* Cached = CachedText(Text)) return EvalStr(*Cached);
  TPPAParser P(Text);
  return ReadRun(*this, P, [](auto& R) { return R.StrText(); });
}

std::int64_t TPPACore::EvalInt(const TPPACut& Text) {
  try {
    return Text.Cached() ? EvalInt(*Text.Cached()) : EvalInt(Text.View());
  } catch (...) {
    ShiftError(Text.Origin());
    throw;
  }
}

double TPPACore::EvalReal(const TPPACut& Text) {
  try {
    return Text.Cached() ? EvalReal(*Text.Cached()) : EvalReal(Text.View());
  } catch (...) {
    ShiftError(Text.Origin());
    throw;
  }
}

std::string TPPACore::EvalStr(const TPPACut& Text) {
  try {
    return Text.Cached() ? EvalStr(*Text.Cached()) : EvalStr(Text.View());
  } catch (...) {
    ShiftError(Text.Origin());
    throw;
  }
}

void TPPACore::ExecStatements(const TPPACut& Text) {
  try {
    const TTraceFrame Frame(*this, Tracing() ? Text.Origin() : 0);
    if (Text.Cached()) {
      ExecStatements(*Text.Cached());
    } else {
      ExecStatements(Text.View());
    }
  } catch (...) {
    ShiftError(Text.Origin());
    throw;
  }
}

void TPPACore::ExecStatements(std::string_view Text) {
  if (TPPAText* Cached = CachedText(Text)) return ExecStatements(*Cached);
  const TNestingGuard Guard(*this);
  // A handler run here may call Stop; the pump drops its error and the checks below see Stopped.
  platform::ProcessMessages();
  ExecSplitStatements(Text);
}

void TPPACore::ExecSplitStatements(std::string_view Text) {
  TPPALines List;
  std::vector<std::uint32_t> Starts;
  SplitStatements(Text, List, Starts);
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (PP.Stopped || PP.BreakFlag || PP.ContinueFlag || PP.ExitFlag) return;
    TPPAParser P(Tokens, CachedText(List[i]), List[i]);
    const TTraceFrame Frame(*this, Starts[i]);
    if (Tracing() && !std::exchange(UntracedStatement, false)) TraceStatement(0);
    try {
      if (!ReadStatement(P)) return;
    } catch (...) {
      PlaceError(P);
      ShiftError(Starts[i]);
      throw;
    }
  }
}

bool TPPACore::ReadStatement(TPPAParser& P) {
  return ReadRun(*this, P, [](TRunReader& R) { return R.Statement(); });
}

// The reader over a cached text, for the doors when the text has no plan that holds.
std::int64_t TPPACore::ReadInt(TPPAText& Text) {
  TPPAParser P(Tokens, Text);
  return ReadRun(*this, P, [](TRunReader& R) { return R.IntText(); });
}

double TPPACore::ReadReal(TPPAText& Text) {
  TPPAParser P(Tokens, Text);
  return ReadRun(*this, P, [](TRunReader& R) { return R.RealText(); });
}

std::string TPPACore::ReadStr(TPPAText& Text) {
  TPPAParser P(Tokens, Text);
  return ReadRun(*this, P, [](TRunReader& R) { return R.StrText(); });
}

// ---- The parts of statements that the readers and the plans share ----

// Stores the expression's value in the variable, then tells a host object's owner. If the table
// changed during the evaluation (an owner call may remove entries), the variable is looked up again
// by name. The write call's result is not looked at.
void TPPACore::Assign(const std::string& Name, TPPAValue* V, const TPPACut& Expression) {
  const std::uint64_t Generation = PP.Values.Generation();
  // The variable once its value is computed: looked up again if the table changed meanwhile; the
  // undefined-name error if it is gone or of another type now.
  auto Stored = [&](TPPAValueType Type) {
    if (PP.Values.Generation() == Generation) return V;
    TPPAValue* Again = PP.Values.Find(Name);
    if (!Again || Again->ValueType != Type) Fail(ppa_messages::kUndefinedName, Name);
    return Again;
  };
  std::int32_t Err_CD = -1;
  switch (V->ValueType) {
    case pvInteger: {
      std::int64_t I = EvalInt(Expression);
      V = Stored(pvInteger);
      V->IntValue = I;
      if (Tracing()) TraceAssignment(Name, *V);
      if (V->HostObject && PP.IntObjParam) PP.IntObjParam(Name, V->Index, 1, Err_CD, I);
      return;
    }
    case pvReal: {
      double R = EvalReal(Expression);
      V = Stored(pvReal);
      V->RealValue = R;
      if (Tracing()) TraceAssignment(Name, *V);
      if (V->HostObject && PP.RealObjParam) PP.RealObjParam(Name, V->Index, 1, Err_CD, R);
      return;
    }
    case pvString: {
      std::string S = BeforeNul(EvalStr(Expression));
      V = Stored(pvString);
      ValueChanges(V->StrValue.size(), S.size());
      V->StrValue = S;
      if (Tracing()) TraceAssignment(Name, *V);
      if (V->HostObject && PP.StrObjParam) PP.StrObjParam(Name, V->Index, 1, Err_CD, S);
      return;
    }
  }
}

TPPAValue& TPPACore::ForVariable(const std::string& Name) {
  TPPAValue* V = PP.Values.Find(Name);
  if (!V || V->ValueType != pvInteger || V->ReadOnly) {
    Fail(ppa_messages::kSyntaxError, "for", "the FOR variable must be an Integer variable declared under VAR");
  }
  return *V;
}

// Runs Loop with a door to the body that costs least: straight to a cached body's statements.
template <typename LoopFn>
void TPPACore::WithBody(const TPPACut& Body, LoopFn Loop) {
  if (TPPAText* Text = Body.Cached()) {
    return Loop([this, Text, &Body] {
      try {
        ExecStatements(*Text);
      } catch (...) {
        ShiftError(Body.Origin());
        throw;
      }
    });
  }
  Loop([this, &Body] { ExecStatements(Body); });
}

void TPPACore::RunForLoop(const std::string& Name, std::int64_t Start, std::int64_t Limit, bool Upward,
                          const TPPACut& Body) {
  const std::int32_t First = Low32(Start);
  const std::int32_t Last = Low32(Limit);
  if (Upward ? Last >= First : Last <= First) {
    // Unsigned 32-bit counting: the full range is 2^32 passes, which wraps to 0 and still counts down
    // correctly, and stepping past the end of the range is well defined.
    std::uint32_t Passes = Upward ? static_cast<std::uint32_t>(Last) - static_cast<std::uint32_t>(First) + 1
                                  : static_cast<std::uint32_t>(First) - static_cast<std::uint32_t>(Last) + 1;
    std::uint32_t V = static_cast<std::uint32_t>(First);
    std::uint64_t Generation = PP.Values.Generation();
    TPPAValue* Var = &ForVariable(Name);
    WithBody(Body, [&](auto RunBody) {
      for (;;) {
        if (PP.Stopped) break;
        if (PP.Values.Generation() != Generation) {
          Var = &ForVariable(Name);
          Generation = PP.Values.Generation();
        }
        Var->IntValue = static_cast<std::int32_t>(V);
        // The first pass holds the value its start assignment was traced with.
        if (Tracing() && V != static_cast<std::uint32_t>(First)) TraceAssignment(Name, *Var);
        PP.ContinueFlag = 0;
        RunBody();
        if (PP.ExitFlag || PP.BreakFlag) break;
        V = Upward ? V + 1 : V - 1;
        if (--Passes == 0) break;
      }
    });
  }
  PP.BreakFlag = PP.ContinueFlag = 0;
}

void TPPACore::RunWhile(const TPPACut& Condition, const TPPACut& Body) {
  WithBody(Body, [&](auto RunBody) {
    while (!PP.Stopped && EvalInt(Condition) != 0) {
      PP.ContinueFlag = 0;
      RunBody();
      if (PP.ExitFlag || PP.BreakFlag) break;
    }
  });
  PP.BreakFlag = PP.ContinueFlag = 0;
}

void TPPACore::RunRepeat(const TPPACut& Body, const TPPACut& Condition) {
  std::int64_t Done = 0;
  WithBody(Body, [&](auto RunBody) {
    while (!PP.Stopped && Done == 0) {
      PP.ContinueFlag = 0;
      RunBody();
      if (PP.ExitFlag || PP.BreakFlag) break;
      Done = EvalInt(Condition);
    }
  });
  PP.BreakFlag = PP.ContinueFlag = 0;
}

void TPPACore::ReadAlone(const TPPACut& Statement) {
  try {
    const TTraceFrame Frame(*this, Statement.Origin());
    TPPAParser P(Tokens, Statement.Cached(), Statement.View());
    ReadStatement(P);
  } catch (...) {
    ShiftError(Statement.Origin());
    throw;
  }
}

bool TPPACore::ElseIfGoesOn() {
  // A handler run here may call Stop; the pump drops its error and the check below sees Stopped.
  platform::ProcessMessages();
  return (PP.Stopped | PP.BreakFlag | PP.ContinueFlag | PP.ExitFlag) == 0;
}

void TPPACore::CheckOwnerResult(std::int32_t Err_CD, const std::string& Subject) {
  if (Err_CD == 0) return;
  // An empty ErrorProc slot is never called: the failure still becomes an error, naming the subject.
  if (!PP.ErrorProc) throw TPPAError(PPAFormat(ppa_messages::kOwnerError, Subject));
  std::string Message;
  PP.ErrorProc(Err_CD, Message);
  throw TPPAError(Message);
}


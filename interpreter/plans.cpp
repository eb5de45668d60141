// Plans: the recording action, which turns a reading into a plan, and the plan runner, which replays
// it; and the doors through which cached texts run, from their plan when it holds.
//
// The recording action sits where the run action computes: an operand becomes a node with the value
// it found, an operator a node over its operands, a statement its form and the texts it cut out.
// Where the reading would raise an error, or an expression could call something that may change
// the tables before the reading is done with them, recording gives up (TNoPlan) and the text is
// read whenever it runs under these tables.
#include "interpreter/plans.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "interpreter/builtins.h"
#include "interpreter/core.h"
#include "interpreter/numbers.h"
#include "interpreter/reader.h"
#include "platform/platform.h"

using namespace ppa_reader;  // NOLINT: this file records and replays the reader

namespace {

// Recording gives up: the text is read whenever it runs under these tables.
struct TNoPlan {};

// A text that changes the tables on every pass would be planned on every pass; after this many plans
// for one use of a text, it is read instead.
constexpr std::uint8_t kMaxAttempts = 8;

enum class TOp : std::uint8_t {
  // Integer results.
  IntLiteral, IntValue, IntCall, IntNot, IntNegate, IntAdd, IntSubtract, IntOr, IntXor, IntMultiply,
  IntDivide, IntRemainder, IntAnd, IntShiftLeft, IntShiftRight, IntRelation, IntOfReal, IntOfStr,
  // Real results.
  RealLiteral, RealValue, RealCall, RealNegate, RealAdd, RealSubtract, RealMultiply, RealDivide,
  RealRelation, RealOfInt, RealOfStr,
  // String results.
  StrLiteral, StrValue, StrCall, StrConcat, StrRelation,
  // Steps only: the six comparisons of each numeric type, one operation each.
  IntEqual, IntNotEqual, IntLess, IntLessEqual, IntGreater, IntGreaterEqual,
  RealEqual, RealNotEqual, RealLess, RealLessEqual, RealGreater, RealGreaterEqual,
};

// The step of a comparison, by its node (IntRelation or RealRelation) and its relation.
TOp ComparisonStep(TOp Relation, TRelation R) {
  const bool Int = Relation == TOp::IntRelation;
  switch (R) {
    case TRelation::Equal: return Int ? TOp::IntEqual : TOp::RealEqual;
    case TRelation::NotEqual: return Int ? TOp::IntNotEqual : TOp::RealNotEqual;
    case TRelation::Less: return Int ? TOp::IntLess : TOp::RealLess;
    case TRelation::LessEqual: return Int ? TOp::IntLessEqual : TOp::RealLessEqual;
    case TRelation::Greater: return Int ? TOp::IntGreater : TOp::RealGreater;
    case TRelation::GreaterEqual: return Int ? TOp::IntGreaterEqual : TOp::RealGreaterEqual;
    case TRelation::None: break;
  }
  throw TNoPlan{};
}

// The node of an integer operator of the reader.
TOp IntOp(TOperator Op) {
  switch (Op) {
    case TOperator::Add: return TOp::IntAdd;
    case TOperator::Subtract: return TOp::IntSubtract;
    case TOperator::Or: return TOp::IntOr;
    case TOperator::Xor: return TOp::IntXor;
    case TOperator::Multiply: return TOp::IntMultiply;
    case TOperator::Divide: return TOp::IntDivide;
    case TOperator::Remainder: return TOp::IntRemainder;
    case TOperator::And: return TOp::IntAnd;
    case TOperator::ShiftLeft: return TOp::IntShiftLeft;
    case TOperator::ShiftRight: return TOp::IntShiftRight;
    case TOperator::RealDivide: break;
  }
  throw TNoPlan{};
}

TOp RealOp(TOperator Op) {
  switch (Op) {
    case TOperator::Add: return TOp::RealAdd;
    case TOperator::Subtract: return TOp::RealSubtract;
    case TOperator::Multiply: return TOp::RealMultiply;
    case TOperator::RealDivide: return TOp::RealDivide;
    default: throw TNoPlan{};
  }
}

// A pointer a plan keeps to what stood when it was made: a record of the tables (a variable), a
// field of one (its value), or a part of the plan itself (a literal's value, a step's result).
// It is followed only while its plan holds (TPPAPlan::Holds), and that keeps it valid: a record is
// freed only with its table entry, removing an entry moves the tables' stamp, and a plan whose
// stamp is not the tables' is never run; a plan's own parts stay where they are once it is made.
// Untyped, it points at an std::int64_t or a double, which As names.
template <typename T>
class TKept {
 public:
  TKept() = default;
  explicit TKept(T* Target) : Target_(Target) {}
  T* operator->() const { return Target_; }
  T* Get() const { return Target_; }
  explicit operator bool() const { return Target_ != nullptr; }
  template <typename U>
  U& As() const {
    return *static_cast<U*>(Target_);
  }

 private:
  T* Target_ = nullptr;
};

struct TExprPlan;

// An argument of a planned call: its text, and the number of its first token in the call's text.
// When its plan (made with the call's) is one literal or variable, Leaf is where its value stands,
// read without running the plan while the tables stand as they stood when the call was planned:
// then no plan was replaced since (stamps only grow) and the record the leaf is in still stands.
struct TArgumentPlan {
  TPPAText* Text;
  std::uint32_t Origin;
  const TExprPlan* Plan;
  TKept<const void> Leaf;  // an std::int64_t, a double or an std::string, by the parameter's type
};

// A call of a built-in or owner routine, resolved once.
struct TCallPlan {
  TPPARoutine Routine;  // the routine as found; its Params receive the arguments of each call
  std::string Upper;    // the name the owner is told
  std::vector<TArgumentPlan> Arguments;
  std::uint32_t NameToken = 0;                 // where a failure of the routine itself is placed
  std::uint64_t Stamp = 0;                     // of the tables it was planned under
  ppa_builtins::TProcHandler Proc = nullptr;
  ppa_builtins::TIntHandler IntFunc = nullptr;
  ppa_builtins::TRealHandler RealFunc = nullptr;
  ppa_builtins::TStrHandler StrFunc = nullptr;
  bool IsFunction = false;
  std::uint16_t Level = 0;  // in an expression: the guards standing around the call, its own included
  bool Busy = false;        // its Params hold a call in progress
};

struct TNode {
  TOp Op;
  TRelation Relation = TRelation::None;
  TOperator Operator = TOperator::Add;  // an arithmetic node's, as the reader took it
  std::int32_t A = -1;  // operands, as indices into the plan's nodes
  std::int32_t B = -1;
  std::int64_t Int = 0;
  double Real = 0.0;
  std::string Str;
  TKept<const TPPAValue> Value;
  TCallPlan* Call = nullptr;  // one of the plan's Calls
  std::uint32_t Token = 0;  // an operator's, where its error is placed (div and mod by 0, a string too long)
  // Where an operand that is a literal or a variable of the node's own type keeps its value, so
  // that it is read without evaluating the operand's node; nullptr for other operands.
  TKept<const void> ALeaf;
  TKept<const void> BLeaf;
};

// Where a literal or a variable of that Type keeps its value (an std::int64_t, a double or an
// std::string, by the type), so that it is read without running its node; nullptr for any other
// node.
const void* LeafOf(const TNode& Node, TPPAValueType Type) {
  const auto If = [Type](TPPAValueType Own, const void* Where) { return Own == Type ? Where : nullptr; };
  switch (Node.Op) {
    case TOp::IntLiteral: return If(pvInteger, &Node.Int);
    case TOp::IntValue: return If(pvInteger, &Node.Value->IntValue);
    case TOp::RealLiteral: return If(pvReal, &Node.Real);
    case TOp::RealValue: return If(pvReal, &Node.Value->RealValue);
    case TOp::StrLiteral: return If(pvString, &Node.Str);
    case TOp::StrValue: return If(pvString, &Node.Value->StrValue);
    default: return nullptr;
  }
}

// One operation of an expression's numeric steps: it reads its operands where they stand (a
// literal, a variable, or the result of an earlier step) and writes its result in place.
struct TStep {
  TOp Op;
  TRelation Relation;
  TKept<const void> A;  // an std::int64_t or a double, by the operation
  TKept<const void> B;
  TKept<void> Out;
  TKept<const TNode> Node;  // for calls, conversions of strings, and the place of an error
};

struct TExprPlan : TPPAPlan {
  std::vector<TNode> Nodes;
  std::vector<std::unique_ptr<TCallPlan>> Calls;
  std::int32_t Root = -1;
  // The numeric operations in the order they run, for a plan that calls no owner (nothing can run
  // the plan again while it runs, so its results have one place each); empty for others.
  std::vector<TStep> Steps;
  std::vector<std::int64_t> IntResults;
  std::vector<double> RealResults;
  TKept<const void> RootValue;  // where the value of the whole expression stands after the steps
  int Height = 0;        // the deepest nesting of guards the reading would reach inside the text
  bool Effects = false;  // it calls the owner, directly or in an argument
  // Whether it may run at that depth: beyond, the reader must run the text and raise the nesting
  // error where it always did.
  bool FitsAt(int Depth) const { return Depth + Height <= TPoorPascal::kMaxNesting; }
};

// Texts of a statement's plan come with the number of their first token in the statement, to place
// an error inside them.
struct TCaseLabel {
  TPPAText* Low;
  TPPAText* High;  // nullptr for a single value
  std::uint32_t LowOrigin;
  std::uint32_t HighOrigin;
  bool Range;
  // Both bounds are integer literals, whose values are known (as long as evaluating them could not
  // reach the nesting limit).
  bool Constant;
  std::int64_t LowValue;
  std::int64_t HighValue;
};

struct TCaseArm {
  std::vector<TCaseLabel> Labels;
  TPPAText* Branch;
  std::uint32_t BranchOrigin;
};

// An ELSE IF of a ladder: its condition (with its plan when it calls no owner) and its branch.
struct TIfArm {
  TPPAText* Condition;
  const TExprPlan* First;
  TPPAText* Body;
  std::uint32_t ConditionOrigin;
  std::uint32_t BodyOrigin;
};

struct TStatementPlan : TPPAPlan {
  enum TForm : std::uint8_t { Call, Assignment, Block, Break, Continue, Exit, If, For, While, Repeat, Case };
  TForm Form = Call;
  std::unique_ptr<TCallPlan> Routine;
  std::string Name;               // the assigned or counted variable
  TKept<TPPAValue> Variable;  // the assigned one
  TPPAText* Expression = nullptr;
  TPPAText* Condition = nullptr;  // also the FOR limit and the CASE selector
  TPPAText* Body = nullptr;       // also the THEN part
  TPPAText* Else = nullptr;
  TPPAText* Start = nullptr;
  std::uint32_t ExpressionOrigin = 0;
  std::uint32_t ConditionOrigin = 0;
  std::uint32_t BodyOrigin = 0;
  std::uint32_t ElseOrigin = 0;
  std::uint32_t StartOrigin = 0;
  bool IntAssignment = false;  // an integer variable, no host object, given First's value
  bool Upward = true;
  std::vector<TCaseArm> Arms;
  std::vector<TIfArm> ElseIfs;  // an IF's ladder, after its own condition and THEN part
  // The plan of the expression or condition the statement evaluates first (of the assigned
  // variable's type, or integer for a condition), when it calls no owner: made with the statement's
  // plan, it holds whenever that does. (Stamps only grow, so a statement plan that holds means no
  // other stamp has come since, and no plan was replaced.)
  const TExprPlan* First = nullptr;
  std::string Scratch;  // a string assignment's value while it is made
};

// Counts a run of a plan that may reach the owner, so that the plan is not replaced while it runs
// (the owner may change the tables and run the same text again).
class TRunning {
 public:
  explicit TRunning(const TPPAPlan& Plan) : Plan_(Plan) { ++Plan_.Running; }
  ~TRunning() { --Plan_.Running; }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

 private:
  const TPPAPlan& Plan_;
};

// The plan of each kind of use has its own type: TStatementPlan for a statement, TExprPlan for an
// expression. Slots are filled and read only through these, which keep to that.
template <typename TPlan>
constexpr bool IsPlanOf(TPPAPlanKind Kind) {
  static_assert(std::is_same_v<TPlan, TStatementPlan> || std::is_same_v<TPlan, TExprPlan>);
  return (Kind == pkStatement) == std::is_same_v<TPlan, TStatementPlan>;
}

// The plan Text keeps for that use when it holds under the tables of that stamp, else nullptr.
template <typename TPlan>
[[gnu::always_inline]] inline TPlan* HoldingPlan(const TPPAText& Text, TPPAPlanKind Kind, std::uint64_t Stamp) {
  TPPAPlan* Plan = Text.Plans[Kind].get();
  return Plan != nullptr && IsPlanOf<TPlan>(Kind) && Plan->Holds(Stamp) ? static_cast<TPlan*>(Plan) : nullptr;
}

// The plan of that use of Text under the tables as they stand, made by Make(Plan, Parser) when
// missing or stale; nullptr when the text has none.
template <typename TPlan, typename MakeFn>
TPlan* PlanFor(TPPACore& C, TPPAText& Text, TPPAPlanKind Kind, MakeFn Make) {
  if (!IsPlanOf<TPlan>(Kind)) return nullptr;
  std::unique_ptr<TPPAPlan>& Slot = Text.Plans[Kind];
  const std::uint64_t Stamp = C.TablesStamp();
  if (Slot && Slot->MadeUnder(Stamp)) return HoldingPlan<TPlan>(Text, Kind, Stamp);
  const std::uint8_t Attempts = Slot ? Slot->Attempts : 0;
  if (Attempts >= kMaxAttempts || (Slot && Slot->Running != 0)) return nullptr;
  auto Plan = std::make_unique<TPlan>();
  Plan->Stamp = Stamp;
  Plan->Attempts = static_cast<std::uint8_t>(Attempts + 1);
  // A reading that fails leaves no trace of where: it is read again, and fails there, when it runs.
  const std::int64_t ErrorToken = C.ErrorToken;
  const int Deepest = C.DeepestReached;
  try {
    TPPAParser Parser(C.Tokens, Text);
    Make(*Plan, Parser);
    // A rough size, so that plans count against the cache's bound like the texts they belong to.
    Plan->Ready = C.Tokens.Charge(sizeof(TPlan) + Text.Tokens.size() * sizeof(TNode));
  } catch (const TNoPlan&) {
  } catch (const TPPAError&) {
  }
  C.ErrorToken = ErrorToken;
  C.DeepestReached = Deepest;
  if (!Plan->Ready) {
    // Keep only what tells that this use has no plan under these tables.
    auto Empty = std::make_unique<TPlan>();
    Empty->Stamp = Plan->Stamp;
    Empty->Attempts = Plan->Attempts;
    Plan = std::move(Empty);
  }
  Slot = std::move(Plan);
  return HoldingPlan<TPlan>(Text, Kind, Stamp);
}

const TExprPlan* ExpressionPlan(TPPACore& C, TPPAText& Text, TPPAPlanKind Kind);

// ---- Recording ----

// The recording action: Int, Real and Str are the indices of the nodes that compute them.
class TRecordAction {
 public:
  using Int = std::int32_t;
  using Real = std::int32_t;
  using Str = std::int32_t;
  using TValueEntry = TPPATable<TPPAValue>::Entry;
  struct TNoHold {};

  TRecordAction(TPPACore& Core, TExprPlan* Expression, TStatementPlan* Statement)
      : C(Core), Expr(Expression), Stmt(Statement), StartDepth(Core.Depth) {}

  void TextEnds(const TPPAParser&) {}
  Int IntLiteral(const TPPAParser&, std::int64_t V) {
    const Int I = Add(TOp::IntLiteral);
    Node(I).Int = V;
    return I;
  }
  Real RealLiteral(const TPPAParser&, double V) {
    const Real I = Add(TOp::RealLiteral);
    Node(I).Real = V;
    return I;
  }
  Str StrLiteral(const TPPAParser&, std::string V) {
    const Str I = Add(TOp::StrLiteral);
    Node(I).Str = std::move(V);
    return I;
  }
  Int IntValue(const TPPAParser&, const TValueEntry& E) { return Value(TOp::IntValue, E); }
  Real RealValue(const TPPAParser&, const TValueEntry& E) { return Value(TOp::RealValue, E); }
  Str StrValue(const TPPAParser&, const TValueEntry& E) { return Value(TOp::StrValue, E); }
  Int IntBinary(const TPPAParser& P, std::int64_t OperatorAt, TOperator Op, Int L, Int R) {
    const Int I = Add(IntOp(Op), L, R);
    Node(I).Operator = Op;
    Node(I).Token = P.TokenNumberAt(OperatorAt);
    return I;
  }
  Real RealBinary(TOperator Op, Real L, Real R) {
    const Real I = Add(RealOp(Op), L, R);
    Node(I).Operator = Op;
    return I;
  }
  Int IntNot(Int V) { return Add(TOp::IntNot, V); }
  Int IntNegate(Int V) { return Add(TOp::IntNegate, V); }
  Real RealNegate(Real V) { return Add(TOp::RealNegate, V); }
  Int IntCompare(TRelation Op, Int L, Int R) { return Relation(TOp::IntRelation, Op, L, R); }
  Real RealCompare(TRelation Op, Real L, Real R) { return Relation(TOp::RealRelation, Op, L, R); }
  void StrCompare(TRelation Op, Str& Left, Str&& Right) { Left = Relation(TOp::StrRelation, Op, Left, Right); }
  void StrJoin(const TPPAParser& P, std::int64_t OperatorAt, Str& Left, Str&& Right) {
    Left = Add(TOp::StrConcat, Left, Right);
    Node(Left).Token = P.TokenNumberAt(OperatorAt);
  }
  TNoHold Hold(Str) { return {}; }
  Int IntOfReal(Real V) { return Add(TOp::IntOfReal, V); }
  Int IntOfStr(Str V) { return Add(TOp::IntOfStr, V); }
  Real RealOfInt(Int V) { return Add(TOp::RealOfInt, V); }
  // A string part that fails counts as 0.0 and the reader skips to its closing parenthesis; planned
  // only where that is also where a successful reading stops.
  Real RealOfStr(Str V, bool EndsAtClose) {
    if (!EndsAtClose) throw TNoPlan{};
    return Add(TOp::RealOfStr, V);
  }
  Real DroppedStringPart(const TPPAParser&) { throw TNoPlan{}; }

  struct TCall {
    std::unique_ptr<TCallPlan> Plan;
    const TPPARoutine* Routine = nullptr;
    bool InExpression = false;
    bool Effects = false;  // it calls the owner, or one of its arguments does
  };
  template <TCallKind K>
  TCall BeginCall(const TPPAParser& P, const TPPARoutine* Found, const std::string& Upper, std::int64_t NameAt,
                  bool AsStatement);
  void Argument(TCall& Call, std::size_t I, TPPAValueType Type, const TPPACut& Text);
  template <TCallKind K>
  Int EndCall(TCall& Call, const TPPAParser& P);

  // A statement is planned when it is one form; a second form after the first is read.
  void Form() {
    if (Stmt == nullptr || ++Forms > 1) throw TNoPlan{};
  }
  void Assign(const std::string& Name, TPPAValue& V, const TPPACut& Expression) {
    Stmt->Form = TStatementPlan::Assignment;
    Stmt->Name = Name;
    Stmt->Variable = TKept<TPPAValue>(&V);
    Stmt->Expression = Cached(Expression, Stmt->ExpressionOrigin);
    if (V.HostObject == 0) Stmt->First = PurePlan(*Stmt->Expression, ExpressionKind(V.ValueType));
    Stmt->IntAssignment = Stmt->First != nullptr && V.ValueType == pvInteger;
  }
  void LeftOver(const TPPAParser&, TLeftOver) {}
  void Block(const TPPACut& Body) {
    Stmt->Form = TStatementPlan::Block;
    Stmt->Body = Cached(Body, Stmt->BodyOrigin);
  }
  bool Jump(std::uint8_t TPoorPascal::*Flag) {
    Stmt->Form = Flag == &TPoorPascal::BreakFlag      ? TStatementPlan::Break
                 : Flag == &TPoorPascal::ContinueFlag ? TStatementPlan::Continue
                                                      : TStatementPlan::Exit;
    return false;
  }
  // The IF's own condition and branch, then each ELSE IF's, all of the ladder.
  bool IfArm(const TPPACut& Condition, const TPPACut& Then) {
    if (Stmt->Form != TStatementPlan::If) {
      Stmt->Form = TStatementPlan::If;
      Stmt->Condition = Cached(Condition, Stmt->ConditionOrigin);
      Stmt->First = PurePlan(*Stmt->Condition, pkInt);
      Stmt->Body = Cached(Then, Stmt->BodyOrigin);
      return false;
    }
    TIfArm Arm{};
    Arm.Condition = Cached(Condition, Arm.ConditionOrigin);
    Arm.First = PurePlan(*Arm.Condition, pkInt);
    Arm.Body = Cached(Then, Arm.BodyOrigin);
    Stmt->ElseIfs.push_back(Arm);
    return false;
  }
  bool ElseIf(const TPPAParser&) { return true; }
  void ElseIfAlone(const TPPACut&) { throw TNoPlan{}; }  // read whenever it runs
  void Else(const TPPACut& Else) { Stmt->Else = Cached(Else, Stmt->ElseOrigin); }
  std::int64_t ForStart(const std::string& Name, const TPPACut& Start) {
    Stmt->Form = TStatementPlan::For;
    Stmt->Name = Name;
    Stmt->Start = Cached(Start, Stmt->StartOrigin);
    return 0;
  }
  std::int64_t ForLimit(const TPPACut& Limit) {
    Stmt->Condition = Cached(Limit, Stmt->ConditionOrigin);
    return 0;
  }
  void ForLoop(const std::string&, std::int64_t, std::int64_t, bool Upward, const TPPACut& Body) {
    Stmt->Upward = Upward;
    Stmt->Body = Cached(Body, Stmt->BodyOrigin);
  }
  void While(const TPPACut& Condition, const TPPACut& Body) {
    Stmt->Form = TStatementPlan::While;
    Stmt->Condition = Cached(Condition, Stmt->ConditionOrigin);
    Stmt->Body = Cached(Body, Stmt->BodyOrigin);
  }
  void Repeat(const TPPACut& Body, const TPPACut& Condition) {
    Stmt->Form = TStatementPlan::Repeat;
    Stmt->Body = Cached(Body, Stmt->BodyOrigin);
    Stmt->Condition = Cached(Condition, Stmt->ConditionOrigin);
  }
  struct TCaseState {};
  TCaseState CaseSelector(const TPPACut& Selector) {
    Stmt->Form = TStatementPlan::Case;
    Stmt->Condition = Cached(Selector, Stmt->ConditionOrigin);
    return {};
  }
  void CaseArm(TCaseState&, const TPPACut& Labels, const TPPACut& Branch);
  void CaseElse(TCaseState&, const TPPACut& Else) { Stmt->Else = Cached(Else, Stmt->ElseOrigin); }

 private:
  // Nodes are added in the order they run. Once the owner may have changed the tables, nothing that
  // the reading would look up in them may follow.
  std::int32_t Add(TOp Op, std::int32_t A = -1, std::int32_t B = -1) {
    if (Expr == nullptr) throw TNoPlan{};
    if (Expr->Effects && LooksUp(Op)) throw TNoPlan{};
    TNode N{};
    N.Op = Op;
    N.A = A;
    N.B = B;
    Expr->Nodes.push_back(std::move(N));
    return static_cast<std::int32_t>(Expr->Nodes.size() - 1);
  }
  TNode& Node(std::int32_t I) { return Expr->Nodes[static_cast<std::size_t>(I)]; }
  std::int32_t Relation(TOp Op, TRelation R, std::int32_t A, std::int32_t B) {
    const std::int32_t I = Add(Op, A, B);
    Node(I).Relation = R;
    return I;
  }
  std::int32_t Value(TOp Op, const TValueEntry& E) {
    if (E.Data->HostObject == 1) throw TNoPlan{};  // read through the owner, who may change the tables
    const std::int32_t I = Add(Op);
    Node(I).Value = TKept<const TPPAValue>(E.Data.get());
    return I;
  }
  static bool LooksUp(TOp Op) {
    switch (Op) {
      case TOp::IntValue: case TOp::IntCall: case TOp::RealValue: case TOp::RealCall: case TOp::StrValue:
      case TOp::StrCall:
        return true;
      default:
        return false;
    }
  }
  // The cut's cached text; a cut the cache could not take has no plan.
  static TPPAText* Cached(const TPPACut& Cut, std::uint32_t& Origin) {
    if (Cut.Cached() == nullptr) throw TNoPlan{};
    Origin = static_cast<std::uint32_t>(Cut.Origin());
    return Cut.Cached();
  }
  // The text's plan of that kind when it calls no owner, else nullptr.
  const TExprPlan* PurePlan(TPPAText& Text, TPPAPlanKind Kind) {
    const TExprPlan* Plan = ExpressionPlan(C, Text, Kind);
    return Plan != nullptr && !Plan->Effects ? Plan : nullptr;
  }

  TPPACore& C;
  TExprPlan* Expr;
  TStatementPlan* Stmt;
  int StartDepth;
  int Forms = 0;
};

using TRecordReader = TPPAReader<TRecordAction>;

template <TCallKind K>
TRecordAction::TCall TRecordAction::BeginCall(const TPPAParser& P, const TPPARoutine* Found, const std::string& Upper,
                                              std::int64_t NameAt, bool AsStatement) {
  if (Found == nullptr) throw TNoPlan{};
  TCall Call;
  Call.InExpression = !AsStatement;
  if (Call.InExpression && Expr == nullptr) throw TNoPlan{};
  Call.Plan = std::make_unique<TCallPlan>();
  TCallPlan& Plan = *Call.Plan;
  Plan.Routine = *Found;
  Plan.Upper = Upper;
  Plan.NameToken = P.TokenNumberAt(NameAt);
  Plan.Stamp = C.TablesStamp();
  Plan.IsFunction = K != TCallKind::Procedure;
  Plan.Level = static_cast<std::uint16_t>(C.Depth - StartDepth);
  if (Found->Permanent == 1) {
    const ppa_builtins::TBuiltin* B = ppa_builtins::Find(Found->Index);
    if (B == nullptr || (Call.InExpression && !B->Pure)) throw TNoPlan{};
    if constexpr (K == TCallKind::Procedure) {
      Plan.Proc = B->As<ppa_builtins::TProcHandler>();
    } else if constexpr (K == TCallKind::Integer) {
      Plan.IntFunc = B->As<ppa_builtins::TIntHandler>();
    } else if constexpr (K == TCallKind::Real) {
      Plan.RealFunc = B->As<ppa_builtins::TRealHandler>();
    } else {
      Plan.StrFunc = B->As<ppa_builtins::TStrHandler>();
    }
    if (!Plan.Proc && !Plan.IntFunc && !Plan.RealFunc && !Plan.StrFunc) throw TNoPlan{};
  } else {
    Call.Effects = true;
  }
  Call.Routine = &Plan.Routine;
  return Call;
}

// Each argument's text is kept; in an expression it must have a plan of its own, run as its door
// would run it.
void TRecordAction::Argument(TCall& Call, std::size_t, TPPAValueType Type, const TPPACut& Text) {
  TArgumentPlan Argument{};
  Argument.Text = Cached(Text, Argument.Origin);
  Argument.Plan = ExpressionPlan(C, *Argument.Text, ExpressionKind(Type));
  if (Call.InExpression) {
    if (Argument.Plan == nullptr) throw TNoPlan{};
    if (Argument.Plan->Effects) Call.Effects = true;
  }
  if (Argument.Plan != nullptr && Argument.Plan->Nodes.size() == 1) {
    Argument.Leaf = TKept<const void>(LeafOf(Argument.Plan->Nodes.front(), Type));
  }
  Call.Plan->Arguments.push_back(Argument);
}

template <TCallKind K>
TRecordAction::Int TRecordAction::EndCall(TCall& Call, const TPPAParser&) {
  if (!Call.InExpression) {
    Stmt->Form = TStatementPlan::Call;
    Stmt->Routine = std::move(Call.Plan);
    return 0;
  }
  const TOp Op = K == TCallKind::Integer ? TOp::IntCall : K == TCallKind::Real ? TOp::RealCall : TOp::StrCall;
  const std::int32_t I = Add(Op);
  Node(I).Call = Call.Plan.get();
  Expr->Calls.push_back(std::move(Call.Plan));
  if (Call.Effects) Expr->Effects = true;
  return I;
}

// Every arm's labels, each a single value or a range.
void TRecordAction::CaseArm(TCaseState&, const TPPACut& Labels, const TPPACut& Branch) {
  TCaseArm Arm{};
  std::uint32_t LabelsOrigin = 0;
  Cached(Labels, LabelsOrigin);
  Arm.Branch = Cached(Branch, Arm.BranchOrigin);
  ForEachLabel(C, Labels, [&](const TPPACut& Low, const TPPACut* High) {
    TCaseLabel Label{};
    Label.Range = High != nullptr;
    Label.Low = Cached(Low, Label.LowOrigin);
    Label.LowOrigin += LabelsOrigin;
    if (Label.Range) {
      Label.High = Cached(*High, Label.HighOrigin);
      Label.HighOrigin += LabelsOrigin;
    }
    const auto Literal = [&](TPPAText* Bound, std::int64_t& Value) {
      const TExprPlan* BoundPlan = ExpressionPlan(C, *Bound, pkInt);
      if (BoundPlan == nullptr) return false;
      const TNode& Root = BoundPlan->Nodes[static_cast<std::size_t>(BoundPlan->Root)];
      if (Root.Op != TOp::IntLiteral) return false;
      Value = Root.Int;
      return true;
    };
    Label.Constant = Literal(Label.Low, Label.LowValue) && (!Label.Range || Literal(Label.High, Label.HighValue));
    Arm.Labels.push_back(Label);
    return false;
  });
  Stmt->Arms.push_back(std::move(Arm));
}

// Whether Op computes from integer operands (true) or real ones (false); nullopt otherwise.
std::optional<bool> OperandFamily(TOp Op) {
  switch (Op) {
    case TOp::IntNot: case TOp::IntNegate: case TOp::IntAdd: case TOp::IntSubtract: case TOp::IntOr:
    case TOp::IntXor: case TOp::IntMultiply: case TOp::IntDivide: case TOp::IntRemainder: case TOp::IntAnd:
    case TOp::IntShiftLeft: case TOp::IntShiftRight: case TOp::IntRelation:
      return true;
    case TOp::RealNegate: case TOp::RealAdd: case TOp::RealSubtract: case TOp::RealMultiply:
    case TOp::RealDivide: case TOp::RealRelation:
      return false;
    default:
      return std::nullopt;
  }
}

// Once the nodes stand where they will stay.
void LinkLeaves(TExprPlan& Plan) {
  for (TNode& Node : Plan.Nodes) {
    const std::optional<bool> Integer = OperandFamily(Node.Op);
    if (!Integer) continue;
    const TPPAValueType Type = *Integer ? pvInteger : pvReal;
    if (Node.A >= 0) Node.ALeaf = TKept<const void>(LeafOf(Plan.Nodes[static_cast<std::size_t>(Node.A)], Type));
    if (Node.B >= 0) Node.BLeaf = TKept<const void>(LeafOf(Plan.Nodes[static_cast<std::size_t>(Node.B)], Type));
  }
}

bool IsStringNode(TOp Op) {
  switch (Op) {
    case TOp::StrLiteral: case TOp::StrValue: case TOp::StrCall: case TOp::StrConcat: case TOp::StrRelation:
      return true;
    default:
      return false;
  }
}

bool IsRealResult(TOp Op) {
  switch (Op) {
    case TOp::RealLiteral: case TOp::RealValue: case TOp::RealCall: case TOp::RealNegate: case TOp::RealAdd:
    case TOp::RealSubtract: case TOp::RealMultiply: case TOp::RealDivide: case TOp::RealRelation:
    case TOp::RealOfInt: case TOp::RealOfStr:
      return true;
    default:
      return false;
  }
}

// The numeric steps of a plan that calls no owner: the nodes already stand in the order they run
// (operands before their operation), so each numeric operation becomes a step over the places where
// its operands stand. String parts stay nodes, read when a conversion needs them.
void CompileSteps(TExprPlan& Plan) {
  if (Plan.Effects || Plan.Nodes.empty() || IsStringNode(Plan.Nodes[static_cast<std::size_t>(Plan.Root)].Op)) return;
  std::size_t Ints = 0, Reals = 0;
  for (const TNode& Node : Plan.Nodes) {
    if (IsStringNode(Node.Op) || LeafOf(Node, pvInteger) || LeafOf(Node, pvReal)) continue;
    ++(IsRealResult(Node.Op) ? Reals : Ints);
  }
  Plan.IntResults.assign(Ints, 0);
  Plan.RealResults.assign(Reals, 0.0);
  std::vector<const void*> Place(Plan.Nodes.size(), nullptr);
  Ints = Reals = 0;
  for (std::size_t I = 0; I < Plan.Nodes.size(); ++I) {
    const TNode& Node = Plan.Nodes[I];
    if (IsStringNode(Node.Op)) continue;
    if (const void* Leaf = LeafOf(Node, IsRealResult(Node.Op) ? pvReal : pvInteger)) {
      Place[I] = Leaf;
      continue;
    }
    void* Out = IsRealResult(Node.Op) ? static_cast<void*>(&Plan.RealResults[Reals++])
                                      : static_cast<void*>(&Plan.IntResults[Ints++]);
    const auto Operand = [&](std::int32_t K) { return K >= 0 ? Place[static_cast<std::size_t>(K)] : nullptr; };
    const TOp Op = Node.Op == TOp::IntRelation || Node.Op == TOp::RealRelation ? ComparisonStep(Node.Op, Node.Relation)
                                                                                : Node.Op;
    Plan.Steps.push_back(TStep{Op, Node.Relation, TKept<const void>(Operand(Node.A)), TKept<const void>(Operand(Node.B)),
                               TKept<void>(Out), TKept<const TNode>(&Node)});
    Place[I] = Out;
  }
  Plan.RootValue = TKept<const void>(Place[static_cast<std::size_t>(Plan.Root)]);
}

const TExprPlan* ExpressionPlan(TPPACore& C, TPPAText& Text, TPPAPlanKind Kind) {
  return PlanFor<TExprPlan>(C, Text, Kind, [&](TExprPlan& Plan, TPPAParser& P) {
    TRecordAction Act(C, &Plan, nullptr);
    TRecordReader R(C, Act, P);
    const int Start = C.DeepestReached = C.Depth;
    Plan.Root = Kind == pkInt ? R.IntText() : Kind == pkReal ? R.RealText() : R.StrText();
    Plan.Height = C.DeepestReached - Start;
    LinkLeaves(Plan);
    CompileSteps(Plan);
  });
}

TStatementPlan* StatementPlan(TPPACore& C, TPPAText& Statement) {
  return PlanFor<TStatementPlan>(C, Statement, pkStatement, [&](TStatementPlan& Plan, TPPAParser& P) {
    TRecordAction Act(C, nullptr, &Plan);
    TRecordReader(C, Act, P).Statement();
  });
}

// ---- Running plans ----

// Raises the depth for a planned call as the readers' guards would have raised it.
class TRaised {
 public:
  TRaised(int& Depth, int By) : Depth_(Depth), By_(By) { Depth_ += By_; }
  ~TRaised() { Depth_ -= By_; }
  TRaised(const TRaised&) = delete;
  TRaised& operator=(const TRaised&) = delete;

 private:
  int& Depth_;
  int By_;
};

// The argument records of one call: the plan's own, or a copy of them while those hold a call in
// progress. A call of the same text from inside its own arguments cannot happen; the copy keeps it
// safe anyway.
class TCallArguments {
 public:
  explicit TCallArguments(TCallPlan& C) : C_(C), Nested_(C.Busy) {
    if (Nested_) Copy_ = C.Routine.Params;
    C_.Busy = true;
  }
  ~TCallArguments() { C_.Busy = Nested_; }
  TCallArguments(const TCallArguments&) = delete;
  TCallArguments& operator=(const TCallArguments&) = delete;
  TPPAParams& Get() { return Nested_ ? Copy_ : C_.Routine.Params; }

 private:
  TCallPlan& C_;
  bool Nested_;
  TPPAParams Copy_;
};

// Runs plans. An expression plan looks nothing up once it may have reached the owner, so it holds
// throughout.
class TPlanRunner {
 public:
  explicit TPlanRunner(TPPACore& Core) : C(Core) {}

  std::int64_t Int(const TExprPlan& Plan, std::int32_t I);
  double Real(const TExprPlan& Plan, std::int32_t I);
  // A whole plan that calls no owner, by its steps.
  std::int64_t RunInt(const TExprPlan& Plan) {
    RunSteps(Plan);
    return Plan.RootValue.As<const std::int64_t>();
  }
  double RunReal(const TExprPlan& Plan) {
    RunSteps(Plan);
    return Plan.RootValue.As<const double>();
  }
  [[gnu::always_inline]] inline void RunSteps(const TExprPlan& Plan);
  [[gnu::noinline]] void RareStep(const TExprPlan& Plan, const TStep& S);
  std::string Str(const TExprPlan& Plan, std::int32_t I);
  void StrInto(const TExprPlan& Plan, std::int32_t I, std::string& Out);
  bool Statement(TStatementPlan& S);
  // Whether the statement's first expression runs from the plan it keeps, which holds whenever the
  // statement's does.
  bool FirstRuns(const TStatementPlan& S) const { return S.First != nullptr && S.First->FitsAt(C.Depth); }

 private:
  // Runs a text of the plan that begins at token Origin of the planned text, so that an error in it
  // is placed in the planned text.
  template <typename RunFn>
  auto At(std::uint32_t Origin, RunFn Run) {
    try {
      return Run();
    } catch (...) {
      C.ShiftError(Origin);
      throw;
    }
  }
  static TPPACut Cut(TPPAText& Text, std::uint32_t Origin) { return TPPACut(Text, Origin); }
  // An operand of Node: read where a literal or a variable keeps it, else computed.
  [[gnu::always_inline]] std::int64_t IntLeft(const TExprPlan& Plan, const TNode& Node) {
    return Node.ALeaf ? Node.ALeaf.As<const std::int64_t>() : Int(Plan, Node.A);
  }
  [[gnu::always_inline]] std::int64_t IntRight(const TExprPlan& Plan, const TNode& Node) {
    return Node.BLeaf ? Node.BLeaf.As<const std::int64_t>() : Int(Plan, Node.B);
  }
  [[gnu::always_inline]] double RealLeft(const TExprPlan& Plan, const TNode& Node) {
    return Node.ALeaf ? Node.ALeaf.As<const double>() : Real(Plan, Node.A);
  }
  [[gnu::always_inline]] double RealRight(const TExprPlan& Plan, const TNode& Node) {
    return Node.BLeaf ? Node.BLeaf.As<const double>() : Real(Plan, Node.B);
  }
  // An error of an operator (a zero divisor, a string too long) is placed at it.
  [[gnu::cold, gnu::noinline]] void PlaceAt(const TNode& Node) { C.PlaceError(Node.Token); }
  // One arm of an IF or of its ladder; true when its branch ran.
  bool IfArm(const TExprPlan* First, TPPAText& Condition, std::uint32_t ConditionOrigin, TPPAText& Body,
             std::uint32_t BodyOrigin) {
    const std::int64_t Value = At(ConditionOrigin, [&] {
      return First != nullptr && First->FitsAt(C.Depth) ? RunInt(*First) : C.EvalInt(Condition);
    });
    return TPPACore::IfArm(Value, [&] { At(BodyOrigin, [&] { C.ExecStatements(Body); }); });
  }
  [[gnu::noinline]] void ElseIfs(TStatementPlan& S);
  [[gnu::noinline]] void For(TStatementPlan& S);
  // The direct assignment of a real or string.
  [[gnu::noinline]] void AssignOther(TStatementPlan& S);
  [[gnu::noinline]] void Case(TStatementPlan& S);
  // A call in an expression, raising the depth as the reader's guards around it would.
  template <typename TResult, typename Handler>
  TResult Call(TCallPlan& Plan, Handler TCallPlan::*Run);
  template <typename TResult, typename Handler>
  TResult Called(TCallPlan& Plan, Handler TCallPlan::*Run);
  // The rarer operations, kept out of Int and Real so that those stay small: they recurse for every
  // operation of an expression.
  [[gnu::noinline]] std::int64_t IntCall(TCallPlan& Plan) { return Call<std::int64_t>(Plan, &TCallPlan::IntFunc); }
  [[gnu::noinline]] double RealCall(TCallPlan& Plan) { return Call<double>(Plan, &TCallPlan::RealFunc); }
  [[gnu::noinline]] std::int64_t IntOfStr(const TExprPlan& Plan, std::int32_t I) {
    return ppa_numbers::TextToInt(Str(Plan, I), -1);
  }
  [[gnu::noinline]] double RealOfStr(const TExprPlan& Plan, std::int32_t I);
  [[gnu::noinline]] void CallStatement(TCallPlan& Plan);
  void ReadArguments(TCallPlan& Plan, TPPAParams& Args, TPPACore::THeldString& Held);

  TPPACore& C;
};

// Fills the call's argument records, each by its parameter's type.
void TPlanRunner::ReadArguments(TCallPlan& Plan, TPPAParams& Args, TPPACore::THeldString& Held) {
  for (std::size_t i = 0; i < Plan.Arguments.size(); ++i) {
    const TArgumentPlan& Argument = Plan.Arguments[i];
    TPPAArgument& A = Args[i].Argument;
    const TPPAValueType Type = Plan.Routine.Params[i].Argument.ValueType;
    // A literal or a variable is read where it stands while the tables stand as they stood (an
    // earlier argument may have called the owner), unless its reading would reach the nesting
    // limit, which the door raises.
    if (!Argument.Leaf || Plan.Stamp != C.TablesStamp() || !Argument.Plan->FitsAt(C.Depth)) {
      C.ReadArgument(A, Type, Argument.Text, {}, Argument.Origin, Held);
      continue;
    }
    switch (Type) {
      case pvInteger: A.IntValue = Argument.Leaf.As<const std::int64_t>(); break;
      case pvReal: A.RealValue = Argument.Leaf.As<const double>(); break;
      case pvString:
        A.StrValue.assign(Argument.Leaf.As<const std::string>());
        try {
          C.KeepString(A, Held);
        } catch (...) {
          C.ShiftError(Argument.Origin);  // as ReadArgument places it
          throw;
        }
        break;
    }
  }
}

template <typename TResult, typename Handler>
TResult TPlanRunner::Call(TCallPlan& Plan, Handler TCallPlan::*Run) {
  const TRaised Raised(C.Depth, Plan.Level);
  return Called<TResult>(Plan, Run);
}

// The arguments read and the routine run, at the depth the reader's guards would stand.
template <typename TResult, typename Handler>
TResult TPlanRunner::Called(TCallPlan& Plan, Handler TCallPlan::*Run) {
  TCallArguments Args(Plan);
  TPPACore::THeldString Held(C, 0);
  ReadArguments(Plan, Args.Get(), Held);
  try {
    return C.Invoke<TResult>(Plan.Routine, Plan.*Run, Plan.Upper, Args.Get());
  } catch (...) {
    C.PlaceError(Plan.NameToken);
    throw;
  }
}

std::int64_t TPlanRunner::Int(const TExprPlan& Plan, std::int32_t I) {
  namespace N = ppa_numbers;
  const TNode& Node = Plan.Nodes[static_cast<std::size_t>(I)];
  // Left before right, as the reader evaluates them. Most operands are literals and variables, read
  // here without a call.
  switch (Node.Op) {
    case TOp::IntLiteral: return Node.Int;
    case TOp::IntValue: return Node.Value->IntValue;
    case TOp::IntCall: return IntCall(*Node.Call);
    case TOp::IntNot: return ~IntLeft(Plan, Node);
    case TOp::IntNegate: return N::Negate(IntLeft(Plan, Node));
    case TOp::IntAdd: case TOp::IntSubtract: case TOp::IntOr: case TOp::IntXor: case TOp::IntMultiply:
    case TOp::IntDivide: case TOp::IntRemainder: case TOp::IntAnd: case TOp::IntShiftLeft: case TOp::IntShiftRight: {
      const std::int64_t L = IntLeft(Plan, Node);
      const std::int64_t R = IntRight(Plan, Node);
      try {
        return IntOperation(Node.Operator, L, R);
      } catch (...) {
        PlaceAt(Node);
        throw;
      }
    }
    case TOp::IntRelation: {
      const std::int64_t L = IntLeft(Plan, Node);
      return Holds(Node.Relation, L, IntRight(Plan, Node)) ? -1 : 0;
    }
    case TOp::IntOfReal: return N::Truncate(Real(Plan, Node.A));
    case TOp::IntOfStr: return IntOfStr(Plan, Node.A);
    default: return 0;  // not an integer operation: never planned
  }
}

// The arithmetic of integers and reals runs here without a call; the rest (calls, conversions, an
// error) takes one, so that this loop keeps its values in registers.
inline void TPlanRunner::RunSteps(const TExprPlan& Plan) {
  namespace N = ppa_numbers;
  for (const TStep& S : Plan.Steps) {
    const auto IntA = [&S] { return S.A.As<const std::int64_t>(); };
    const auto IntB = [&S] { return S.B.As<const std::int64_t>(); };
    const auto RealA = [&S] { return S.A.As<const double>(); };
    const auto RealB = [&S] { return S.B.As<const double>(); };
    auto& IntOut = S.Out.As<std::int64_t>();
    auto& RealOut = S.Out.As<double>();
    switch (S.Op) {
      case TOp::IntNot: IntOut = ~IntA(); break;
      case TOp::IntNegate: IntOut = N::Negate(IntA()); break;
      case TOp::IntAdd: IntOut = IntOperation(TOperator::Add, IntA(), IntB()); break;
      case TOp::IntSubtract: IntOut = IntOperation(TOperator::Subtract, IntA(), IntB()); break;
      case TOp::IntOr: IntOut = IntOperation(TOperator::Or, IntA(), IntB()); break;
      case TOp::IntXor: IntOut = IntOperation(TOperator::Xor, IntA(), IntB()); break;
      case TOp::IntMultiply: IntOut = IntOperation(TOperator::Multiply, IntA(), IntB()); break;
      case TOp::IntDivide:
        try {
          IntOut = IntOperation(TOperator::Divide, IntA(), IntB());
        } catch (...) {
          PlaceAt(*S.Node.Get());  // a zero divisor
          throw;
        }
        break;
      case TOp::IntRemainder:
        try {
          IntOut = IntOperation(TOperator::Remainder, IntA(), IntB());
        } catch (...) {
          PlaceAt(*S.Node.Get());
          throw;
        }
        break;
      case TOp::IntAnd: IntOut = IntOperation(TOperator::And, IntA(), IntB()); break;
      case TOp::IntEqual: IntOut = IntA() == IntB() ? -1 : 0; break;
      case TOp::IntNotEqual: IntOut = IntA() != IntB() ? -1 : 0; break;
      case TOp::IntLess: IntOut = IntA() < IntB() ? -1 : 0; break;
      case TOp::IntLessEqual: IntOut = IntA() <= IntB() ? -1 : 0; break;
      case TOp::IntGreater: IntOut = IntA() > IntB() ? -1 : 0; break;
      case TOp::IntGreaterEqual: IntOut = IntA() >= IntB() ? -1 : 0; break;
      case TOp::RealNegate: RealOut = -RealA(); break;
      case TOp::RealAdd: RealOut = RealOperation(TOperator::Add, RealA(), RealB()); break;
      case TOp::RealSubtract: RealOut = RealOperation(TOperator::Subtract, RealA(), RealB()); break;
      case TOp::RealMultiply: RealOut = RealOperation(TOperator::Multiply, RealA(), RealB()); break;
      case TOp::RealDivide: RealOut = RealOperation(TOperator::RealDivide, RealA(), RealB()); break;
      case TOp::RealEqual: RealOut = RealA() == RealB() ? -1.0 : 0.0; break;
      case TOp::RealNotEqual: RealOut = RealA() != RealB() ? -1.0 : 0.0; break;
      case TOp::RealLess: RealOut = RealA() < RealB() ? -1.0 : 0.0; break;
      case TOp::RealLessEqual: RealOut = RealA() <= RealB() ? -1.0 : 0.0; break;
      case TOp::RealGreater: RealOut = RealA() > RealB() ? -1.0 : 0.0; break;
      case TOp::RealGreaterEqual: RealOut = RealA() >= RealB() ? -1.0 : 0.0; break;
      case TOp::RealOfInt: RealOut = static_cast<double>(IntA()); break;
      default: RareStep(Plan, S); break;
    }
  }
}

void TPlanRunner::RareStep(const TExprPlan& Plan, const TStep& S) {
  namespace N = ppa_numbers;
  auto& IntOut = S.Out.As<std::int64_t>();
  auto& RealOut = S.Out.As<double>();
  switch (S.Op) {
    case TOp::IntCall: IntOut = IntCall(*S.Node->Call); break;
    case TOp::IntShiftLeft:
    case TOp::IntShiftRight:
      IntOut = IntOperation(S.Node->Operator, S.A.As<const std::int64_t>(), S.B.As<const std::int64_t>());
      break;
    case TOp::IntOfReal: IntOut = N::Truncate(S.A.As<const double>()); break;
    case TOp::IntOfStr: IntOut = IntOfStr(Plan, S.Node->A); break;
    case TOp::RealCall: RealOut = RealCall(*S.Node->Call); break;
    case TOp::RealOfStr: RealOut = RealOfStr(Plan, S.Node->A); break;
    default: break;  // literals, values and strings are no steps
  }
}

double TPlanRunner::Real(const TExprPlan& Plan, std::int32_t I) {
  const TNode& Node = Plan.Nodes[static_cast<std::size_t>(I)];
  switch (Node.Op) {
    case TOp::RealLiteral: return Node.Real;
    case TOp::RealValue: return Node.Value->RealValue;
    case TOp::RealCall: return RealCall(*Node.Call);
    case TOp::RealNegate: return -RealLeft(Plan, Node);
    case TOp::RealAdd: case TOp::RealSubtract: case TOp::RealMultiply: case TOp::RealDivide: {
      const double L = RealLeft(Plan, Node);
      return RealOperation(Node.Operator, L, RealRight(Plan, Node));
    }
    case TOp::RealRelation: {
      const double L = RealLeft(Plan, Node);
      return Holds(Node.Relation, L, RealRight(Plan, Node)) ? -1.0 : 0.0;
    }
    case TOp::RealOfInt: return static_cast<double>(Int(Plan, Node.A));
    case TOp::RealOfStr: return RealOfStr(Plan, Node.A);
    default: return 0.0;
  }
}

// As the reader: a failing string part is 0.0, except a stop, the nesting limit and exhausted
// memory, which still end the run.
double TPlanRunner::RealOfStr(const TExprPlan& Plan, std::int32_t I) {
  try {
    return ppa_numbers::ParseReal(Str(Plan, I)).value_or(0.0);
  } catch (const TPPAError& E) {
    if (!DropsStringPartError(C.PP.Stopped, E)) throw;
    C.ForgetError();
    return 0.0;
  }
}

std::string TPlanRunner::Str(const TExprPlan& Plan, std::int32_t I) {
  std::string Out;
  StrInto(Plan, I, Out);
  return Out;
}

// Out is a buffer of the runner's own (an argument record, a statement's scratch), never a variable,
// so writing it while the expression runs changes nothing the expression reads; reusing its capacity
// spares an allocation for most strings.
void TPlanRunner::StrInto(const TExprPlan& Plan, std::int32_t I, std::string& Out) {
  const TNode& Node = Plan.Nodes[static_cast<std::size_t>(I)];
  switch (Node.Op) {
    case TOp::StrLiteral: Out.assign(Node.Str); return;
    case TOp::StrValue: Out.assign(Node.Value->StrValue); return;
    case TOp::StrCall: Out = Call<std::string>(*Node.Call, &TCallPlan::StrFunc); return;
    case TOp::StrConcat: {
      StrInto(Plan, Node.A, Out);
      // A literal or a variable on the right is appended where it stands, without a copy.
      const TNode& Right = Plan.Nodes[static_cast<std::size_t>(Node.B)];
      std::string Made;
      const std::string* Tail = &Made;
      if (Right.Op == TOp::StrLiteral) {
        Tail = &Right.Str;
      } else if (Right.Op == TOp::StrValue) {
        Tail = &Right.Value->StrValue;
      } else {
        const TPPACore::THeldString Held(C, Out.size());
        StrInto(Plan, Node.B, Made);
      }
      C.Join(Out, *Tail, [&] { PlaceAt(Node); });
      return;
    }
    case TOp::StrRelation: {
      const std::string L = Str(Plan, Node.A);
      std::string R;
      {
        const TPPACore::THeldString Held(C, L.size());
        R = Str(Plan, Node.B);
      }
      Out = Holds(Node.Relation, L, R) ? "-1" : "0";
      return;
    }
    default: Out.clear(); return;
  }
}

bool TPlanRunner::Statement(TStatementPlan& S) {
  using TForm = TStatementPlan::TForm;
  switch (S.Form) {
    case TForm::Call: CallStatement(*S.Routine); return true;
    case TForm::Assignment:
      At(S.ExpressionOrigin, [&] {
        // Assign, for a variable that is no host object and an expression that calls no owner.
        if (FirstRuns(S)) {
          if (S.Variable->ValueType == pvInteger) {
            S.Variable->IntValue = RunInt(*S.First);
          } else {
            AssignOther(S);
          }
        } else {
          C.Assign(S.Name, S.Variable.Get(), Cut(*S.Expression, 0));
        }
      });
      return true;
    case TForm::Block: At(S.BodyOrigin, [&] { C.ExecStatements(*S.Body); }); return true;
    case TForm::Break: C.PP.BreakFlag = 1; return false;
    case TForm::Continue: C.PP.ContinueFlag = 1; return false;
    case TForm::Exit: C.PP.ExitFlag = 1; return false;
    case TForm::If:
      if (IfArm(S.First, *S.Condition, S.ConditionOrigin, *S.Body, S.BodyOrigin)) return true;
      if (!S.ElseIfs.empty()) {
        ElseIfs(S);
      } else if (S.Else != nullptr) {
        At(S.ElseOrigin, [&] { C.ExecStatements(*S.Else); });
      }
      return true;
    case TForm::For: For(S); return true;
    case TForm::While: C.RunWhile(Cut(*S.Condition, S.ConditionOrigin), Cut(*S.Body, S.BodyOrigin)); return true;
    case TForm::Repeat: C.RunRepeat(Cut(*S.Body, S.BodyOrigin), Cut(*S.Condition, S.ConditionOrigin)); return true;
    case TForm::Case: Case(S); return true;
  }
  return true;
}

// The ladder of an IF whose own condition failed, then its last ELSE part. A condition's plan kept
// with the statement's is run only while that holds: what ran before (a condition that calls the
// owner, a message handler) may have changed the tables and replaced it.
void TPlanRunner::ElseIfs(TStatementPlan& S) {
  for (const TIfArm& Arm : S.ElseIfs) {
    if (!C.ElseIfGoesOn()) return;
    const TExprPlan* First = S.Holds(C.TablesStamp()) ? Arm.First : nullptr;
    if (IfArm(First, *Arm.Condition, Arm.ConditionOrigin, *Arm.Body, Arm.BodyOrigin)) return;
  }
  if (S.Else != nullptr) At(S.ElseOrigin, [&] { C.ExecStatements(*S.Else); });
}

// A string is made in the scratch and swapped in, so that the scratch keeps the old value's buffer
// for the next pass.
void TPlanRunner::AssignOther(TStatementPlan& S) {
  if (S.Variable->ValueType == pvReal) {
    S.Variable->RealValue = RunReal(*S.First);
    return;
  }
  StrInto(*S.First, S.First->Root, S.Scratch);
  S.Scratch.resize(std::min(S.Scratch.size(), S.Scratch.find('\0')));  // a stored string ends at its first NUL
  C.ValueChanges(S.Variable->StrValue.size(), S.Scratch.size());
  S.Variable->StrValue.swap(S.Scratch);
}

// The order of the reader's FOR: the variable checked, the start run, the limit evaluated.
void TPlanRunner::For(TStatementPlan& S) {
  C.ForVariable(S.Name);
  At(S.StartOrigin, [&] { C.ExecStatements(*S.Start); });
  const std::int64_t First = C.ForVariable(S.Name).IntValue;
  const std::int64_t Last = At(S.ConditionOrigin, [&] { return C.EvalInt(*S.Condition); });
  C.RunForLoop(S.Name, First, Last, S.Upward, Cut(*S.Body, S.BodyOrigin));
}

void TPlanRunner::Case(TStatementPlan& S) {
  TPPACore::TCaseRun Case{At(S.ConditionOrigin, [&] { return C.EvalInt(*S.Condition); })};
  for (const TCaseArm& Arm : S.Arms) {
    bool Matches = false;
    for (const TCaseLabel& Label : Arm.Labels) {
      if (Label.Constant && C.Depth < TPoorPascal::kMaxNesting) {
        Matches = TPPACore::LabelHolds(Case, Label.Range, [&](bool High) { return High ? Label.HighValue : Label.LowValue; });
      } else {
        Matches = TPPACore::LabelHolds(Case, Label.Range, [&](bool High) {
          return High ? At(Label.HighOrigin, [&] { return C.EvalInt(*Label.High); })
                      : At(Label.LowOrigin, [&] { return C.EvalInt(*Label.Low); });
        });
      }
      if (Matches) break;
    }
    TPPACore::CaseArm(Case, Matches, [&] { At(Arm.BranchOrigin, [&] { C.ExecStatements(*Arm.Branch); }); });
  }
  TPPACore::CaseElse(Case, [&] {
    if (S.Else != nullptr) At(S.ElseOrigin, [&] { C.ExecStatements(*S.Else); });
  });
}

// A call statement: the arguments read, the routine run, the result (of a function) dropped.
void TPlanRunner::CallStatement(TCallPlan& Plan) {
  const TPPACore::TNestingGuard Guard(C);
  if (!Plan.IsFunction) return Called<void>(Plan, &TCallPlan::Proc);
  switch (Plan.Routine.ResultType) {
    case pvInteger: (void)Called<std::int64_t>(Plan, &TCallPlan::IntFunc); return;
    case pvReal: (void)Called<double>(Plan, &TCallPlan::RealFunc); return;
    case pvString: (void)Called<std::string>(Plan, &TCallPlan::StrFunc); return;
  }
}

// The plan of that kind that holds now, made if need be; nullptr when it must be read.
const TExprPlan* HeldPlan(TPPACore& C, TPPAText& Text, TPPAPlanKind Kind) {
  if (const TExprPlan* Plan = HoldingPlan<TExprPlan>(Text, Kind, C.TablesStamp())) return Plan;
  return ExpressionPlan(C, Text, Kind);
}

// Runs the text's plan when one holds and may run at this depth; false when the text must be read.
template <typename TResult, typename RunFn>
bool TryPlan(TPPACore& C, TPPAText& Text, TPPAPlanKind Kind, TResult& Result, RunFn Run) {
  const TExprPlan* Plan = HeldPlan(C, Text, Kind);
  // Where the reader would reach the nesting limit inside the text, it reads the text and raises it.
  if (Plan == nullptr || !Plan->FitsAt(C.Depth)) return false;
  if (Plan->Effects) {
    const TRunning InProgress(*Plan);
    Result = Run(*Plan);
  } else {
    Result = Run(*Plan);
  }
  return true;
}

// Whether a plan that holds and calls no owner runs here: the common case, decided without a call.
const TExprPlan* QuickPlan(const TPPACore& C, const TPPAText& Text, TPPAPlanKind Kind) {
  const TExprPlan* Plan = HoldingPlan<TExprPlan>(Text, Kind, C.TablesStamp());
  return Plan != nullptr && !Plan->Effects && Plan->FitsAt(C.Depth) ? Plan : nullptr;
}

}  // namespace

// ---- The doors to plans ----

std::int64_t TPPACore::EvalInt(TPPAText& Text) {
  if (const TExprPlan* Plan = QuickPlan(*this, Text, pkInt)) return TPlanRunner(*this).RunInt(*Plan);
  std::int64_t Result = 0;
  if (TryPlan(*this, Text, pkInt, Result, [&](const TExprPlan& Plan) {
        return Plan.Effects ? TPlanRunner(*this).Int(Plan, Plan.Root) : TPlanRunner(*this).RunInt(Plan);
      }))
    return Result;
  return ReadInt(Text);
}

double TPPACore::EvalReal(TPPAText& Text) {
  double Result = 0.0;
  if (TryPlan(*this, Text, pkReal, Result, [&](const TExprPlan& Plan) {
        return Plan.Effects ? TPlanRunner(*this).Real(Plan, Plan.Root) : TPlanRunner(*this).RunReal(Plan);
      }))
    return Result;
  return ReadReal(Text);
}

std::string TPPACore::EvalStr(TPPAText& Text) {
  std::string Result;
  EvalStrInto(Text, Result);
  return Result;
}

void TPPACore::EvalStrInto(TPPAText& Text, std::string& Out) {
  if (const TExprPlan* Plan = QuickPlan(*this, Text, pkStr)) return TPlanRunner(*this).StrInto(*Plan, Plan->Root, Out);
  if (TryPlan(*this, Text, pkStr, Out, [&](const TExprPlan& Plan) { return TPlanRunner(*this).Str(Plan, Plan.Root); })) return;
  Out = ReadStr(Text);
}

namespace {

// A cached statement through its plan when one holds. The commonest statement, an integer variable
// given a value that calls no owner, runs nothing else meanwhile and is carried out right here.
[[gnu::always_inline]] inline bool RunStatement(TPPACore& C, TPPAText& Statement) {
  TStatementPlan* Held = HoldingPlan<TStatementPlan>(Statement, pkStatement, C.TablesStamp());
  if (Held == nullptr) return C.ExecUnplannedStatement(Statement);
  TStatementPlan& Plan = *Held;
  if (Plan.IntAssignment && Plan.First->FitsAt(C.Depth)) {
    try {
      Plan.Variable->IntValue = TPlanRunner(C).RunInt(*Plan.First);
    } catch (...) {
      C.ShiftError(Plan.ExpressionOrigin);
      throw;
    }
    return true;
  }
  const TRunning InProgress(Plan);
  return TPlanRunner(C).Statement(Plan);
}

}  // namespace

// The executor's loop over a cached text, here so that each statement's door is taken without a call.
void TPPACore::ExecStatements(TPPAText& Text) {
  const TNestingGuard Guard(*this);
  // A handler run here may call Stop; the pump drops its error and the checks below see Stopped.
  platform::ProcessMessages();
  const auto* Statements = CachedStatements(Text);
  if (Statements == nullptr) return ExecSplitStatements(Text.Text);
  for (std::size_t i = 0; i < Statements->size(); ++i) {
    if ((PP.Stopped | PP.BreakFlag | PP.ContinueFlag | PP.ExitFlag) != 0) return;
    try {
      if (!RunStatement(*this, *(*Statements)[i])) return;
    } catch (...) {
      ShiftError(Text.StatementStarts[i]);
      throw;
    }
  }
}

// The door's path where no plan holds yet, kept apart so that the door stays small.
bool TPPACore::ExecUnplannedStatement(TPPAText& Statement) {
  if (TStatementPlan* Plan = StatementPlan(*this, Statement)) {
    const TRunning InProgress(*Plan);
    return TPlanRunner(*this).Statement(*Plan);
  }
  TPPAParser P(Tokens, Statement);
  try {
    return ReadStatement(P);
  } catch (...) {
    PlaceError(P);
    throw;
  }
}

#include <string>
#include <vector>

#include "tests/interpreter/support.h"

namespace {

using namespace ppa_test;
namespace m = ppa_messages;

class Component : public PascalTest {};

TEST_F(Component, NewComponentHoldsConstantsAndBuiltins) {
  ASSERT_NE(PP.Values.Find("tRUE"), nullptr);
  EXPECT_EQ(PP.Values.Find("TRUE")->IntValue, -1);
  EXPECT_EQ(PP.Values.Find("false")->IntValue, 0);
  EXPECT_EQ(PP.Values.Find("nil")->ValueType, pvString);
  EXPECT_EQ(PP.Values.Find("nil")->StrValue, "");
  EXPECT_EQ(PP.Values.FindEntry("true")->Name, "True");  // stored as written
  EXPECT_EQ(PP.Values.Count(), 3u);
  EXPECT_EQ(PP.Procedures.Count(), 3u);
  EXPECT_EQ(PP.Functions.Count(), 24u);

  const TPPARoutine* Copy = PP.Functions.Find("copy");
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->Permanent, 1);
  EXPECT_EQ(Copy->Index, 0x1001);
  EXPECT_EQ(Copy->ResultType, pvString);
  ASSERT_EQ(Copy->Params.size(), 3u);
  EXPECT_EQ(Copy->Params[1].Name, "START");
  EXPECT_EQ(Copy->Params[2].Argument.ValueType, pvInteger);
  EXPECT_EQ(PP.Functions.Find("StrToFloat")->Index, 0x3003);
  EXPECT_EQ(PP.Functions.Find("Pos")->ResultType, pvInteger);
  EXPECT_EQ(PP.Procedures.Find("Sleep")->Index, 2);
}

TEST_F(Component, AddingValues) {
  PP.AddIntValue("Host", 0, 7, 1, 42);
  const TPPAValue* V = PP.Values.Find("HOST");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->Permanent, 1);
  EXPECT_EQ(V->HostObject, 1);
  EXPECT_EQ(V->Index, 42);
  EXPECT_EQ(V->IntValue, 7);

  PP.AddStrConst("S", std::string("ab\0cd", 5), 0);
  EXPECT_EQ(PP.Values.Find("s")->StrValue, "ab");  // a stored string ends at its NUL

  // A duplicate in any spelling is refused with the name as passed; the entry is unchanged.
  EXPECT_EQ(ErrorOf([&] { PP.AddIntConst("host", 0, 1); }), Msg(m::kDuplicateValue, "host"));
  EXPECT_EQ(ErrorOf([&] { PP.AddStrConst("TRUE", "x", 0); }), Msg(m::kDuplicateValue, "TRUE"));
  EXPECT_EQ(PP.Values.Find("Host")->IntValue, 7);
  EXPECT_EQ(PP.Values.Find("True")->ValueType, pvInteger);
}

TEST_F(Component, RemoveValue) {
  PP.RemoveValue("absent");
  PP.RemoveValue("TRUE");
  EXPECT_EQ(PP.Values.Find("True"), nullptr);
  Execute(PP);  // no run brings a removed constant back
  EXPECT_EQ(PP.Values.Find("True"), nullptr);
}

TEST_F(Component, StopActsOnlyDuringARun) {
  PP.Stop();
  EXPECT_EQ(PP.Stopped, 0);
}

TEST_F(Component, StopFromAnOwnerCallEndsTheRunWithTheInterruption) {
  PP.ProcParam = [&](const std::string&, std::int32_t, const TPPAParams&, std::int32_t&) { PP.Stop(); };
  PP.DeclarePrototype = {"procedure Halt;"};
  PP.Paused = 1;
  EXPECT_EQ(RunError({"VAR x: Integer;", "BEGIN Halt; x := 2 END"}), Msg(m::kStopped));
  EXPECT_EQ(PP.Stopped, 1);
  EXPECT_EQ(PP.Running, 0);
  EXPECT_EQ(Int("x"), 0);
}

TEST(Format, FillsTheOnePlaceholder) {
  EXPECT_EQ(PPAFormat("a[%s]b", "x%sy"), "a[x%sy]b");
  EXPECT_EQ(PPAFormat("plain", "ignored"), "plain");
  EXPECT_EQ(PPAFormat("[%s]"), "[]");
}

// The owner-call rule, through CheckOwnerResult.
TEST_F(Component, OwnerFailureGoesThroughErrorProc) {
  EXPECT_EQ(ErrorOf([&] { PP.CheckOwnerResult(0, "F"); }), std::nullopt);

  // Without a handler the slot is never called; the error names the subject.
  EXPECT_EQ(ErrorOf([&] { PP.CheckOwnerResult(-1, "F"); }), Msg(m::kOwnerError, "F"));

  std::vector<std::int32_t> Codes;
  PP.ErrorProc = [&](std::int32_t Code, std::string& Message) {
    Codes.push_back(Code);
    EXPECT_EQ(Message, "");
    Message = "owner says " + std::to_string(Code);
  };
  EXPECT_EQ(ErrorOf([&] { PP.CheckOwnerResult(-1, "F"); }), "owner says -1");
  EXPECT_EQ(ErrorOf([&] { PP.CheckOwnerResult(5, "F"); }), "owner says 5");
  EXPECT_EQ(Codes, (std::vector<std::int32_t>{-1, 5}));

  // A handler that raises its own error sends it in place of the message.
  PP.ErrorProc = [](std::int32_t, std::string&) { throw TPPAError("own"); };
  EXPECT_EQ(ErrorOf([&] { PP.CheckOwnerResult(3, "F"); }), "own");
}

TEST_F(Component, NestingGuardRestoresDepthOnErrors) {
  {
    std::vector<std::unique_ptr<TTestPascal::TNestingGuard>> Guards;
    for (int i = 0; i < TPoorPascal::kMaxNesting; ++i) Guards.push_back(std::make_unique<TTestPascal::TNestingGuard>(PP.Core()));
    EXPECT_EQ(ErrorOf([&] { TTestPascal::TNestingGuard G(PP.Core()); }), Msg(m::kNestingTooDeep));
    EXPECT_EQ(ErrorOf([&] { TTestPascal::TNestingGuard G(PP.Core()); }), Msg(m::kNestingTooDeep));
  }
  // All released: the full depth is available again.
  std::vector<std::unique_ptr<TTestPascal::TNestingGuard>> Again;
  EXPECT_EQ(ErrorOf([&] {
              for (int i = 0; i < TPoorPascal::kMaxNesting; ++i) Again.push_back(std::make_unique<TTestPascal::TNestingGuard>(PP.Core()));
            }),
            std::nullopt);
}

// What a run keeps counts against one budget: its string values, the strings it holds while it
// evaluates the rest of an expression, and the owner's charges. Each way past it ends in the
// out-of-memory error, and what does fit is left alone.
TEST_F(Component, OneMemoryBudgetForValuesHeldStringsAndTheOwner) {
  PP.AddStrConst("Big", std::string(1000, 'b'), 1);
  // The value table's entries count too: what they take, then 4096 bytes for the strings, Big's
  // 1000 among them.
  PP.Source = {"VAR s, t, u, v: String;", "BEGIN", "END"};
  Execute(PP);
  PP.MemoryBudget = PP.MemoryHeld() - 1000 + 4096;
  const std::string OutOfMemory = Msg(m::kOutOfMemory);
  struct Case {
    const char* Program;
    bool Fits;
  } Cases[] = {
      {"s := Big + Big + Big", true},                // 3000 + Big's own 1000
      {"s := Big + Big + Big + Big", false},         // 4000 more than fits beside Big
      {"s := Big; t := Big; u := Big", true},
      {"s := Big; t := Big; u := Big; v := Big", false},
      {"s := 'x'; WHILE True DO s := s + s", false},
      // Each Copy keeps its Big while the next is read: small results, but four Bigs held at once.
      {"s := Copy(Big + Copy(Big + Copy(Big + Copy(Big, 1, 1), 1, 1), 1, 1), 1, 1)", false},
      {"s := Copy(Big + Copy(Big + Copy(Big, 1, 1), 1, 1), 1, 1)", true},
  };
  for (const Case& C : Cases) {
    PP.Source = {"VAR s, t, u, v: String;", "BEGIN", C.Program, "END"};
    EXPECT_EQ(ErrorOf([&] { Execute(PP); }), C.Fits ? std::nullopt : std::optional(OutOfMemory)) << C.Program;
  }
  // The owner's charges: refused whole when they do not fit, released when the owner says.
  const std::size_t Left = PP.MemoryLeft();
  EXPECT_EQ(ErrorOf([&] { PP.ChargeMemory(Left + 1); }), OutOfMemory);
  EXPECT_EQ(PP.OwnerMemory(), 0u);
  PP.ChargeMemory(Left - 10);
  EXPECT_EQ(PP.MemoryLeft(), 10u);
  PP.ReleaseMemory(PP.OwnerMemory());
  EXPECT_EQ(PP.MemoryLeft(), Left);
}

}  // namespace

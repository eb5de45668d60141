// Where errors are placed: the line of Source and the column, in characters of the line as the
// author wrote it, of the token the message names (or where reading stopped).
#include <string>
#include <vector>

#include "support.h"

namespace {

using namespace ppa_test;
using namespace ppa_messages;

// "あ", the full-width blank and the full-width "(" in code page 932.
constexpr const char* kA = "\x82\xA0";
constexpr const char* kWideBlank = "\x81\x40";
constexpr const char* kWideParen = "\x81\x69";

// One program and the error it must raise. Message is compared as the whole formatted text. Line
// is 1-based in Lines, and Column is 1-based in characters, with 0 meaning only the line is
// checked.
struct Case {
  const char* Name;
  std::vector<std::string> Lines;
  std::string Message;
  int Line;
  int Column;
};

// Building the text from separate strings keeps each byte escape apart from the text after it,
// since a hex escape would take in any hex digits that followed it in the same literal.
std::string Join(std::initializer_list<std::string> Parts) {
  std::string S;
  for (const std::string& P : Parts) S += P;
  return S;
}

// A function-local static, built on first call. Worked columns: in "\t i  :=    j;" the tab counts
// one, so j is at 12. In "  s := 'ああ' + x;" each double-byte character counts one, putting x at
// 15. In "    n := 10 div (3 - i);" the division fails at i = 3 and is placed at div, column 13.
const std::vector<Case>& Cases() {
  static const std::vector<Case> kCases = {
      {"syntax, a number in a string expression",
       {"VAR s: String;", "BEGIN", "  s := 'a' + 1;", "END."}, Msg(kSyntaxError, "1"), 3, 14},
      {"after a comment line, an empty line, blank runs and a tab",
       {"// BEGIN_VESK", "", "VAR   i :  Integer;", "BEGIN", "\t i  :=    j;", "END."},
       Msg(kUndefinedName, "j"), 5, 12},
      {"double-byte text before the token counts once per character",
       {"VAR s: String;", "BEGIN", Join({"  s := '", kA, kA, "' + x;"}), "END."}, Msg(kUndefinedName, "x"), 3, 15},
      {"a variable of the wrong type", {"VAR i: Integer; s: String;", "BEGIN", "  i := 1 + s;", "END."},
       Msg(kWrongVariableType, "s"), 3, 12},
      {"a function of the wrong type", {"VAR i: Integer;", "BEGIN i := Length('a') + Trim('b') END."},
       Msg(kWrongResultType, "Trim"), 2, 26},
      {"a read-only name", {"Println('a');", "True := 0;"}, Msg(kReadOnlyAssignment, "True"), 2, 1},
      {"a duplicate in the VAR section", {"VAR a: Integer;", "    b, A: String;", "BEGIN END."},
       Msg(kDuplicateValue, "A"), 2, 8},
      {"a VAR section without END names its BEGIN", {"VAR a: Integer;", "BEGIN", "  a := 1;"},
       Msg(kMissingEnd, "Block"), 2, 1},
      {"a CASE without END names the CASE", {"VAR i: Integer;", "BEGIN", "  CASE i OF 1: i := 2", "END."},
       Msg(kMissingEnd, "case"), 3, 3},
      {"an IF without THEN part names the IF", {"IF 1 = 1", "THEN"}, Msg(kSyntaxError, "if"), 1, 1},
      {"a missing right parenthesis", {"VAR i: Integer;", "BEGIN i := (1 + 2 END."}, Msg(kMissingRightParen), 2, 19},
      {"a missing argument is found where the list ends", {"VAR s: String;", "BEGIN", "  s := Copy('abc', 1);", "END."},
       Msg(kSyntaxError, ""), 3, 22},
      {"inside a loop body, deep in blocks",
       {"VAR i, n: Integer;", "BEGIN", "  FOR i := 1 TO 3 DO", "    BEGIN", "      IF i = 2 THEN n := n + Nope;", "    END;",
        "END."},
       Msg(kUndefinedName, "Nope"), 5, 30},
      {"division by zero on a later pass names the operator",
       {"VAR i, n: Integer;", "BEGIN", "  FOR i := 1 TO 5 DO", "    n := 10 div (3 - i);", "END."},
       Msg(kDivisionByZero), 4, 13},
      {"in a WHILE condition", {"VAR i: Integer;", "BEGIN", "  WHILE i < Zz DO i := i + 1;", "END."},
       Msg(kUndefinedName, "Zz"), 3, 13},
      {"in a CASE label range", {"VAR i: Integer;", "BEGIN", "  CASE i OF", "    1..Top: i := 1;", "  END;", "END."},
       Msg(kUndefinedName, "Top"), 4, 8},
      {"a statement after a string literal holding a semicolon", {"Println('a;b');", "Println('c'); Nope := 1;"},
       Msg(kSyntaxError, "Nope"), 2, 15},
      {"a full-width blank outside a string names the whole character",
       {"VAR i: Integer;", Join({"BEGIN ", kWideBlank, "i := 1; END."})}, Msg(kSyntaxError, kWideBlank), 2, 7},
      {"so does a full-width parenthesis", {Join({"Println", kWideParen, "'a');"})}, Msg(kSyntaxError, kWideParen), 1, 8},
      {"nesting too deep", {"VAR i: Integer;", "BEGIN i := " + std::string(300, '(') + "1" + std::string(300, ')') + " END."},
       Msg(kNestingTooDeep), 2, 0},
  };
  return kCases;
}

// The fixture declares Println at index 1 and answers every owner procedure call with success, so
// cases that call Println fail only where the case intends.
class ErrorPlaces : public PascalTest {
 protected:
  ErrorPlaces() {
    PP.DeclarePrototype.push_back("procedure Println(S:String);Index 1;");
    // Success has to be written: the host-value tests show an Err_CD left untouched at -1 treated
    // as an owner failure.
    PP.ProcParam = [](const std::string&, std::int32_t, const TPPAParams&, std::int32_t& Err_CD) { Err_CD = 0; };
  }
  // The place of the error the lines raise, or 0, 0 when they raise none.
  std::pair<TPPAError, bool> Raised(const std::vector<std::string>& Lines) {
    // Only TPPAError is caught; any other exception reaches the test. The flag tells "no error"
    // apart from an error, because the fallback TPPAError("") carries an empty message.
    try {
      Run(Lines);
    } catch (const TPPAError& E) {
      return {E, true};
    }
    return {TPPAError(""), false};
  }
};

// All cases run in turn on the one PP; each run drops the previous run's variables, as the loader
// tests check. ASSERT_TRUE ends the test at the first case that raises nothing.
TEST_F(ErrorPlaces, EachErrorKindNamesItsLineAndColumn) {
  for (const Case& C : Cases()) {
    const auto [E, Raised_] = Raised(C.Lines);
    ASSERT_TRUE(Raised_) << C.Name;
    EXPECT_EQ(E.Message(), C.Message) << C.Name;
    EXPECT_EQ(E.Line(), C.Line) << C.Name;
    // Nesting errors are placed inside the parentheses; only the line is pinned for them.
    if (C.Column != 0) {
      EXPECT_EQ(E.Column(), C.Column) << C.Name;
    }
  }
}

// A failing owner routine is placed at its call, also when the call's plan runs on a later pass and
// when the owner's error handler raises the error itself.
TEST_F(ErrorPlaces, AnOwnerRoutinesFailureIsPlacedAtItsCall) {
  PP.DeclarePrototype = {"procedure Fail(I:Integer);Index 1;", "function Twice(I:Integer):Integer;Index 2;"};
  PP.ProcParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err_CD) {
    Err_CD = A[0].Argument.IntValue == 3 ? 7 : 0;
  };
  PP.IntFuncParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err_CD, std::int64_t& R) {
    R = 2 * A[0].Argument.IntValue;
    Err_CD = R == 8 ? 9 : 0;
  };
  // For code 9 the handler stops the run, so that call ends with the stopped message instead of
  // "owner 9".
  PP.ErrorProc = [this](std::int32_t Code, std::string& Message) {
    Message = "owner " + std::to_string(Code);
    if (Code == 9) PP.Stop();
  };
  const std::vector<std::string> CallStatement = {"VAR i: Integer;", "BEGIN", "  FOR i := 1 TO 5 DO", "      Fail(i);", "END."};
  auto [E1, R1] = Raised(CallStatement);
  ASSERT_TRUE(R1);
  EXPECT_EQ(E1.Message(), "owner 7");
  EXPECT_EQ(std::pair(E1.Line(), E1.Column()), std::pair(4, 7));

  const std::vector<std::string> InExpression = {"VAR i, n: Integer;", "BEGIN", "  FOR i := 1 TO 5 DO",
                                                 "    n := n + Twice(i);", "END."};
  auto [E2, R2] = Raised(InExpression);
  ASSERT_TRUE(R2);
  EXPECT_EQ(E2.Message(), Msg(kStopped));
  EXPECT_EQ(std::pair(E2.Line(), E2.Column()), std::pair(4, 14));
}

// A malformed prototype fails before any program line is read, so the error carries no line or
// column.
TEST_F(ErrorPlaces, PrototypeErrorsHaveNoPlace) {
  PP.DeclarePrototype = {"procedure P(;"};
  const auto [E, Raised_] = Raised({"x := 1;"});
  ASSERT_TRUE(Raised_);
  EXPECT_EQ(E.Message(), Msg(kDefinitionError));
  EXPECT_FALSE(E.HasPlace());
}

// A dropped error (a failing string part of a real expression counts as 0.0) leaves no trace on the
// next error's place.
TEST_F(ErrorPlaces, ADroppedErrorDoesNotMoveTheNextOne) {
  const auto [E, Raised_] = Raised({"VAR r: Real;", "BEGIN", "  r := ('a' + y) * 2;", "  r := r + Oops;", "END."});
  ASSERT_TRUE(Raised_);
  EXPECT_EQ(E.Message(), Msg(kUndefinedName, "Oops"));
  EXPECT_EQ(std::pair(E.Line(), E.Column()), std::pair(4, 12));
}

}  // namespace

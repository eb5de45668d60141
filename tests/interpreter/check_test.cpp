// Check: every error a run raises on reaching a text, found without running it, wherever the text
// stands; warnings for texts that are read but almost never mean what they say; nothing for good
// programs.
#include <string>
#include <vector>

#include "support.h"

namespace {

using namespace ppa_test;
using namespace ppa_messages;

std::string Describe(const TPPADiagnostic& D) {
  return std::string(D.Severity == TPPADiagnostic::Warning ? "warning " : "error ") + std::to_string(D.Line) + ":" +
         std::to_string(D.Column) + " " + D.Message;
}

std::vector<std::string> Describe(const std::vector<TPPADiagnostic>& Ds) {
  std::vector<std::string> Out;
  for (const TPPADiagnostic& D : Ds) Out.push_back(Describe(D));
  return Out;
}

class Check : public PascalTest {
 protected:
  Check() {
    PP.DeclarePrototype = {"procedure Say(S:String);Index 1;", "function Twice(I:Integer):Integer;Index 1;"};
    PP.ProcParam = [this](const std::string&, std::int32_t, const TPPAParams&, std::int32_t& Err) {
      ++OwnerCalls;
      Err = 0;
    };
    PP.IntFuncParam = [this](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err,
                             std::int64_t& R) {
      ++OwnerCalls;
      R = A[0].Argument.IntValue * 2;
      Err = 0;
    };
  }

  std::vector<std::string> Diagnostics(const std::vector<std::string>& Lines) {
    PP.Source = Lines;
    return Describe(PP.Check());
  }

  // The error of running the lines, as a diagnostic would describe it.
  std::string RunFailure(const std::vector<std::string>& Lines, TCheckOfRun Expect = TCheckOfRun::Clean) {
    PP.Source = Lines;
    try {
      Execute(PP, Expect);
    } catch (const TPPAError& E) {
      return "error " + std::to_string(E.Line()) + ":" + std::to_string(E.Column()) + " " + E.Message();
    }
    return "no error";
  }

  int OwnerCalls = 0;
};

// Statements that fail when they run, each on its own line in column 5.
const std::vector<std::string> kFaultyStatements = {
    "Say(s + 1);",                          // a number in a string expression
    "Sey('a');",                            // an unknown procedure
    "i := nothing;",                        // an unknown variable
    "i := 1 + s;",                          // a string variable in an integer expression
    "i := Length('a') + Trim('b');",        // a function of the wrong type
    "i := (1 + 2;",                         // no right parenthesis
    "s := Copy('abc', 1);",                 // an argument missing
    "i := Twice(1, 2);",                    // an argument too many
    "True := 0;",                           // a constant
    "FOR s := 1 TO 2 DO i := 1;",           // a FOR over a string
    "FOR i := 1 TO nothing DO i := 1;",     // a faulty FOR limit
    "WHILE i + 'a' = 0 DO i := 1;",         // a faulty loop condition
    "REPEAT i := 1; UNTIL s + 1;",          // a faulty UNTIL
    "IF s = 1 THEN i := 1;",                // a faulty IF condition
    "CASE i OF 0: i := nothing; END;",      // a faulty CASE branch
    "CASE i OF 2, nothing: i := 1; END;",    // a faulty CASE label
    "CASE i + nothing OF 0: i := 1; END;",  // a faulty selector
    "i := 1 div ;",                         // an operand missing
};

// Places a statement can stand where a run with i = 0 does not reach it, as lines before and after
// the statement's own.
struct Unreached {
  const char* Before;
  const char* After;
};
const std::vector<Unreached> kUnreached = {
    {"  IF i = 1 THEN", ""},
    {"  IF i = 0 THEN i := 0 ELSE", ""},
    {"  IF i = 1 THEN i := 0 ELSE IF i = 2 THEN i := 0 ELSE IF i = 3 THEN BEGIN", "  END;"},
    {"  CASE i OF 1:", "  END;"},
    {"  CASE i OF 1: i := 0; 2..3, 7:", "  END;"},
    {"  CASE i OF 0: i := 0; ELSE", "  END;"},
    {"  WHILE i = 1 DO BEGIN", "  END;"},
    {"  FOR i := 1 TO 0 DO", ""},
    {"  IF i = 1 THEN REPEAT", "  UNTIL True;"},
    {"  IF i = 1 THEN BEGIN BEGIN", "  END END;"},
    {"  EXIT;", ""},
};

// What a run reports for each faulty statement, Check reports wherever the statement stands, at the
// same place, and only that.
TEST_F(Check, FindsWhatARunWouldWhereverItStands) {
  for (const std::string& Statement : kFaultyStatements) {
    const std::vector<std::string> Direct = {"VAR i: Integer; s: String;", "BEGIN", "    " + Statement, "END."};
    const std::string Failure = RunFailure(Direct);
    ASSERT_NE(Failure, "no error") << Statement;
    EXPECT_EQ(Diagnostics(Direct), std::vector<std::string>{Failure}) << Statement;

    for (const Unreached& U : kUnreached) {
      std::vector<std::string> Lines = {"VAR i: Integer; s: String;", "BEGIN", "  Say('start');", U.Before,
                                        "    " + Statement};
      if (*U.After) Lines.emplace_back(U.After);
      Lines.emplace_back("  Say('end');");
      Lines.emplace_back("END.");
      EXPECT_EQ(RunFailure(Lines, TCheckOfRun::FindsErrors), "no error") << U.Before << " / " << Statement;
      // The statement moved from line 3 to line 5.
      std::string Expected = Failure;
      Expected.replace(Expected.find(' ') + 1, 1, "5");
      EXPECT_EQ(Diagnostics(Lines), std::vector<std::string>{Expected}) << U.Before << " / " << Statement;
    }
  }
}

TEST_F(Check, ReportsEveryErrorInTheOrderOfTheText) {
  EXPECT_EQ(Diagnostics({"VAR i: Integer;", "BEGIN", "  IF i = 1 THEN i := a ELSE i := b;", "  i := c;", "END."}),
            (std::vector<std::string>{"error 3:22 " + Msg(kUndefinedName, "a"),
                                      "error 3:34 " + Msg(kUndefinedName, "b"),
                                      "error 4:8 " + Msg(kUndefinedName, "c")}));
  // A program that cannot be read as a whole stops the reading at its first fault.
  EXPECT_EQ(Diagnostics({"VAR a: Integer;", "    b, A: String;", "BEGIN a := x END."}),
            std::vector<std::string>{"error 2:8 " + Msg(kDuplicateValue, "A")});
  EXPECT_EQ(Diagnostics({"VAR a: Integer;", "BEGIN", "  a := 1;"}),
            std::vector<std::string>{"error 2:1 " + Msg(kMissingEnd, "Block")});
}

// A note names a routine as the author wrote it, though the tables keep declared names upper-cased.
TEST_F(Check, NotesNameRoutinesAsWritten) {
  PP.Source = {"VAR s: String;", "BEGIN", "  s := copy('abc', 1, 2, 3);", "  say('a', 'b');", "END."};
  const std::vector<TPPADiagnostic> Found = PP.Check();
  ASSERT_EQ(Found.size(), 2u);
  EXPECT_EQ(Found[0].Note.rfind("'copy' takes 3 arguments", 0), 0u) << Found[0].Note;
  EXPECT_EQ(Found[1].Note.rfind("'say' takes 1 argument", 0), 0u) << Found[1].Note;
}

TEST_F(Check, WarnsOfTextsThatAreReadOtherwiseThanWritten) {
  struct Case {
    std::vector<std::string> Lines;
    std::string Warning;  // the start of the one warning
    std::string Note;     // a part of its note
  };
  const std::string Wide = "\x81\x40";  // the full-width blank in code page 932
  const std::vector<Case> Cases = {
      {{"VAR s: String;", "BEGIN", "  Say('a')", "  Say('b');", "END."}, "warning 4:3 the rest", "';' may be missing"},
      {{"VAR s: String;", "BEGIN", "  IF s = 'a' AND s = 'b' THEN Say('x');", "END."}, "warning 3:14 the rest",
       "put each comparison in parentheses"},
      {{"VAR i: Integer;", "BEGIN", "  i := 7 / 2;", "END."}, "warning 3:10 the rest", "for integers write div"},
      // The character named whole, not its lead byte alone.
      {{"VAR i: Integer;", "BEGIN", "  i := 1" + Wide + ";", "END."},
       "warning 3:9 the rest of this expression is not read: '" + Wide + "'", "full-width"},
      {{"VAR i: Integer;", "BEGIN", "  i := 1;", "END.", "Say('x');"}, "warning 5:1 the text after the final END",
       ""},
      // Without a VAR section the block is a statement, which ends at its END too.
      {{"// BEGIN_VESK", "BEGIN Say('x'); END.", "Say('y');"}, "warning 3:1 the text after this END is not read: 'Say'",
       "full stop after END"},
      {{"// BEGIN_VESK", "BEGIN", "  BEGIN Say('x') END Say('y');", "END."}, "warning 3:22 the text after this END",
       "';' may be missing after END"},
      // A routine without parameters takes no "()".
      {{"// BEGIN_VESK", "Say('a');", "ProcessMessages();"}, "warning 3:16 the rest of this statement is not read: '('",
       "'ProcessMessages' takes no arguments"},
      {{"VAR i: Integer;", "BEGIN", "  i := 1 + Twice(2) + Length('a')(3);", "END."}, "warning 3:34 the rest of this expression",
       "';' may be missing"},
  };
  for (const Case& C : Cases) {
    PP.Source = C.Lines;
    const std::vector<TPPADiagnostic> Found = PP.Check();
    ASSERT_EQ(Found.size(), 1u) << C.Lines[2];
    EXPECT_EQ(Describe(Found[0]).rfind(C.Warning, 0), 0u) << Describe(Found[0]);
    EXPECT_NE(Found[0].Note.find(C.Note), std::string::npos) << Found[0].Note;
    // A warning is no error: the program runs.
    EXPECT_EQ(RunFailure(C.Lines), "no error") << C.Lines[2];
  }
}

// A lone ';' or '.' after the last END closes the program as written.
TEST_F(Check, NoWordForAProgramsLastEnd) {
  for (const std::vector<std::string>& Lines : std::vector<std::vector<std::string>>{
           {"VAR i: Integer;", "BEGIN", "  i := 1;", "END;"},
           {"VAR i: Integer;", "BEGIN", "  i := 1;", "END."},
           {"// BEGIN_VESK", "BEGIN Say('x'); END."},
           {"// BEGIN_VESK", "BEGIN Say('x'); END;", "BEGIN Say('y') END"},
       }) {
    EXPECT_EQ(Diagnostics(Lines), std::vector<std::string>{}) << Lines[1];
  }
}

// Where a full-width character stands in for a call's parenthesis, the note says so; the notes of
// wrong types name the routine as the author wrote it.
TEST_F(Check, NotesNameTheRealCause) {
  const std::string Open = "\x81\x69", Close = "\x81\x6A";  // full-width ( and ) in code page 932
  for (const std::string& Call : {"Length" + Open + "s)", "Length(s" + Close, "Copy(s, 1, 2" + Close}) {
    PP.Source = {"VAR s: String; i: Integer;", "BEGIN", "  i := " + Call + ";", "END."};
    const std::vector<TPPADiagnostic> Found = PP.Check();
    ASSERT_FALSE(Found.empty()) << Call;
    EXPECT_EQ(Found.back().Severity, TPPADiagnostic::Error) << Call;
    EXPECT_NE(Found.back().Note.find("full-width"), std::string::npos) << Found.back().Note;
    EXPECT_EQ(RunFailure(PP.Source).rfind("error 3:", 0), 0u) << Call;
  }
  PP.Source = {"VAR s: String;", "BEGIN", "  s := length(s);", "END."};
  const std::vector<TPPADiagnostic> Found = PP.Check();
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].Note.rfind("'length' gives an Integer", 0), 0u) << Found[0].Note;
  EXPECT_NE(Found[0].Note.find("IntToStr(length(...))"), std::string::npos) << Found[0].Note;
}

// Good programs get no word, and reading one runs nothing: no owner routine is called, no loop
// is entered twice, even an endless one.
TEST_F(Check, GoodProgramsPassAndNothingRuns) {
  const std::vector<std::string> Program = {
      "VAR i, n: Integer; r: Real; s: String;",
      "BEGIN",
      "  s := 'x' + IntToStr(Twice(2));",
      "  IF (s = 'x4') and (Length(s) > 1) THEN Say(s) ELSE IF s = '' THEN Say('none') ELSE BEGIN Say('?'); END;",
      "  FOR i := 1 TO 3 DO BEGIN n := n + i * 2 div 1 mod 7; IF n > 5 THEN BREAK ELSE CONTINUE; END;",
      "  WHILE 1 = 1 DO n := n + 1;",
      "  REPEAT r := r + 0.5; UNTIL r > 2.0;",
      "  CASE n OF 1, 2: Say('a'); 3..9: BEGIN Say('b'); END; ELSE Say('c'); Say('d'); END;",
      "  IF n = 0 THEN EXIT;",
      "END.",
  };
  EXPECT_EQ(Diagnostics(Program), std::vector<std::string>{});
  EXPECT_EQ(OwnerCalls, 0);
  EXPECT_EQ(Int("n"), 0);
  // Without a VAR section, statements alone.
  EXPECT_EQ(Diagnostics({"// BEGIN_VESK", "Say('a');", "IF True THEN Say('b');"}), std::vector<std::string>{});
}

// Reading a program as deep as the nesting limit allows gives the run's error, not a crash.
TEST_F(Check, DeepNestingIsAnErrorNotACrash) {
  std::string Deep = "i := ";
  for (int K = 0; K < 100000; ++K) Deep += "(";
  const std::vector<std::string> Lines = {"VAR i: Integer;", "BEGIN", "  " + Deep, "END."};
  const std::vector<std::string> Found = Diagnostics(Lines);
  ASSERT_FALSE(Found.empty());
  EXPECT_EQ(Found[0], RunFailure(Lines));
}

}  // namespace

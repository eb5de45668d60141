// Shared helpers of the interpreter tests: a fresh interpreter per test, running programs given as
// lines, and catching the message of an error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/internal_access.h"
#include "interpreter/messages.h"
#include "interpreter/poor_pascal.h"

namespace ppa_test {

// A catalogue message with its "%s" filled, as the interpreter raises it.
inline std::string Msg(std::string_view Pattern, std::string_view Arg = {}) { return PPAFormat(Pattern, Arg); }

// The message of the TPPAError that Body raises, or nullopt when it raises none. Any other
// exception fails the test: nothing but TPPAError may leave the interpreter.
inline std::optional<std::string> ErrorOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const TPPAError& E) {
    return E.Message();
  } catch (const std::exception& E) {
    ADD_FAILURE() << "foreign exception: " << E.what();
    return "<foreign exception>";
  }
  return std::nullopt;
}

// The component with the operations of the interpreter's parts at hand, so that each can be
// driven on its own.
class TTestPascal : public TPoorPascal {
 public:
  using TNestingGuard = TPPACore::TNestingGuard;
  TPPACore& Core() { return ppa_internal::CoreOf(*this); }
  std::int64_t EvalInt(std::string_view Text) { return Core().EvalInt(Text); }
  double EvalReal(std::string_view Text) { return Core().EvalReal(Text); }
  std::string EvalStr(std::string_view Text) { return Core().EvalStr(Text); }
  void ExecStatements(std::string_view Text) { Core().ExecStatements(Text); }
  void DeclareRoutine(std::string_view Text, std::uint8_t Permanent) { Core().DeclareRoutine(Text, Permanent); }
  // Reads and runs one statement, with no message pump or nesting around it as a sequence has;
  // returns the token where the reading stopped.
  std::string ReadStatement(std::string_view Statement) {
    TPPAParser P(Statement);
    Core().ReadStatement(P);
    return P.Token();
  }
  void CheckOwnerResult(std::int32_t Err_CD, const std::string& Subject) { Core().CheckOwnerResult(Err_CD, Subject); }
  // Whether scanners replay texts from the token cache (the default) or scan every text afresh, the
  // reference behaviour that the cache must match.
  void SetTokenCacheForTesting(bool On) { Core().UseTokenCache = On; }
};

// True when the suite runs as its plain-scanning twin (VESK_PLAIN_SCANNING=1, set by the build's
// second run of this program): every interpreter then scans each text afresh, the reference the
// token cache is held to.
inline bool PlainScanning() {
  const char* V = std::getenv("VESK_PLAIN_SCANNING");
  return V != nullptr && std::string_view(V) == "1";
}

// True when the suite runs as its checking twin (VESK_CHECK_RUNS=1, the build's third run of this
// program): every program a test runs through Execute below is checked too, and when it runs
// without an error the check must find none either. The check raises no false alarm.
inline bool CheckingRuns() {
  const char* V = std::getenv("VESK_CHECK_RUNS");
  return V != nullptr && std::string_view(V) == "1";
}

// What the check of a program that runs cleanly finds.
enum class TCheckOfRun {
  Clean,        // nothing: the usual case
  FindsErrors,  // errors in texts the run did not reach, which are true findings
  Unknowable,   // the owner adds names during the run, which the check cannot know of
};

// Counts the programs the checking twin checked, by what their check found, and says how many when
// the suite ends.
class TCheckedRuns : public ::testing::Environment {
 public:
  static inline int Counts[3] = {};  // by TCheckOfRun
  void TearDown() override {
    if (!CheckingRuns()) return;
    std::printf("checked %d programs that ran without an error: %d found clean, %d with the errors of texts no run "
                "reached; %d not checked, their owner adding names\n",
                Counts[0] + Counts[1], Counts[0], Counts[1], Counts[2]);
  }
};
inline ::testing::Environment* const kCheckedRuns = ::testing::AddGlobalTestEnvironment(new TCheckedRuns);

// Runs the program in PP's Source; in the checking twin, checks it first (a check runs nothing and
// leaves nothing a run would see) and, when the run raises no error, holds the check to Expect.
inline void Execute(TPoorPascal& PP, TCheckOfRun Expect = TCheckOfRun::Clean) {
  const bool Checking = CheckingRuns() && PP.Running == 0 && Expect != TCheckOfRun::Unknowable;
  std::vector<TPPADiagnostic> Found;
  if (Checking) Found = PP.Check();
  PP.Execute();
  if (CheckingRuns() && PP.Running == 0) ++TCheckedRuns::Counts[static_cast<int>(Expect)];
  if (!Checking) return;
  std::string Errors;
  for (const TPPADiagnostic& D : Found) {
    if (D.Severity == TPPADiagnostic::Error) Errors += std::to_string(D.Line) + ":" + std::to_string(D.Column) + " " + D.Message + "\n";
  }
  if (Expect == TCheckOfRun::FindsErrors) {
    EXPECT_NE(Errors, "") << "the check found nothing in a program with errors in texts the run did not reach";
  } else {
    EXPECT_EQ(Errors, "") << "a false alarm of the check on a program that runs cleanly:\n" << [&] {
      std::string Lines;
      for (const std::string& L : PP.Source) Lines += L + "\n";
      return Lines;
    }();
  }
}

class PascalTest : public ::testing::Test {
 protected:
  PascalTest() { PP.SetTokenCacheForTesting(!PlainScanning()); }

  TTestPascal PP;

  // Puts the lines into Source and runs them.
  void Run(std::initializer_list<std::string> Lines) {
    PP.Source.assign(Lines.begin(), Lines.end());
    Execute(PP);
  }
  void Run(const std::vector<std::string>& Lines, TCheckOfRun Expect = TCheckOfRun::Clean) {
    PP.Source = Lines;
    Execute(PP, Expect);
  }
  // The error message of running the lines, or nullopt when they run cleanly.
  std::optional<std::string> RunError(std::initializer_list<std::string> Lines) {
    std::vector<std::string> Copy(Lines.begin(), Lines.end());
    return ErrorOf([&] { Run(Copy); });
  }
  std::optional<std::string> RunError(const std::vector<std::string>& Lines) {
    return ErrorOf([&] { Run(Lines); });
  }

  // Values left by the last run (variables stay in the table until the next Execute).
  std::int64_t Int(std::string_view Name) {
    const TPPAValue* V = PP.Values.Find(Name);
    EXPECT_NE(V, nullptr) << Name;
    return V ? V->IntValue : 0;
  }
  double Real(std::string_view Name) {
    const TPPAValue* V = PP.Values.Find(Name);
    EXPECT_NE(V, nullptr) << Name;
    return V ? V->RealValue : 0.0;
  }
  std::string Str(std::string_view Name) {
    const TPPAValue* V = PP.Values.Find(Name);
    EXPECT_NE(V, nullptr) << Name;
    return V ? V->StrValue : std::string();
  }
};

// An owner that records the calls of its routines: declare prototypes in PP.DeclarePrototype,
// then call Bind(PP); each procedure call appends "NAME(arg,arg)" to Calls.
struct RecordingOwner {
  std::vector<std::string> Calls;

  static std::string Describe(const std::string& Name, const TPPAParams& Args) {
    std::string S = Name + "(";
    for (std::size_t i = 0; i < Args.size(); ++i) {
      if (i) S += ",";
      const TPPAArgument& A = Args[i].Argument;
      if (A.ValueType == pvInteger) S += std::to_string(A.IntValue);
      if (A.ValueType == pvReal) S += std::to_string(A.RealValue);
      if (A.ValueType == pvString) S += A.StrValue;
    }
    return S + ")";
  }
  void Bind(TPoorPascal& PP) {
    PP.ProcParam = [this](const std::string& Name, std::int32_t, const TPPAParams& Args, std::int32_t& Err_CD) {
      Calls.push_back(Describe(Name, Args));
      Err_CD = 0;
    };
  }
};

}  // namespace ppa_test

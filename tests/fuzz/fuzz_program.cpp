// Fuzz target: program text run by the interpreter, with owner routines that accept every call, once
// from the interpreter's remembered readings and once scanning plainly: the two runs must agree. A
// check of the same text must then find the error a run raised from the text alone.
// A text whose first line holds the marker BEGIN_VESK (in any letter case) is a whole template
// instead, run through the plug-in by the headless host when a compose window (replying to a stored
// message) opens.
//
// Every run must end in the system's own terms: an error that is not one of the interpreter's
// messages is an internal fault that the plug-in's edge would have hidden behind its general
// dialog. After a template run the plug-in must be idle, with no run value left defined and the
// current directory restored.
//
// Built-ins that would reach outside the process (Exec, Shell, SaveMsgToFile, ReadFromFile) are
// removed first. Waiting costs no time on the desktop (Sleep, Pause), and every run is stopped after
// a fixed number of message rounds, or at its first Pause, by a timer that calls Stop as a host may.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless_host.h"
#include "interpreter/internal_access.h"
#include "interpreter/messages.h"
#include "interpreter/poor_pascal.h"
#include "platform/platform.h"
#include "platform/posix/desktop.h"
#include "plugin/plugin_state.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;  // longer programs only take longer, not deeper
constexpr int kMaxRounds = 20000;

[[noreturn]] void Finding(const char* What, const std::string& Detail) {
  std::fprintf(stderr, "%s\n%s\n", What, Detail.c_str());
  std::abort();
}

// The interpreter's messages, and the ones of its platform that reach the owner the same way.
bool IsSystemMessage(std::string_view Message) {
  namespace m = ppa_messages;
  for (std::string_view Form :
       {m::kSyntaxError, m::kWrongVariableType, m::kWrongResultType, m::kUndefinedName, m::kMissingRightParen,
        m::kUndeclaredBuiltinFunction, m::kUndeclaredBuiltinProcedure, m::kReadOnlyAssignment, m::kMalformed,
        m::kMissingEnd, m::kMissingOf, m::kDuplicateValue, m::kDuplicateParameter, m::kDefinitionError,
        m::kDuplicateRoutine, m::kStopped, m::kNestingTooDeep, m::kInfiniteSleep, m::kOwnerError, m::kOutOfMemory,
        m::kAlreadyRunning, m::kDivisionByZero, m::kNotAValidInteger}) {
    const std::size_t Hole = Form.find("%s");
    if (Hole == std::string_view::npos) {
      if (Message == Form) return true;
      continue;
    }
    const std::string_view Head = Form.substr(0, Hole), Tail = Form.substr(Hole + 2);
    if (Message.size() >= Head.size() + Tail.size() && Message.starts_with(Head) && Message.ends_with(Tail)) {
      return true;
    }
  }
  return false;
}

// The plug-in's test of the first line, in ASCII: the line ends at CR, LF or NUL.
bool HasMarker(std::string_view Text) {
  std::string First(Text.substr(0, Text.find_first_of(std::string_view("\r\n\0", 3))));
  for (char& C : First) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  return First.find("BEGIN_VESK") != std::string::npos;
}

TPPALines SplitIntoLines(std::string_view Text) {
  TPPALines Lines;
  std::size_t Start = 0;
  for (std::size_t I = 0; I <= Text.size(); ++I) {
    if (I == Text.size() || Text[I] == '\n') {
      Lines.emplace_back(Text.substr(Start, I - Start));
      Start = I + 1;
    }
  }
  return Lines;
}

void RemoveOutsideReach(TPoorPascal& P) {
  P.Functions.Remove("EXEC");
  P.Functions.Remove("SHELL");
}

// Stops the run after kMaxRounds message rounds, or in the first round of a Pause. Counting rounds
// rather than time lets two runs of one program be compared.
std::uintptr_t StopTimer(TPoorPascal& P) {
  return platform::desktop::SetTimer(std::chrono::milliseconds(0), [&P, Rounds = 0]() mutable {
    if (++Rounds < kMaxRounds && P.Paused == 0) return;
    try {
      P.Stop();
    } catch (const TPPAError&) {
    }
  });
}

// The folder the plug-in runs templates in, made once and removed at exit (nothing that could
// write into it is left to the templates).
const char* DataFolder() {
  static char Folder[] = "/tmp/vesk-fuzz-XXXXXX";
  static const bool Made = [] {
    if (!mkdtemp(Folder)) return false;
    std::atexit([] { rmdir(Folder); });
    return true;
  }();
  return Made ? Folder : "/tmp";
}

void RunTemplateText(std::string_view Text) {
  host::HostOptions Options;
  Options.DataFolder = DataFolder();
  host::HeadlessHost Host(Options);
  platform::desktop::SetInstantWaits(true);
  if (!Host.LoadPlugin(host::BkaResolver()) || Host.Start() != 0) std::abort();
  TPluginState& St = State();
  RemoveOutsideReach(*St.PPA1);
  std::erase_if(St.PPA1->DeclarePrototype, [](const std::string& Line) {
    return Line.find("SaveMsgToFile") != std::string::npos || Line.find("ReadFromFile") != std::string::npos;
  });
  host::Message M;
  M.Headers = {{"From", "Alice <alice@example.com>"}, {"To", "bob@example.com"}, {"Subject", "Lunch"},
               {"Date", "Tue, 11 Jun 2024 10:00:00 +0000"}};
  M.Body = "line one\r\nline two\r\n";
  Host.AddMessage(host::MailId("inbox", 1), M);
  host::ComposeWindow& W = Host.CreateCompose(std::string(Text), {{"X-Becky-Ref", host::RefValue("inbox", 1)}});
  const std::string Directory = platform::GetCurrentDirectory();
  const std::uintptr_t Timer = StopTimer(*St.PPA1);
  // Every failure must end at the plug-in's edge; an exception here is a finding.
  Host.OpenCompose(W.Window, 5);
  platform::desktop::KillTimer(Timer);
  if (St.RunInProgress) Finding("the run is still marked as running", "");
  if (!St.LastRunError.empty() && !IsSystemMessage(St.LastRunError)) {
    Finding("the run failed with an internal error:", St.LastRunError);
  }
  for (const char* Name : {"refFrom", "refDate", "refTo", "refSub", "refLines", "CompMode", "Now", "Today", "Hour",
                           "Minute", "Date", "Month", "Year", "DoW"}) {
    if (St.PPA1->Values.Find(Name)) Finding("a run value outlived the run:", Name);
  }
  if (platform::GetCurrentDirectory() != Directory) Finding("the current directory was not restored", "");
  Host.Exit();
  Host.UnloadPlugin();
}

// The owner's routines of bare programs.
const std::vector<std::string> kPrototypes = {
    "procedure Println(S:String);Index 1;",       "procedure Fail(I:Integer);Index 2;",
    "procedure Drop(S:String);Index 3;",          "function StringAt(I:Integer):String;Index 2;",
    "function Rand(I:Integer):Integer;Index 1;", "function Gone(S:String):Integer;Index 3;",
    "function Half(X:Real):Real;Index 1;"};

// How a run of a bare program failed, if it did.
struct TRunFailure {
  std::string Message;
  int Line = 0, Column = 0;
};

// One run of a bare program: what it printed, its error and its variables.
std::string RunProgram(std::string_view Text, bool Cached, TRunFailure* Failure = nullptr) {
  platform::desktop::Reset();
  platform::desktop::SetInstantWaits(true);
  TPoorPascal P;
  ppa_internal::CoreOf(P).UseTokenCache = Cached;
  RemoveOutsideReach(P);
  P.DeclarePrototype = kPrototypes;
  std::string Out;
  P.ProcParam = [&](const std::string&, std::int32_t Index, const TPPAParams& A, std::int32_t& Err) {
    Err = Index == 2 ? static_cast<std::int32_t>(A[0].Argument.IntValue) : 0;
    // The owner may change the tables in the middle of a run.
    if (Index == 3) P.RemoveValue(A[0].Argument.StrValue);
    if (Index == 1 && Out.size() < (1u << 16)) Out.append(A[0].Argument.StrValue).push_back('\n');
  };
  P.StrFuncParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err,
                      std::string& R) {
    R = std::to_string(A[0].Argument.IntValue);
    Err = 0;
  };
  P.IntFuncParam = [&P](const std::string&, std::int32_t Index, const TPPAParams& A, std::int32_t& Err,
                        std::int64_t& R) {
    Err = 0;
    if (Index == 3) {
      P.RemoveValue(A[0].Argument.StrValue);
      R = 1;
      return;
    }
    R = A[0].Argument.IntValue / 2;
  };
  P.RealFuncParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err,
                       double& R) {
    R = A[0].Argument.RealValue / 2;
    Err = 0;
  };
  P.ErrorProc = [](std::int32_t, std::string& Message) { Message = "owner error"; };
  P.AddStrConst("refFrom", "Alice <alice@example.com>", 1);
  P.AddStrConst("CompMode", "COMP_REPLY", 0);
  P.AddIntValue("Host", 0, 7, 1, 3);
  P.IntObjParam = [](const std::string&, std::int32_t, std::uint8_t, std::int32_t& Err, std::int64_t&) {
    Err = 0;
  };

  const std::uintptr_t Timer = StopTimer(P);
  P.Source = SplitIntoLines(Text);
  try {
    P.Execute();
    Out += "ok";
  } catch (const TPPAError& E) {
    if (E.Message() != "owner error" && !IsSystemMessage(E.Message())) {
      Finding("the run failed with an internal error:", E.Message());
    }
    Out += "error: " + E.Message();
    if (Failure) *Failure = {E.Message(), E.Line(), E.Column()};
  }
  platform::desktop::KillTimer(Timer);
  for (const char* Name : {"i", "j", "n", "a", "b", "s", "t", "r", "x"}) {
    if (const TPPAValue* V = P.Values.Find(Name)) {
      Out += std::string("\n") + Name + "=" + std::to_string(V->IntValue) + "/" + std::to_string(V->RealValue) + "/" +
             V->StrValue;
    }
  }
  return Out;
}

// Errors that the text alone decides, which a check must find wherever a run raised them.
bool IsTextError(std::string_view Message) {
  namespace m = ppa_messages;
  for (std::string_view Form : {m::kSyntaxError, m::kWrongVariableType, m::kWrongResultType, m::kUndefinedName,
                                m::kMissingRightParen, m::kMissingEnd, m::kMissingOf, m::kReadOnlyAssignment}) {
    const std::size_t Hole = Form.find("%s");
    const std::string_view Head = Form.substr(0, Hole);
    const std::string_view Tail = Hole == std::string_view::npos ? std::string_view() : Form.substr(Hole + 2);
    if (Message.size() >= Head.size() + Tail.size() && Message.starts_with(Head) && Message.ends_with(Tail)) {
      return true;
    }
  }
  return false;
}

// A check of the program reports only the system's messages, and among its errors the one a run
// raised from the text alone, at the same place. Owner routines that remove names (Drop, Gone)
// make names undefined that a reading sees defined, so such programs are not held to the second.
void CheckProgram(std::string_view Text, const TRunFailure& Failure) {
  TPoorPascal P;
  RemoveOutsideReach(P);
  P.DeclarePrototype = kPrototypes;
  P.AddStrConst("refFrom", "", 1);
  P.AddStrConst("CompMode", "", 0);
  P.AddIntValue("Host", 0, 7, 1, 3);
  P.Source = SplitIntoLines(Text);
  const std::vector<TPPADiagnostic> Found = P.Check();
  for (const TPPADiagnostic& D : Found) {
    if (D.Severity == TPPADiagnostic::Error && !IsSystemMessage(D.Message)) {
      Finding("the check reported an internal error:", D.Message);
    }
  }
  std::string Upper(Text);
  for (char& C : Upper) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  const bool RemovesNames = Upper.find("DROP") != std::string::npos || Upper.find("GONE") != std::string::npos;
  if (Failure.Message.empty() || !IsTextError(Failure.Message) || RemovesNames) return;
  for (const TPPADiagnostic& D : Found) {
    if (D.Severity == TPPADiagnostic::Error && D.Message == Failure.Message && D.Line == Failure.Line &&
        D.Column == Failure.Column) {
      return;
    }
  }
  Finding("the check missed the run's error:", Failure.Message + " at line " + std::to_string(Failure.Line) +
                                                   ", column " + std::to_string(Failure.Column));
}

}  // namespace

// A bare program must run alike from remembered readings and from plain scanning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > kMaxInput) return 0;
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  if (HasMarker(Text)) {
    RunTemplateText(Text);
    return 0;
  }
  TRunFailure Failure;
  const std::string Cached = RunProgram(Text, true, &Failure);
  const std::string Plain = RunProgram(Text, false);
  if (Cached != Plain) Finding("the runs from remembered readings and from plain scanning differ:",
                               "cached run:\n" + Cached + "\n\nplain run:\n" + Plain);
  CheckProgram(Text, Failure);
  return 0;
}

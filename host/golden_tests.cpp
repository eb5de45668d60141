// Golden tests: each case runs as `vesk run` in a process of its own, so that no run can leak into
// the next one. A run changes process-wide things (the plug-in's one interpreter, the simulated
// desktop, the current directory, the code page) and a timed-out run ends its whole process; a
// fresh process per case costs a few milliseconds and makes each case exactly what `vesk run`
// prints for it.
#include "host/golden_tests.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include <dtl/dtl.hpp>

#include "host/ending_signals.h"
#include "host/input_file.h"
#include "host/report.h"
#include "host/run_options.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// What every case runs with unless its options say otherwise. The options come after these, and
// for a single-valued option the last one given counts.
const std::vector<std::string> kDefaults = {"--now", "2026-12-11T09:30:00", "--locale", "ja-JP", "--timeout", "60"};
constexpr const char* kExpected[] = {"expected.stdout", "expected.stderr"};

struct Output {
  std::string Out, Err;
  std::string Trouble;  // why the run did not end normally, or ""
};

// vesk test's stdout, written as it goes. Once a write fails nothing more is written and Error
// holds its errno.
class Printer {
 public:
  void operator()(std::string_view Text) {
    if (Error == 0) WriteAll(STDOUT_FILENO, Text, Error);
  }
  int Error = 0;
};

std::string Slurp(int Fd) {
  std::string Data;
  lseek(Fd, 0, SEEK_SET);
  char Buffer[65536];
  for (ssize_t N; (N = read(Fd, Buffer, sizeof Buffer)) > 0;) Data.append(Buffer, static_cast<std::size_t>(N));
  return Data;
}

// A case's file, read as vesk run reads its input: a regular file of bounded size, so that a FIFO
// or a link to /dev/zero can neither hold the tests up nor grow them. nullopt with Trouble set
// when it cannot be read.
std::optional<std::string> ReadCaseFile(const fs::path& P, std::string& Trouble) {
  host::InputFailure Why{};
  std::optional<std::string> Data = host::ReadInputFile(P.string(), Why);
  if (!Data) Trouble = host::InputFailureText(Why, "file", P.filename().string());
  return Data;
}

// Writes an expected file, refusing anything but a regular file (opening a FIFO for writing would
// wait for a reader).
bool WriteText(const fs::path& P, std::string_view Data) {
  const int F = open(P.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (F < 0) return false;
  struct stat St {};
  int Error = 0;
  const bool Ok = fstat(F, &St) == 0 && S_ISREG(St.st_mode) && ftruncate(F, 0) == 0 && WriteAll(F, Data, Error);
  return close(F) == 0 && Ok;
}

std::string Self() {
  std::error_code Ec;
  fs::path P = fs::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::string("vesk") : P.string();
}

// A scratch copy of a folder, removed with the object: the data folder of a case's run, so that
// what the run writes (SaveMsgToFile, a program it starts) stays out of the library. Regular files
// and folders are copied; links to files are copied as the files; links to folders, FIFOs and
// devices are left out.
class ScratchCopy {
 public:
  explicit ScratchCopy(const fs::path& From) {
    std::string Pattern = (fs::temp_directory_path(Ec_) / "vesk-test-XXXXXX").string();
    if (Ec_ || mkdtemp(Pattern.data()) == nullptr) {
      Trouble = "cannot make a scratch folder: " + std::string(std::strerror(errno));
      return;
    }
    Path_ = Pattern;
    Copy(From, Path_);
    if (Ec_) Trouble = "cannot copy its data folder to a scratch folder: " + Ec_.message();
  }
  ~ScratchCopy() {
    std::error_code Ignored;
    if (!Path_.empty()) fs::remove_all(Path_, Ignored);
  }
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;

  const fs::path& Path() const { return Path_; }
  std::string Trouble;  // why there is no copy, or ""

 private:
  void Copy(const fs::path& From, const fs::path& To) {
    for (const fs::directory_entry& E : fs::directory_iterator(From, Ec_)) {
      // What cannot be looked at (a dangling link) is left out, as a device is.
      std::error_code Unseen;
      const fs::path Target = To / E.path().filename();
      if (!E.is_symlink(Unseen) && E.is_directory(Unseen)) {
        fs::create_directory(Target, Ec_);
        if (!Ec_) Copy(E.path(), Target);
      } else if (E.is_regular_file(Unseen)) {
        fs::copy_file(E.path(), Target, Ec_);
      }
      if (Ec_) return;
    }
  }

  std::error_code Ec_;
  fs::path Path_;
};

// The signal that is ending vesk test, 0 while none has come, and the case's run, to which the
// signal is passed on: the test ends once that run has ended and its scratch folder is gone.
volatile std::sig_atomic_t EndingSignal = 0;
std::atomic<pid_t> CaseRun{0};

void PassOn(int Signal) {
  EndingSignal = Signal;
  if (const pid_t Pid = CaseRun.load(); Pid > 0) kill(Pid, Signal);
}

Output RunCase(const std::string& Vesk, const fs::path& Case, const std::vector<std::string>& Args) {
  Output R;
  const int Out = memfd_create("vesk-stdout", MFD_CLOEXEC), Err = memfd_create("vesk-stderr", MFD_CLOEXEC);
  if (Out < 0 || Err < 0) {
    R.Trouble = "cannot make a file for the output";
    if (Out >= 0) close(Out);
    if (Err >= 0) close(Err);
    return R;
  }
  std::vector<std::string> Command{Vesk, "run"};
  Command.insert(Command.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& A : Command) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  std::fflush(nullptr);
  // From before the run starts until PassOn can find it, an ending signal waits.
  const sigset_t Ending = EndingSignals();
  sigset_t Before;
  sigprocmask(SIG_BLOCK, &Ending, &Before);
  const pid_t Pid = EndingSignal == 0 ? fork() : -1;
  if (Pid == 0) {
    // Until vesk run handles them its own way, they end it.
    DefaultEndingSignals();
    sigprocmask(SIG_SETMASK, &Before, nullptr);
    const int In = open("/dev/null", O_RDONLY);
    if (chdir(Case.c_str()) != 0 || In < 0 || dup2(In, 0) < 0 || dup2(Out, 1) < 0 || dup2(Err, 2) < 0) _exit(127);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  CaseRun.store(std::max(Pid, pid_t{0}));
  sigprocmask(SIG_SETMASK, &Before, nullptr);
  int Status = 0;
  if (Pid < 0) {
    R.Trouble = "cannot start vesk run";
  } else {
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    CaseRun.store(0);
    if (WIFSIGNALED(Status)) R.Trouble = "vesk run ended by signal " + std::to_string(WTERMSIG(Status));
  }
  R.Out = Slurp(Out);
  R.Err = Slurp(Err);
  // Status 2 is a case that could not run (its options or files are wrong): never an expectation.
  if (Pid > 0 && WIFEXITED(Status) && WEXITSTATUS(Status) >= 2) {
    R.Trouble = "vesk run ended with status " + std::to_string(WEXITSTATUS(Status)) + ": " +
                R.Err.substr(0, R.Err.find('\n'));
  }
  close(Out);
  close(Err);
  return R;
}

// The lines of Text, each with its line break; the last one may have none.
std::vector<std::string> Lines(std::string_view Text) {
  std::vector<std::string> Out;
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    const std::size_t Length = End == std::string_view::npos ? Text.size() : End + 1;
    Out.emplace_back(Text.substr(0, Length));
    Text.remove_prefix(Length);
  }
  return Out;
}

// A hunk's range as GNU diff writes it: "3" for one line, "3,4" for more, and for none the line
// before the place, "2,0" ("0,0" at the start).
std::string Range(std::size_t Before, std::size_t Count) {
  if (Count == 1) return std::to_string(Before + 1);
  return std::to_string(Count == 0 ? Before : Before + 1) + "," + std::to_string(Count);
}

// The unified diff of two texts with three lines of context, as GNU diff -u writes it, a line
// without a line break at the end followed by "\ No newline at end of file".
std::string UnifiedDiff(std::string_view Expected, std::string_view Actual, const std::string& Name) {
  constexpr std::size_t kContext = 3;
  dtl::Diff<std::string> D(Lines(Expected), Lines(Actual));
  D.compose();
  const auto Edits = D.getSes().getSequence();
  std::string Out = "--- " + Name + "\n+++ " + Name + " (actual)\n";
  std::size_t At = 0;
  // The lines of each side before edit At.
  std::size_t Old = 0, New = 0;
  while (At < Edits.size()) {
    // The hunk: from kContext lines before the next change to kContext lines after the last change
    // that fewer than 2 * kContext unchanged lines part from the one before it.
    std::size_t First = At;
    while (First < Edits.size() && Edits[First].second.type == dtl::SES_COMMON) ++First;
    if (First == Edits.size()) break;
    const std::size_t Start = First > At + kContext ? First - kContext : At;
    for (std::size_t I = At; I < Start; ++I) ++Old, ++New;
    std::size_t End = First;
    for (std::size_t Common = 0; End < Edits.size(); ++End) {
      if (Edits[End].second.type != dtl::SES_COMMON) {
        Common = 0;
      } else if (++Common > 2 * kContext) {
        break;
      }
    }
    // End is past the last edit of the hunk and its unchanged lines; keep kContext of them.
    std::size_t Last = End;
    while (Last > First && Edits[Last - 1].second.type == dtl::SES_COMMON) --Last;
    End = std::min(Last + kContext, Edits.size());
    std::size_t OldCount = 0, NewCount = 0;
    for (std::size_t I = Start; I < End; ++I) {
      OldCount += Edits[I].second.type != dtl::SES_ADD;
      NewCount += Edits[I].second.type != dtl::SES_DELETE;
    }
    Out += "@@ -" + Range(Old, OldCount) + " +" + Range(New, NewCount) + " @@\n";
    for (std::size_t I = Start; I < End; ++I) {
      const std::string& Line = Edits[I].first;
      const dtl::edit_t Type = Edits[I].second.type;
      Out += Type == dtl::SES_ADD ? '+' : Type == dtl::SES_DELETE ? '-' : ' ';
      Out += Line;
      if (Line.empty() || Line.back() != '\n') Out += "\n\\ No newline at end of file\n";
    }
    Old += OldCount;
    New += NewCount;
    At = End;
  }
  return Out;
}

bool IsTemplate(const fs::directory_entry& E) {
  std::error_code Ec;
  return E.is_regular_file(Ec) && E.path().extension() == ".vesk";
}

bool Given(const std::vector<std::string>& Args, std::string_view Name) {
  return std::any_of(Args.begin(), Args.end(), [&](const std::string& A) {
    return A == Name || (A.size() > Name.size() && A.compare(0, Name.size(), Name) == 0 && A[Name.size()] == '=');
  });
}

// The value of the last Name option in Args ("--data-dir X" or "--data-dir=X"), or nullopt.
std::optional<std::string> LastValue(const std::vector<std::string>& Args, std::string_view Name) {
  std::optional<std::string> Value;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == Name && I + 1 < Args.size()) {
      Value = Args[++I];
    } else if (A.size() > Name.size() && A.starts_with(Name) && A[Name.size()] == '=') {
      Value = A.substr(Name.size() + 1);
    }
  }
  return Value;
}

struct TestCase {
  fs::path Dir;
  std::string Template;              // as vesk run takes it, from within Dir
  std::vector<std::string> Options;  // the vesk run arguments of the options file
  std::string Trouble;               // why the case cannot run, or ""
};

// The options file of Dir, whose `--template PATH` line is vesk test's own: it lets cases share
// one template instead of each holding a copy. Gives the named template, if any; Trouble tells
// why an options file could not be read.
std::optional<std::string> ReadOptions(const fs::path& Dir, std::vector<std::string>& Options, std::string& Trouble) {
  std::optional<std::string> Named;
  std::error_code Ec;
  const fs::path File = Dir / "options";
  if (!fs::exists(fs::symlink_status(File, Ec)) || Ec) return Named;
  const std::optional<std::string> Text = ReadCaseFile(File, Trouble);
  if (!Text) return Named;
  std::istringstream In(*Text);
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Words = OptionLine(Line);
    constexpr std::string_view Joined = "--template=";
    if (!Words.empty() && Words[0] == "--template") {
      Named = Words.size() == 2 ? Words[1] : "";
    } else if (!Words.empty() && Words[0].rfind(Joined, 0) == 0) {
      Named = Words[0].substr(Joined.size());
    } else {
      for (std::string& A : Words) Options.push_back(std::move(A));
    }
  }
  return Named;
}

// The cases under Dir in name order, Dir itself first when it is one. A case's subfolders are
// searched too, so that a folder can hold a template and the cases that name it.
void FindCases(const fs::path& Dir, std::vector<TestCase>& Cases) {
  std::vector<fs::directory_entry> Entries;
  std::error_code Ec;
  for (const fs::directory_entry& E : fs::directory_iterator(Dir, Ec)) Entries.push_back(E);
  std::sort(Entries.begin(), Entries.end());
  const auto Templates = std::count_if(Entries.begin(), Entries.end(), IsTemplate);
  TestCase C{Dir, {}, {}, {}};
  std::string Unreadable;
  const std::optional<std::string> Named = ReadOptions(Dir, C.Options, Unreadable);
  if (Templates > 1) {
    std::fprintf(stderr, "vesk: warning: '%s' holds %ld templates and is no case (a case holds one): skipped\n",
                 Dir.c_str(), static_cast<long>(Templates));
  } else if (Templates == 1) {
    C.Template = std::find_if(Entries.begin(), Entries.end(), IsTemplate)->path().filename().string();
    if (Named) C.Trouble = "it holds " + C.Template + " and its options name --template " + *Named + ": keep one";
    if (!Unreadable.empty()) C.Trouble = Unreadable;
    Cases.push_back(std::move(C));
  } else if (Named || !Unreadable.empty()) {
    // Options that cannot be read may name a template: the folder is taken for a case.
    C.Template = Named.value_or("");
    if (Named && Named->empty()) C.Trouble = "--template in its options names no file";
    if (!Unreadable.empty()) C.Trouble = Unreadable;
    Cases.push_back(std::move(C));
  }
  for (const fs::directory_entry& E : Entries) {
    if (E.is_directory(Ec)) FindCases(E.path(), Cases);
  }
}

// Runs one case and compares or updates its expected files. Gives "passed", "updated" or, for a
// failure, what to print.
struct Verdict {
  enum { Passed, Updated, Failed } Kind = Failed;
  std::string Text;  // printed for a failure or an update
};

Verdict TestOne(const std::string& Vesk, const TestCase& C, bool Update) {
  const fs::path& Case = C.Dir;
  const std::string Name = Case.string();
  auto Fail = [&Name](const std::string& Why) { return Verdict{Verdict::Failed, "FAIL " + Name + ": " + Why + "\n"}; };
  if (!C.Trouble.empty()) return Fail(C.Trouble);

  // The expected files; missing ones are for --update to write.
  std::optional<std::string> Expected[2];
  std::string Missing;
  std::error_code Ec;
  for (int I = 0; I < 2; ++I) {
    const fs::path File = Case / kExpected[I];
    if (!fs::exists(fs::symlink_status(File, Ec))) {
      Missing += Missing.empty() ? kExpected[I] : std::string(" and ") + kExpected[I];
      continue;
    }
    std::string Trouble;
    Expected[I] = ReadCaseFile(File, Trouble);
    if (!Expected[I]) return Fail(Trouble);
  }

  std::vector<std::string> Args{C.Template};
  Args.insert(Args.end(), kDefaults.begin(), kDefaults.end());
  if (!Given(C.Options, "--ref") && fs::is_regular_file(Case / "message.eml", Ec)) {
    Args.insert(Args.end(), {"--ref", "message.eml"});
  }
  Args.insert(Args.end(), C.Options.begin(), C.Options.end());
  // The data folder is the case folder, or the one its options name, as a scratch copy given last.
  const fs::path Data = Case / LastValue(C.Options, "--data-dir").value_or(".");
  std::optional<ScratchCopy> Scratch;
  if (fs::is_directory(Data, Ec)) {
    Scratch.emplace(Data);
    if (!Scratch->Trouble.empty()) return Fail(Scratch->Trouble);
    Args.insert(Args.end(), {"--data-dir", Scratch->Path().string()});
  }

  const Output R = RunCase(Vesk, Case, Args);
  if (!R.Trouble.empty()) return Fail(R.Trouble);
  if (!Missing.empty() && !Update) {
    return Fail(Missing + " missing: vesk test --update writes the expected files from the output");
  }
  const std::string* Actual[2] = {&R.Out, &R.Err};
  const bool Same = Missing.empty() && *Expected[0] == R.Out && *Expected[1] == R.Err;
  if (Same) return {Verdict::Passed, {}};
  if (Update) {
    for (int I = 0; I < 2; ++I) {
      if (!WriteText(Case / kExpected[I], *Actual[I])) return Fail("cannot write its " + std::string(kExpected[I]));
    }
    return {Verdict::Updated, "updated " + Name + "\n"};
  }
  Verdict V{Verdict::Failed, "FAIL " + Name + "\n"};
  for (int I = 0; I < 2; ++I) {
    if (*Expected[I] != *Actual[I]) V.Text += UnifiedDiff(*Expected[I], *Actual[I], (Case / kExpected[I]).string());
  }
  return V;
}

}  // namespace

std::vector<std::string> OptionLine(std::string_view Line) {
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  const std::size_t First = Line.find_first_not_of(" \t");
  if (First == std::string_view::npos || Line[First] == '#') return {};
  Line.remove_prefix(First);
  const std::size_t Blank = Line.find(' ');
  if (Line.substr(0, 2) == "--" && Blank != std::string_view::npos && Line.substr(0, Blank).find('=') == std::string_view::npos) {
    return {std::string(Line.substr(0, Blank)), std::string(Line.substr(Blank + 1))};
  }
  return {std::string(Line)};
}

int TestCommand(const std::vector<std::string>& Dirs, bool Update) {
  std::vector<TestCase> Cases;
  for (const std::string& D : Dirs) {
    std::error_code Ec;
    if (!fs::is_directory(D, Ec)) Bad("test: '" + D + "' is not a directory");
    const std::size_t Before = Cases.size();
    FindCases(D, Cases);
    // A misspelt folder must not pass for a library whose cases all passed.
    if (Cases.size() == Before) Bad("test: '" + D + "' holds no case (a folder with one *.vesk template)");
  }
  const std::string Vesk = Self();
  HandleEndingSignals(PassOn);
  Printer Print;
  int Passed = 0, Failed = 0, Updated = 0;
  for (const TestCase& C : Cases) {
    const Verdict V = TestOne(Vesk, C, Update);
    // The case's run and scratch folder are gone by now; its verdict says nothing.
    if (EndingSignal != 0) EndBySignal(EndingSignal);
    ++(V.Kind == Verdict::Passed ? Passed : V.Kind == Verdict::Updated ? Updated : Failed);
    Print(V.Text);
    if (Print.Error != 0) break;
  }
  Print(Update ? std::to_string(Passed) + " passed, " + std::to_string(Updated) + " updated, " +
                     std::to_string(Failed) + " failed\n"
               : std::to_string(Passed) + " passed, " + std::to_string(Failed) + " failed\n");
  if (Print.Error != 0) {
    std::fprintf(stderr, "vesk: error: cannot write to stdout: %s\n", std::strerror(Print.Error));
    return 1;
  }
  return Failed == 0 ? 0 : 1;
}

}  // namespace vesk

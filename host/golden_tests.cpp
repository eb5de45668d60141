// Golden tests: each case runs as `vesk run` in a process of its own, so that no run can leak into
// the next one. A run changes process-wide things (the plug-in's one interpreter, the simulated
// desktop, the current directory, the code page) and a timed-out run ends its whole process; a
// fresh process per case costs a few milliseconds and makes each case exactly what `vesk run`
// prints for it.
#include "host/golden_tests.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include <dtl/dtl.hpp>

#include "host/run_options.h"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// What every case runs with unless its options say otherwise. The options come after these, and
// for a single-valued option the last one given counts.
const std::vector<std::string> kDefaults = {"--now", "2026-12-11T09:30:00", "--locale", "ja-JP",
                                            "--data-dir", ".", "--timeout", "60"};

struct Output {
  std::string Out, Err;
  std::string Trouble;  // why the run did not end normally, or ""
};

std::string Slurp(int Fd) {
  std::string Data;
  lseek(Fd, 0, SEEK_SET);
  char Buffer[65536];
  for (ssize_t N; (N = read(Fd, Buffer, sizeof Buffer)) > 0;) Data.append(Buffer, static_cast<std::size_t>(N));
  return Data;
}

std::optional<std::string> ReadText(const fs::path& P) {
  std::FILE* F = std::fopen(P.c_str(), "rb");
  if (!F) return std::nullopt;
  std::string Data;
  char Buffer[65536];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;) Data.append(Buffer, N);
  std::fclose(F);
  return Data;
}

bool WriteText(const fs::path& P, std::string_view Data) {
  std::FILE* F = std::fopen(P.c_str(), "wb");
  if (!F) return false;
  const bool Ok = std::fwrite(Data.data(), 1, Data.size(), F) == Data.size();
  return std::fclose(F) == 0 && Ok;
}

std::string Self() {
  std::error_code Ec;
  fs::path P = fs::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::string("vesk") : P.string();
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
  const pid_t Pid = fork();
  if (Pid == 0) {
    const int In = open("/dev/null", O_RDONLY);
    if (chdir(Case.c_str()) != 0 || In < 0 || dup2(In, 0) < 0 || dup2(Out, 1) < 0 || dup2(Err, 2) < 0) _exit(127);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  if (Pid < 0) {
    R.Trouble = "cannot start vesk run";
  } else {
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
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

std::vector<std::string> Lines(std::string_view Text) {
  std::vector<std::string> Out;
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    Out.emplace_back(Text.substr(0, End));
    if (End == std::string_view::npos) {
      Out.back() += "\\ no line break at the end";
      break;
    }
    Text.remove_prefix(End + 1);
  }
  return Out;
}

std::string UnifiedDiff(std::string_view Expected, std::string_view Actual, const std::string& Name) {
  dtl::Diff<std::string> D(Lines(Expected), Lines(Actual));
  D.compose();
  D.composeUnifiedHunks();
  std::ostringstream S;
  S << "--- " << Name << "\n+++ " << Name << " (actual)\n";
  D.printUnifiedFormat(S);
  return S.str();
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

struct TestCase {
  fs::path Dir;
  std::string Template;              // as vesk run takes it, from within Dir
  std::vector<std::string> Options;  // the vesk run arguments of the options file
  std::string Trouble;               // why the case cannot run, or ""
};

// The options file of Dir, whose `--template PATH` line is vesk test's own: it lets cases share
// one template instead of each holding a copy. Gives the named template, if any.
std::optional<std::string> ReadOptions(const fs::path& Dir, std::vector<std::string>& Options) {
  std::optional<std::string> Named;
  const std::optional<std::string> Text = ReadText(Dir / "options");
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
  const std::optional<std::string> Named = ReadOptions(Dir, C.Options);
  if (Templates > 1) {
    std::fprintf(stderr, "vesk: warning: '%s' holds %ld templates and is no case (a case holds one): skipped\n",
                 Dir.c_str(), static_cast<long>(Templates));
  } else if (Templates == 1) {
    C.Template = std::find_if(Entries.begin(), Entries.end(), IsTemplate)->path().filename().string();
    if (Named) C.Trouble = "it holds " + C.Template + " and its options name --template " + *Named + ": keep one";
    Cases.push_back(std::move(C));
  } else if (Named) {
    C.Template = *Named;
    if (Named->empty()) C.Trouble = "--template in its options names no file";
    Cases.push_back(std::move(C));
  }
  for (const fs::directory_entry& E : Entries) {
    if (E.is_directory(Ec)) FindCases(E.path(), Cases);
  }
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
    FindCases(D, Cases);
  }
  const std::string Vesk = Self();
  int Passed = 0, Failed = 0, Updated = 0;
  for (const TestCase& C : Cases) {
    const fs::path& Case = C.Dir;
    if (!C.Trouble.empty()) {
      std::printf("FAIL %s: %s\n", Case.c_str(), C.Trouble.c_str());
      ++Failed;
      continue;
    }
    std::vector<std::string> Args{C.Template};
    Args.insert(Args.end(), kDefaults.begin(), kDefaults.end());
    std::error_code Ec;
    if (!Given(C.Options, "--ref") && fs::is_regular_file(Case / "message.eml", Ec)) {
      Args.insert(Args.end(), {"--ref", "message.eml"});
    }
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());

    const Output R = RunCase(Vesk, Case, Args);
    const std::string ExpectedOut = ReadText(Case / "expected.stdout").value_or("");
    const std::string ExpectedErr = ReadText(Case / "expected.stderr").value_or("");
    const bool Same = R.Trouble.empty() && R.Out == ExpectedOut && R.Err == ExpectedErr;
    if (Update && R.Trouble.empty()) {
      if (!Same || !fs::exists(Case / "expected.stdout", Ec) || !fs::exists(Case / "expected.stderr", Ec)) {
        if (!WriteText(Case / "expected.stdout", R.Out) || !WriteText(Case / "expected.stderr", R.Err)) {
          std::printf("FAIL %s: cannot write its expected files\n", Case.c_str());
          ++Failed;
          continue;
        }
        std::printf("updated %s\n", Case.c_str());
        ++Updated;
      } else {
        ++Passed;
      }
      continue;
    }
    if (Same) {
      ++Passed;
      continue;
    }
    ++Failed;
    std::printf("FAIL %s%s\n", Case.c_str(), R.Trouble.empty() ? "" : (": " + R.Trouble).c_str());
    if (!R.Trouble.empty()) continue;
    if (R.Out != ExpectedOut) std::fputs(UnifiedDiff(ExpectedOut, R.Out, (Case / "expected.stdout").string()).c_str(), stdout);
    if (R.Err != ExpectedErr) std::fputs(UnifiedDiff(ExpectedErr, R.Err, (Case / "expected.stderr").string()).c_str(), stdout);
  }
  if (Update) {
    std::printf("%d passed, %d updated, %d failed\n", Passed, Updated, Failed);
  } else {
    std::printf("%d passed, %d failed\n", Passed, Failed);
  }
  std::fflush(stdout);
  return Failed == 0 ? 0 : 1;
}

}  // namespace vesk

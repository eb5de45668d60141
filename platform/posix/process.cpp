// Processes and the shell's "open" verb, over posix_spawnp.
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include "desktop.h"

extern char** environ;

namespace platform {
namespace {

// Children started without waiting; reaped later so that they do not stay zombies.
std::vector<pid_t> Unwaited;
// The child StartProcess waits for, 0 when none; read by another thread in EndWaitedProcess.
std::atomic<pid_t> Waited{0};
std::atomic<bool> OutputToStderr{false};

// How a child starts: as one of this process's group, or as the program StartProcess waits for.
enum class ChildKind { Free, WaitedFor };

// Owns a spawn's attributes and file actions.
class SpawnSetup {
 public:
  explicit SpawnSetup(ChildKind Kind) {
    posix_spawnattr_init(&Attr);
    posix_spawn_file_actions_init(&Actions);
    // The host may ignore SIGPIPE to see write errors as errors; its children get the default back.
    sigset_t Default;
    sigemptyset(&Default);
    sigaddset(&Default, SIGPIPE);
    posix_spawnattr_setsigdefault(&Attr, &Default);
    // Nor does a child inherit the signals the starting thread holds back (StartProcess holds back
    // all of them while a waited-for program starts).
    sigset_t None;
    sigemptyset(&None);
    posix_spawnattr_setsigmask(&Attr, &None);
    short Flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (Kind == ChildKind::WaitedFor) {
      // A process group of its own, so that EndWaitedProcess ends whatever the program started as
      // well. Outside the terminal's foreground group a read of the terminal would stop it for
      // good, and the client gives its programs no console anyway: its input is empty.
      posix_spawnattr_setpgroup(&Attr, 0);
      Flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawnattr_setflags(&Attr, Flags);
    if (OutputToStderr.load()) posix_spawn_file_actions_adddup2(&Actions, STDERR_FILENO, STDOUT_FILENO);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t Attr;
  posix_spawn_file_actions_t Actions;
};

// Every signal waits while one lives, on the thread that made it.
class AllSignalsHeldBack {
 public:
  AllSignalsHeldBack() {
    sigset_t All;
    sigfillset(&All);
    pthread_sigmask(SIG_BLOCK, &All, &Before);
  }
  ~AllSignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &Before, nullptr); }
  AllSignalsHeldBack(const AllSignalsHeldBack&) = delete;
  AllSignalsHeldBack& operator=(const AllSignalsHeldBack&) = delete;

 private:
  sigset_t Before;
};

void Reap() {
  std::erase_if(Unwaited, [](pid_t Pid) { return waitpid(Pid, nullptr, WNOHANG) != 0; });
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// One argument after the program name, by the rules of CommandLineToArgvW: 2n backslashes and a
// quote give n backslashes and open or close a quoted part, 2n+1 backslashes and a quote give n
// backslashes and a literal quote, other backslashes are literal; within quotes, every third
// quote of a run of quotes is literal.
std::string NextArgument(std::string_view S, std::size_t& I) {
  std::string Arg;
  int Quotes = 0;  // 1 inside a quoted part
  std::size_t Backslashes = 0;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    if (IsBlank(C) && Quotes == 0) break;
    if (C == '\\') {
      Arg += C;
      ++Backslashes;
      continue;
    }
    if (C != '"') {
      Arg += C;
      Backslashes = 0;
      continue;
    }
    Arg.resize(Arg.size() - Backslashes / 2);
    if (Backslashes % 2 == 1) {
      Arg.back() = '"';
      Backslashes = 0;
      continue;
    }
    Backslashes = 0;
    ++Quotes;
    while (I + 1 < S.size() && S[I + 1] == '"') {
      ++I;
      if (++Quotes == 3) {
        Arg += '"';
        Quotes = 0;
      }
    }
    if (Quotes == 2) Quotes = 0;
  }
  return Arg;
}

void SkipBlanks(std::string_view S, std::size_t& I) {
  while (I < S.size() && IsBlank(S[I])) ++I;
}

void AppendArguments(std::string_view S, std::size_t I, std::vector<std::string>& Argv) {
  SkipBlanks(S, I);
  while (I < S.size()) {
    Argv.push_back(NextArgument(S, I));
    SkipBlanks(S, I);
  }
}

// The program name takes no escapes: quoted, it runs to the next quote; otherwise to a blank.
std::vector<std::string> SplitCommandLine(std::string_view S) {
  std::vector<std::string> Argv;
  std::size_t I = 0;
  std::string Program;
  if (I < S.size() && S[I] == '"') {
    const std::size_t End = S.find('"', 1);
    Program = std::string(S.substr(1, End == std::string_view::npos ? std::string_view::npos : End - 1));
    I = End == std::string_view::npos ? S.size() : End + 1;
  } else {
    while (I < S.size() && !IsBlank(S[I])) Program += S[I++];
  }
  Argv.push_back(std::move(Program));
  AppendArguments(S, I, Argv);
  return Argv;
}

// The spawn result: 0, or the errno of the failure.
int Spawn(const std::vector<std::string>& Arguments, ChildKind Kind, pid_t& Pid) {
  if (Arguments.empty() || Arguments[0].empty()) return ENOENT;
  std::vector<std::string> Utf8;
  for (const std::string& A : Arguments) Utf8.push_back(ToUtf8(A));
  std::vector<char*> Argv;
  for (std::string& A : Utf8) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  SpawnSetup Setup(Kind);
  return posix_spawnp(&Pid, Argv[0], &Setup.Actions, &Setup.Attr, Argv.data(), environ);
}

std::uint32_t Wait(pid_t Pid) {
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(Status)) return static_cast<std::uint32_t>(WEXITSTATUS(Status));
  // Killed by a signal: the code a shell would report.
  if (WIFSIGNALED(Status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(Status));
  return 1;
}

}  // namespace

void desktop::SetChildOutputToStderr(bool On) { OutputToStderr.store(On); }

void desktop::EndWaitedProcess() {
  // The child leads its own group, and until it is reaped its number cannot be reused, so this
  // ends no stranger. An atomic load and kill: safe in a signal handler.
  if (const pid_t Pid = Waited.load(); Pid > 0) kill(-Pid, SIGKILL);
}

ProcessResult StartProcess(std::string_view CommandLine, bool DoWait) {
  static_assert(std::atomic<pid_t>::is_always_lock_free, "EndWaitedProcess reads Waited in a signal handler");
  Reap();
  ProcessResult R;
  pid_t Pid = 0;
  if (!DoWait) {
    if (Spawn(SplitCommandLine(CommandLine), ChildKind::Free, Pid) != 0) return R;
    R.Started = true;
    Unwaited.push_back(Pid);
    return R;
  }
  {
    // No handler runs on this thread from before the program starts until EndWaitedProcess can
    // find it: a signal that comes meanwhile waits, and its handler then ends the program too.
    const AllSignalsHeldBack Held;
    if (Spawn(SplitCommandLine(CommandLine), ChildKind::WaitedFor, Pid) != 0) return R;
    Waited.store(Pid);
  }
  R.Started = true;
  R.ExitCode = Wait(Pid);
  Waited.store(0);
  return R;
}

std::uint32_t ShellOpen(std::string_view File, std::string_view Parameters) {
  constexpr std::uint32_t kOpened = 42, kFileNotFound = 2, kNoAssociation = 31;
  Reap();
  std::vector<std::string> Argv{std::string(File)};
  // The shell looks in the current directory before the search path.
  struct stat St {};
  if (!File.empty() && File.find('/') == std::string_view::npos && stat(ToUtf8(File).c_str(), &St) == 0) {
    Argv[0] = "./" + Argv[0];
  }
  AppendArguments(Parameters, 0, Argv);
  pid_t Pid = 0;
  const int Error = Spawn(Argv, ChildKind::Free, Pid);
  if (Error == ENOENT || Error == ENOTDIR) return kFileNotFound;
  if (Error != 0) return kNoAssociation;
  Unwaited.push_back(Pid);
  return kOpened;
}

}  // namespace platform

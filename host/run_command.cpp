// `vesk run`.
#include "host/run_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "host/answers.h"
#include "host/check_command.h"
#include "host/diagnostic.h"
#include "host/ending_signals.h"
#include "host/headless_host.h"
#include "host/input_file.h"
#include "host/report.h"
#include "host/template_text.h"
#include "host/trace.h"
#include "platform/platform.h"
#include "plugin/entry_points.h"
#include "plugin/plugin_state.h"

namespace vesk {

namespace desk = platform::desktop;
using Clock = std::chrono::steady_clock;

namespace {

// The referenced message's place in the host's store.
constexpr const char* kRefFolder = "vesk.mb\\Inbox\\";
constexpr std::uint32_t kRefNumber = 1;
// The starts of the messages the plug-in shows when a run fails: its general one and a routine's.
constexpr std::string_view kGeneralError = "Error occurred while executing VESK Script.";
constexpr std::string_view kRoutineErrors[] = {"Error occured in ", "Undefined function / procedure call",
                                                "Error code "};

// A backstop for runs that block without pumping messages (Sleep, a waited-for program), which the
// host timer cannot reach: past the timeout and a grace period it ends the waited-for program and
// the process. It starts before the input is read, so the timeout bounds the whole run.
class Watchdog {
 public:
  Watchdog(int Seconds, Clock::time_point Deadline)
      : Seconds_(Seconds), Deadline_(Deadline), Thread_(ThreadWithoutEndingSignals([this] { Watch(); })) {}
  ~Watchdog() {
    {
      std::lock_guard Lock(Mutex_);
      Done_ = true;
    }
    Wake_.notify_one();
    Thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock Lock(Mutex_);
    if (Wake_.wait_until(Lock, Deadline_ + std::chrono::seconds(2), [this] { return Done_; })) return;
    desk::EndWaitedProcess();
    std::fprintf(stderr, "vesk: error: timed out after %d s\n", Seconds_);
    std::fflush(stderr);
    _exit(1);
  }

  int Seconds_;
  Clock::time_point Deadline_;
  std::mutex Mutex_;
  std::condition_variable Wake_;
  bool Done_ = false;
  std::thread Thread_;
};

bool StartsWith(std::string_view S, std::string_view Prefix) { return S.substr(0, Prefix.size()) == Prefix; }

// What the client learnt of a failed run: the status text the plug-in leaves on the compose window
// ("VESK: line 9, column 15: ..."), or, for a run that failed before it had a place to report, the
// error dialog it showed.
std::optional<RunFailure> LearnFailure(const host::Record& Log, platform::WindowHandle Window) {
  std::optional<RunFailure> Failure;
  for (const host::StatusText& S : Log.StatusTexts) {
    if (S.Window == Window) Failure = ParseFailureStatus(S.Text);
  }
  if (Failure) return Failure;
  for (const host::Dialog& D : Log.Dialogs) {
    if (D.Request.Caption != "Error") continue;
    const std::string_view Text = D.Request.Text;
    if (StartsWith(Text, kGeneralError)) return RunFailure{0, 0, std::string(kGeneralError)};
    for (std::string_view R : kRoutineErrors) {
      if (StartsWith(Text, R)) return RunFailure{0, 0, OneLine(Text)};
    }
  }
  return std::nullopt;
}

// The note for the run's failure F in the template Text (in the code page). Reading the template
// again can take longer than the run did (an error early in a template that a long ELSE IF ladder
// follows), and a timeout bounds that too: past the deadline the catalogue's note stands in, and
// Abandoned says that the reading goes on in a thread of its own, which only the end of the process
// stops.
std::string NoteFor(std::string Text, const RunFailure& F, std::optional<Clock::time_point> Deadline,
                    bool& Abandoned) {
  Abandoned = false;
  if (F.Line == 0) return FailureNote({}, F);
  if (!Deadline) return FailureNote(CheckTemplate(Text), F);
  struct Reading {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Ready = false;
    std::vector<TPPADiagnostic> Found;
  };
  // Shared, so that an abandoned reading still has its state. Only the reading runs on the thread:
  // the conversions to UTF-8 switch the locale for a moment, and stay on this one.
  auto R = std::make_shared<Reading>();
  std::thread Reader = ThreadWithoutEndingSignals([R, Text = std::move(Text)] {
    std::vector<TPPADiagnostic> Found;
    try {
      Found = RawFindings(Text);
    } catch (...) {
      // Nothing found: the catalogue's note stands in.
    }
    std::lock_guard Lock(R->Mutex);
    R->Found = std::move(Found);
    R->Ready = true;
    R->Done.notify_one();
  });
  std::unique_lock Lock(R->Mutex);
  if (!R->Done.wait_until(Lock, *Deadline, [&R] { return R->Ready; })) {
    Lock.unlock();
    Reader.detach();
    Abandoned = true;
    return FailureNote({}, F);
  }
  Lock.unlock();
  Reader.join();
  return FailureNote(ShownFindings(R->Found), F);
}

}  // namespace

int RunCommand(const RunOptions& O) {
  // A program the run waits for leads a process group of its own, which a Ctrl-C at the terminal
  // does not reach: a signal that ends vesk ends that program first.
  HandleEndingSignals([](int Signal) {
    desk::EndWaitedProcess();
    EndBySignal(Signal);
  });
  const Clock::time_point Deadline = Clock::now() + std::chrono::seconds(O.Timeout.value_or(0));
  std::optional<Watchdog> Guard;
  if (O.Timeout) Guard.emplace(*O.Timeout, Deadline);

  // Input files are named relative to where vesk was started, before the data folder is entered.
  const std::string Text = ReadTemplateFile(O.Template);

  host::HostOptions HO;
  if (O.DataDir) {
    std::error_code Ec;
    if (!std::filesystem::is_directory(*O.DataDir, Ec)) Bad("--data-dir '" + *O.DataDir + "' is not a directory");
    HO.DataFolder = std::filesystem::absolute(*O.DataDir, Ec).lexically_normal().string();
  }
  host::HeadlessHost Host(std::move(HO));
  // The locale decides the code page, so it comes before any text is converted.
  desk::SetLocale(O.Locale);
  if (O.Now) desk::SetClock(*O.Now);
  desk::SetChildOutputToStderr(true);

  host::HeaderList Headers;
  if (O.Ref) {
    std::string Error;
    std::optional<host::Message> M = host::LoadMessageFile(*O.Ref, Error);
    if (!M) Bad(Error);
    if (!M->Lossy.empty()) Warn("message file '" + *O.Ref + "', " + M->Lossy + ": " + LossyText());
    std::string Id = host::MailId(kRefFolder, kRefNumber);
    Host.AddMessage(Id, std::move(*M));
    Host.SetCurrentMail(Id);
    Headers.emplace_back("X-Becky-Ref", host::RefValue(kRefFolder, kRefNumber));
  }
  std::string TemplateText = ToCodePage(Text, "'" + O.Template + "'");
  if (!O.Signatures.empty()) {
    std::vector<std::string> Names;
    for (const std::string& S : O.Signatures) Names.push_back(ToCodePage(S, "--signature '" + S + "'"));
    Host.SetSignatures(std::move(Names));
  }
  for (std::size_t I = 0; I < O.Answers.size(); ++I) {
    ToCodePage(O.Answers[I], "--answer " + std::to_string(I + 1));
  }
  // The template goes to the window without a copy, of which a run makes enough of its own; the
  // note's reading converts it again.
  host::ComposeWindow& Compose = Host.CreateCompose(std::move(TemplateText), std::move(Headers));

  if (O.Interactive) {
    Host.SetAnswerer(AskOnTerminal);
  } else {
    Host.SetAnswerer(QueuedAnswers(O.Answers));
    Host.OnDialog([](const host::Dialog& D) {
      std::fputs(DialogLine(D.Request).c_str(), stderr);
      std::fflush(stderr);
    });
  }

  if (!Host.LoadPlugin()) {
    std::fputs("vesk: error: the plug-in refused to load (the host API is incomplete)\n", stderr);
    return 1;
  }
  Host.Start();

  // --trace: a tool's hook on the plug-in's interpreter, for the author who wants to see what ran.
  std::optional<Tracer> Trace;
  if (O.Trace && State().PPA1) {
    Trace.emplace(O.Template, stderr);
    // The lines are found at the first statement: only a template whose run starts, its lines
    // within the run's memory, gets a list of them.
    std::vector<std::string_view> Lines;
    State().PPA1->StatementTrace = [&Trace, &Text, Lines](int Line, int Column) mutable {
      if (Lines.empty()) Lines = SourceLines(Text);
      const std::string_view L = Line >= 1 && static_cast<std::size_t>(Line) <= Lines.size() ? Lines[Line - 1] : "";
      Trace->Statement(Line, FromColumn(L, Column));
    };
    State().PPA1->AssignmentTrace = [&Trace](const std::string& Name, const std::string& Value) {
      Trace->Assignment(Name, Value);
    };
  }

  // At the deadline the host does what the client does when it is closed during a run: it calls
  // BKC_OnExit, and the plug-in ends the run.
  bool TimedOut = false;
  std::uintptr_t Timer = 0;
  if (O.Timeout) {
    Timer = desk::SetTimer(std::chrono::milliseconds(50), [&TimedOut, &Host, Deadline] {
      if (TimedOut || Clock::now() < Deadline) return;
      TimedOut = true;
      Host.Exit();
    });
  }
  const int Mode = O.Mode.value_or(O.Ref ? 5 : 0);
  Host.OpenCompose(Compose.Window, Mode);
  if (Timer) desk::KillTimer(Timer);

  const std::optional<RunFailure> Failure = TimedOut ? std::nullopt : LearnFailure(Host.Log(), Compose.Window);
  const bool Ran = !Host.Log().TextsSet.empty();
  Host.Exit();
  Host.UnloadPlugin();
  // Of the record, the effect lines want the headers and attachments yet; a copy of each text the
  // run set and a command for each line the caret went down are done with, and their memory is
  // wanted for the template's second reading.
  Host.Log().TextsSet = std::vector<std::string>();
  Host.Log().Commands = std::vector<std::string>();
  std::string Note;
  bool Abandoned = false;
  if (Failure) {
    Note = NoteFor(platform::FromUtf8(Text), *Failure, O.Timeout ? std::optional(Deadline) : std::nullopt, Abandoned);
  }
  // The output is written without a time limit: a reader may take its time.
  Guard.reset();

  int Status = TimedOut || Failure ? 1 : 0;
  const std::string Out = CrLfToLf(Utf8(Compose.Text));
  int WriteError = 0;
  if (!WriteAll(STDOUT_FILENO, Out, WriteError)) {
    std::fprintf(stderr, "vesk: error: cannot write the compose text to stdout: %s\n", std::strerror(WriteError));
    Status = 1;
  }

  std::string Err;
  if (TimedOut) {
    Err += "vesk: error: timed out after " + std::to_string(*O.Timeout) + " s\n";
  } else if (Failure) {
    DiagnosticStyle Style;
    Style.Color = UseColor(O.Color);
    Err += FormatDiagnostic(O.Template, Text, *Failure, Note, Style);
  } else if (!Ran) {
    // The client opens a template for editing in that mode, and runs nothing.
    const std::string Why = Mode == kCompTemplate ? "the client runs no template in mode " + std::to_string(Mode) +
                                                        " (" + CompModeNameOf(Mode) + ")"
                                                  : NoTemplateReason(Text, O.Template);
    Err += "vesk: note: no template ran: " + Why + "\n";
  }
  Err += EffectLines(Host.Log(), Compose);
  std::fputs(Err.c_str(), stderr);
  std::fflush(stderr);
  // The abandoned reading would run on while the process's objects are destroyed under it.
  if (Abandoned) _exit(Status);
  return Status;
}

}  // namespace vesk

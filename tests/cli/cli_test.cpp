// The vesk command line, run as a process: stdout, stderr and the exit status of each option,
// output line kind and failure.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sanitizers.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  std::string Out, Err;
  int Status = -1;
};

std::string Binary() {
  const char* Env = std::getenv("VESK_BINARY");
  return Env && *Env ? Env : VESK_BINARY;
}

// VESK_WRAPPER, split at blanks: a command that vesk runs under (valgrind and its options).
std::vector<std::string> Wrapper() {
  std::vector<std::string> Words;
  const char* Env = std::getenv("VESK_WRAPPER");
  std::istringstream In(Env ? Env : "");
  for (std::string W; In >> W;) Words.push_back(W);
  return Words;
}

std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

void Spit(const fs::path& P, std::string_view Text) {
  std::ofstream(P, std::ios::binary) << Text;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vesk-cli-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Writes a template into the scratch folder and gives its path.
  std::string Template(std::string_view Text, const std::string& Name = "t.vesk") {
    Spit(Dir / Name, Text);
    return (Dir / Name).string();
  }
  static std::string Data(const std::string& Name) { return std::string(VESK_CLI_DATA) + "/" + Name; }

  // Where vesk's stdout goes: a file that is read back, /dev/full, or a pipe already closed.
  enum class Sink { File, Full, ClosedPipe };

  // Runs vesk in the scratch folder with stdin from /dev/null, or from Input when given.
  Result Run(const std::vector<std::string>& Args, Sink To = Sink::File, const std::string* Input = nullptr) {
    return Finish(Start(Args, To, Input), To);
  }

  // Run in two halves, for a test that acts while vesk runs.
  pid_t Start(const std::vector<std::string>& Args, Sink To = Sink::File, const std::string* Input = nullptr) {
    const fs::path Out = Dir / "stdout", Err = Dir / "stderr", Typed = Dir / "stdin";
    if (Input) Spit(Typed, *Input);
    int Pipe[2] = {-1, -1};
    if (To == Sink::ClosedPipe && pipe(Pipe) == 0) close(Pipe[0]);
    std::vector<std::string> Command = Wrapper();
    Command.push_back(Binary());
    Command.insert(Command.end(), Args.begin(), Args.end());
    pid_t Pid = fork();
    if (Pid == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(127);
      const rlimit Limit{AddressSpace, AddressSpace};
      if (AddressSpace != 0 && setrlimit(RLIMIT_AS, &Limit) != 0) _exit(127);
      int In = open(Input ? Typed.c_str() : "/dev/null", O_RDONLY);
      int O = To == Sink::Full ? open("/dev/full", O_WRONLY)
              : To == Sink::ClosedPipe ? Pipe[1]
                                       : open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int E = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(In, 0);
      dup2(O, 1);
      dup2(E, 2);
      std::vector<char*> Argv;
      for (std::string& A : Command) Argv.push_back(A.data());
      Argv.push_back(nullptr);
      execvp(Argv[0], Argv.data());
      _exit(127);
    }
    if (Pipe[1] >= 0) close(Pipe[1]);
    return Pid;
  }

  Result Finish(pid_t Pid, Sink To = Sink::File) {
    const fs::path Out = Dir / "stdout", Err = Dir / "stderr";
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Result R;
    R.Out = To == Sink::File ? Slurp(Out) : std::string();
    R.Err = Slurp(Err);
    R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return R;
  }

  // Runs vesk with stderr on a terminal and TERM set to Term, or unset when it is null; gives what
  // the terminal showed.
  std::string RunOnTerminal(const std::vector<std::string>& Args, const char* Term) {
    int Master = -1, Slave = -1;
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
    std::vector<std::string> Command = Wrapper();
    Command.push_back(Binary());
    Command.insert(Command.end(), Args.begin(), Args.end());
    const pid_t Pid = fork();
    if (Pid == 0) {
      if (chdir(Dir.c_str()) != 0) _exit(127);
      Term ? setenv("TERM", Term, 1) : unsetenv("TERM");
      dup2(open("/dev/null", O_RDONLY), 0);
      dup2(open("/dev/null", O_WRONLY), 1);
      dup2(Slave, 2);
      close(Master);
      close(Slave);
      std::vector<char*> Argv;
      for (std::string& A : Command) Argv.push_back(A.data());
      Argv.push_back(nullptr);
      execvp(Argv[0], Argv.data());
      _exit(127);
    }
    close(Slave);
    std::string Shown;
    char Buffer[4096];
    for (ssize_t N; (N = read(Master, Buffer, sizeof Buffer)) > 0;) Shown.append(Buffer, static_cast<std::size_t>(N));
    close(Master);
    waitpid(Pid, nullptr, 0);
    return Shown;
  }

  fs::path Dir;
  // The address space vesk runs with, or 0 for no limit of the test's own.
  rlim_t AddressSpace = 0;
};

constexpr const char* kNow = "--now=2026-12-11T21:03:05";

TEST_F(Cli, ReplyQuotesTheReferencedMessageAndReportsEffects) {
  std::string T = Template(
      "// BEGIN_VESK\n"
      "Println('Dear ' + refFrom + ' (' + refLines + ' lines)');\n"
      "OriginalMessage('> ');\n"
      "SetHeader('Subject', 'Re: ' + refSub);\n"
      "SetHeader('X-Note', 'one');\n"
      "SetHeader('subject', 'Re: ' + refSub + '!');\n"
      "SetCursor(3);\n");
  Result R = Run({"run", T, "--ref", Data("reply.eml")});
  EXPECT_EQ(R.Out, "Dear \"Alice Example\" <alice@example.com> (2 lines)\n> first line\n> second line\n");
  // One line per header, in the order first set, with its final value.
  EXPECT_EQ(R.Err, "header: Subject: Re: Lunch!\nheader: X-Note: one\ncaret: 3\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, RunValuesFollowModeClockAndLocale) {
  std::string T = Template(
      "// BEGIN_VESK\n"
      "Println(CompMode + '|' + Today + '|' + Now + '|' + DoW + '|' + Year + Month + Date + Hour + Minute);\n");
  struct Case {
    std::vector<std::string> Extra;
    std::string Out;
  } Cases[] = {
      {{}, "COMP_NEW|2026/12/11|21:03:05|\xE9\x87\x91|202612112103\n"},
      {{"--ref", Data("reply.eml")}, "COMP_REPLY|2026/12/11|21:03:05|\xE9\x87\x91|202612112103\n"},
      {{"--mode", "10"}, "COMP_FWD|2026/12/11|21:03:05|\xE9\x87\x91|202612112103\n"},
      {{"--mode", "comp_reply_all"}, "COMP_REPLY_ALL|2026/12/11|21:03:05|\xE9\x87\x91|202612112103\n"},
      {{"--mode=-1", "--locale", "en-US"}, "COMP_MODE_ERR|12/11/2026|9:03:05 PM|Fri|202612112103\n"},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Args{"run", T, kNow};
    Args.insert(Args.end(), C.Extra.begin(), C.Extra.end());
    Result R = Run(Args);
    EXPECT_EQ(R.Out, C.Out) << C.Extra.size();
    EXPECT_EQ(R.Status, 0);
  }
}

TEST_F(Cli, TextsThatDoNotRunComeBackUnchanged) {
  // Mode 3 never runs a template; a text without the marker is no template.
  for (const char* Mode : {"3", "comp_template"}) {
    Result R = Run({"run", Template("// BEGIN_VESK\r\nPrintln('x');\r\n"), "--mode", Mode});
    EXPECT_EQ(R.Out, "// BEGIN_VESK\nPrintln('x');\n");
    EXPECT_EQ(R.Err, "vesk: note: no template ran: the client runs no template in mode 3 (COMP_TEMPLATE)\n");
    EXPECT_EQ(R.Status, 0);
  }
  const Result R = Run({"run", Template("Dear all,\n\xE3\x81\x82\n")});
  EXPECT_EQ(R.Out, "Dear all,\n\xE3\x81\x82\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, OnlyCrLfBecomesLf) {
  Result R = Run({"run", Template("// BEGIN_VESK\nPrintln('a'#13'b');\nPrintln('c'#10);\nPrintln(#13#13);\n")});
  EXPECT_EQ(R.Out, "a\rb\nc\n\n\r\r\n");
}

TEST_F(Cli, ReferencedMessagesAreDecoded) {
  std::string T = Template("// BEGIN_VESK\nPrintln(refFrom + '|' + refSub + '|' + refLines);\nOriginalMessage('');\n");
  struct Case {
    const char* File;
    std::string Out;
  } Cases[] = {
      // HTML goes through the plug-in's HTML-to-text conversion; é has no place in code page 932.
      {"html.eml", "news@example.net|caf?|3\n\na<bx\n\xE6\x97\xA5\xE6\x9C\xAC\n"},
      {"iso2022jp.eml",
       "\xE5\xB1\xB1\xE7\x94\xB0 <yamada@example.jp>|test|1\n"
       "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAF\xE5\x8D\x81\xE6\x99\x82\xE3\x81\x8B\xE3\x82\x89\n"},
      // The first text/plain part wins over an earlier HTML one; base64 undone.
      {"alternative.eml", "carol@example.com|alt|1\nplain part\n"},
  };
  for (const Case& C : Cases) {
    Result R = Run({"run", T, "--ref", Data(C.File)});
    EXPECT_EQ(R.Out, C.Out) << C.File;
    EXPECT_EQ(R.Status, 0) << C.File << R.Err;
  }
}

TEST_F(Cli, WithoutRefThereIsNoMessage) {
  Result R = Run({"run", Template("// BEGIN_VESK\nPrintln('[' + refFrom + '|' + refLines + '|' + GetHeader('From') + "
                                  "'|' + CompGetHeader('X-Becky-Ref') + ']');\n")});
  EXPECT_EQ(R.Out, "[|||]\n");
  R = Run({"run", Template("// BEGIN_VESK\nPrintln(GetHeader('Subject') + '|' + CompGetHeader('X-Becky-Ref'));\n"),
           "--ref", Data("reply.eml")});
  EXPECT_EQ(R.Out, "Lunch|vesk.mb\\Inbox\\>1\n");
}

TEST_F(Cli, DataDirIsTheCurrentDirectoryOfTheRun) {
  fs::create_directories(Dir / "data");
  fs::copy_file(Data("block.txt"), Dir / "data" / "block.txt");
  std::string T = Template("// BEGIN_VESK\nReadFromFile('block.txt');\nAttach('block.txt');\nPrintln('end');\n");
  Result R = Run({"run", T, "--data-dir", "data"});
  EXPECT_EQ(R.Out, "block line 1\nblock line 2\n\nend\n");
  EXPECT_EQ(R.Err, "attach: block.txt\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, DialogsAreShownAndAnswered) {
  std::string T = Template(
      "// BEGIN_VESK\n"
      "VAR a, b: String;\n"
      "BEGIN\n"
      "  a := InputBox('Who', 'Name?', 'nobody');\n"
      "  b := InputBox('Who', 'Again?', 'nobody');\n"
      "  ShowMessage('one'#13#10'two');\n"
      "  Println(a + ',' + b + ',' + IntToStr(MessageBox('Sure?', 'Ask', 4)));\n"
      "END.\n");
  Result R = Run({"run", T, "--answer", "Bob"});
  // The second input box has no answer left: it gives its default. A Yes/No box gives Yes (6).
  EXPECT_EQ(R.Out, "Bob,nobody,6\n");
  EXPECT_EQ(R.Err.substr(0, R.Err.find("] one")), "[Who] Name?\n[Who] Again?\n[Veskera");
  EXPECT_NE(R.Err.find("] one\\ntwo\n[Ask] Sure?\n"), std::string::npos) << R.Err;
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, SignatureIsReportedOnlyWhenSelected) {
  std::string T = Template("// BEGIN_VESK\nSetSignature('wo');\nPrintln('x');\n");
  Result R = Run({"run", T, "--signature", "Default", "--signature", "Work"});
  EXPECT_EQ(R.Err, "signature: Work\n");
  R = Run({"run", T});
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, ErrorsEndTheRunWithStatusOne) {
  const std::string Program = "// BEGIN_VESK\nSetHeader('To', 'a@example.com');\nPrintln(;\n";
  Template(Program);
  Result R = Run({"run", "t.vesk"});
  EXPECT_EQ(R.Out, Program);  // the template, back
  // The dialog, the diagnostic at the place the status text names, then what the run did before
  // the error, which stays done, and the caret the plug-in put on the faulty line.
  EXPECT_EQ(R.Err,
            "[Error] Error occurred while executing VESK Script.\\n\\nThis will terminate VESK.\n"
            "t.vesk:3:9: error: \xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99[]\n"
            "    3 | Println(;\n"
            "      |         ^\n"
            "note: syntax error at the end of the statement: the expression ends where an operand should follow: an "
            "operand or an argument is missing\n"
            "header: To: a@example.com\n"
            "caret: 3\n");
  EXPECT_EQ(R.Status, 1);

  // A routine's error: its message on one line, at the routine's call.
  Template("// BEGIN_VESK\nPrintln('x');\n  Attach('missing.bin');\n");
  R = Run({"run", "t.vesk"});
  EXPECT_EQ(R.Out, "// BEGIN_VESK\nPrintln('x');\n  Attach('missing.bin');\n");
  EXPECT_EQ(R.Err,
            "[Error] Error occured in procedure Attach\\n\\nFile Not Exist\n"
            "t.vesk:3:3: error: Error occured in procedure Attach: File Not Exist\n"
            "    3 |   Attach('missing.bin');\n"
            "      |   ^\n"
            "note: the file to attach does not exist\n"
            "caret: 3\n");
  EXPECT_EQ(R.Status, 1);
}

// What a diagnostic quotes of the template, in its message and its note, reaches the terminal as
// UTF-8 whatever the code page, with no control character and cut when huge.
TEST_F(Cli, DiagnosticsQuoteTheTemplateSafely) {
  const std::string Syntax = "\xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99";
  const std::string Word(10 << 20, 'w');
  struct Case {
    std::string Statement;
    std::vector<std::string> Extra;
    std::string Message, Note;
  } Cases[] = {
      // A Japanese literal: the note converts it from code page 932.
      {"i := 1 + '\xE3\x81\x82';", {}, Syntax + "['\xE3\x81\x82']",
       "note: syntax error at ''\xE3\x81\x82'': an Integer expression goes on with a string; convert it with "
       "StrToInt('\xE3\x81\x82')\n"},
      // In code page 1252 the bracket text is no part of the message's code page 932 text.
      {"i := \xC3\xA9;", {"--locale", "en-US"}, Syntax + "[\xC3\xA9]",
       "note: syntax error at '\xC3\xA9': '\xC3\xA9' cannot begin an operand\n"},
      {"i := 1 + 'a\x1b[31mb';", {}, Syntax + "['a?[31mb']",
       "note: syntax error at ''a?[31mb'': an Integer expression goes on with a string; convert it with "
       "StrToInt('a?[31mb')\n"},
      // A 10 MB word is shown cut, in the message, the source line and the note.
      {"i := 1 + " + Word + ";", {}, "\xE5\xA4\x89\xE6\x95\xB0\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAF",
       "note: '" + std::string(200, 'w')},
  };
  for (const Case& C : Cases) {
    Template("// BEGIN_VESK\nVAR i: Integer;\nBEGIN\n  " + C.Statement + "\nEND.\n");
    // A run's note comes from the same reading as vesk check's findings: the huge word, slow under
    // valgrind, is run only.
    for (const char* Command : {"run", "check"}) {
      if (C.Statement.size() > 1000 && Command[0] == 'c') continue;
      std::vector<std::string> Args{Command, "t.vesk"};
      Args.insert(Args.end(), C.Extra.begin(), C.Extra.end());
      const Result R = Run(Args);
      const std::string Shown = C.Statement.substr(0, 40);
      EXPECT_NE(R.Err.find("t.vesk:4:"), std::string::npos) << Shown << "\n" << R.Err.substr(0, 2000);
      EXPECT_NE(R.Err.find(": error: " + C.Message), std::string::npos) << Shown << "\n" << R.Err.substr(0, 2000);
      EXPECT_NE(R.Err.find(C.Note), std::string::npos) << Shown << "\n" << R.Err.substr(0, 2000);
      EXPECT_LT(R.Err.size(), 2000u) << Shown;
      EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << Shown;
      EXPECT_EQ(R.Status, 1) << Shown;
    }
  }
}

TEST_F(Cli, TimeoutStopsARunawayTemplate) {
  Result R = Run({"run", Template("// BEGIN_VESK\nPrintln('before');\nWHILE 1 DO BEGIN END;\n"), "--timeout", "1"});
  EXPECT_NE(R.Err.find("vesk: error: timed out after 1 s\n"), std::string::npos) << R.Err;
  EXPECT_EQ(R.Status, 1);

  // The host timer stops a run that pumps messages, and the run still reports what it did; a run
  // blocked in Sleep cannot see that timer and is ended by the watchdog with the error line alone.
  const std::string Stopped = "vesk: error: timed out after 1 s\nheader: X-Before: 1\n";
  struct Case {
    const char* Program;
    std::string Err;
  } Cases[] = {
      {"WHILE True DO ;", Stopped},
      {"VAR i, x: Integer;\nBEGIN\nFOR i := 1 TO 2000000000 DO x := i;\nEND", Stopped},
      {"Pause;", Stopped},
      {"Sleep(60000);", "vesk: error: timed out after 1 s\n"},
  };
  for (const Case& C : Cases) {
    std::string Program = C.Program;
    const std::size_t Begin = Program.find("BEGIN\n");
    Program.insert(Begin == std::string::npos ? 0 : Begin + 6, "SetHeader('X-Before', '1');\n");
    R = Run({"run", Template("// BEGIN_VESK\n" + Program + "\n"), "--timeout", "1"});
    EXPECT_EQ(R.Err, C.Err) << C.Program;
    EXPECT_EQ(R.Out, "") << C.Program;
    EXPECT_EQ(R.Status, 1) << C.Program;
  }
}

// The timeout bounds the reading that finds a failed run's note too. That reading takes the whole
// template, and an ELSE IF ladder takes it long: past the timeout the catalogue's note stands in.
TEST_F(Cli, TimeoutBoundsTheNoteOfAFailedRun) {
  std::string Program = "// BEGIN_VESK\nVAR n: Integer;\nBEGIN\n  n := 1 + ;\n  IF n = 0 THEN n := 0\n";
  for (int I = 1; I < 4000; ++I) Program += "  ELSE IF n = " + std::to_string(I) + " THEN n := 1\n";
  Program += "  ;\nEND.\n";
  Template(Program);
  // Under valgrind the run itself needs longer, and so do its start and its end (the leak check
  // goes through what the abandoned reading holds); the whole reading would take many minutes.
  const int Timeout = Wrapper().empty() ? 2 : 30;
  const int Slack = Wrapper().empty() ? 2 : 15;
  const auto Start = std::chrono::steady_clock::now();
  const Result R = Run({"run", "t.vesk", "--timeout", std::to_string(Timeout)});
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(Timeout + Slack));
  EXPECT_EQ(R.Out, Program);
  EXPECT_NE(R.Err.find("t.vesk:4:12: error: "), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("\nnote: syntax error at the end of the statement"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("\ncaret: 4\n"), std::string::npos) << R.Err;
  EXPECT_EQ(R.Status, 1);
}

TEST_F(Cli, BadUsageAndUnreadableInputGiveStatusTwo) {
  std::string T = Template("// BEGIN_VESK\nPrintln('x');\n");
  Spit(Dir / "latin1.vesk", "// BEGIN_VESK\nPrintln('caf\xE9');\n");
  Spit(Dir / "empty.eml", "");
  fs::create_directories(Dir / "adir");
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{}, "vesk: no command given\n"},
      {{"send", T}, "vesk: unknown command 'send'\n"},
      {{"run"}, "vesk: run needs a TEMPLATE file\n"},
      {{"run", T, "other"}, "vesk: unexpected argument 'other'\n"},
      {{"run", T, "--colour"}, "vesk: unknown option '--colour'\n"},
      {{"run", T, "--ref"}, "vesk: option --ref needs a value\n"},
      {{"run", T, "--mode", "five"}, "vesk: invalid --mode 'five': expected an integer or a mode name such as COMP_REPLY\n"},
      {{"run", T, "--mode", "COMP_MODE_ERR"}, "vesk: invalid --mode 'COMP_MODE_ERR': expected an integer or a mode name such as COMP_REPLY\n"},
      {{"run", T, "--now", "2026-12-11 10:00:00"}, "vesk: invalid --now '2026-12-11 10:00:00': expected YYYY-MM-DDTHH:MM:SS\n"},
      {{"run", T, "--now", "2026-13-01T10:00:00"}, "vesk: invalid --now '2026-13-01T10:00:00': month 13 is not 1 to 12\n"},
      {{"run", T, "--now", "2026-02-29T10:00:00"}, "vesk: invalid --now '2026-02-29T10:00:00': February 2026 has 28 days\n"},
      {{"run", T, "--now", "2024-04-31T10:00:00"}, "vesk: invalid --now '2024-04-31T10:00:00': April 2024 has 30 days\n"},
      {{"run", T, "--now", "2026-12-00T10:00:00"}, "vesk: invalid --now '2026-12-00T10:00:00': day 0 is not a day of the month\n"},
      {{"run", T, "--now", "2026-12-11T24:00:00"}, "vesk: invalid --now '2026-12-11T24:00:00': hour 24 is not 0 to 23\n"},
      {{"run", T, "--now", "2026-12-11T10:60:00"}, "vesk: invalid --now '2026-12-11T10:60:00': minute 60 is not 0 to 59\n"},
      {{"run", T, "--color", "sometimes"}, "vesk: invalid --color 'sometimes': expected auto, always or never\n"},
      {{"test"}, "vesk: test needs a DIR\n"},
      {{"test", "nothere"}, "vesk: test: 'nothere' is not a directory\n"},
      {{"run", T, "--locale", "de-DE"}, "vesk: invalid --locale 'de-DE': expected ja-JP or en-US\n"},
      {{"run", T, "--timeout", "0"}, "vesk: invalid --timeout '0': expected 1 to 86400 seconds\n"},
      {{"run", "nothere.vesk"}, "vesk: cannot read template 'nothere.vesk'\n"},
      {{"run", "adir"}, "vesk: template 'adir' is not a regular file\n"},
      {{"run", T, "--ref", "adir"}, "vesk: message file 'adir' is not a regular file\n"},
      {{"check", "adir"}, "vesk: template 'adir' is not a regular file\n"},
      {{"run", "latin1.vesk"}, "vesk: template 'latin1.vesk' is not UTF-8 text\n"},
      {{"run", T, "--ref", "nothere.eml"}, "vesk: cannot read message file 'nothere.eml'\n"},
      {{"run", T, "--ref", "empty.eml"}, "vesk: message file 'empty.eml': empty message\n"},
      {{"run", T, "--data-dir", "nothere"}, "vesk: --data-dir 'nothere' is not a directory\n"},
  };
  for (const Case& C : Cases) {
    Result R = Run(C.Args);
    // The first line is the message; a missing command also prints the usage.
    EXPECT_EQ(R.Err.substr(0, R.Err.find('\n') + 1), C.Err);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Status, 2) << C.Err;
  }
}

TEST_F(Cli, HostileInputsAreRefusedBeforeTheyAreRead) {
  std::string T = Template("// BEGIN_VESK\nPrintln('x');\n");
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  // Sparse: one byte over the limit costs no disk space.
  ASSERT_EQ(truncate(Template("", "big").c_str(), (64 << 20) + 1), 0);
  ASSERT_EQ(truncate(Template("", "max.eml").c_str(), 64 << 20), 0);
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {{"run", "/dev/zero"}, "vesk: template '/dev/zero' is not a regular file\n"},
      {{"run", "fifo"}, "vesk: template 'fifo' is not a regular file\n"},
      {{"run", "big"}, "vesk: template 'big' is larger than 64 MiB\n"},
      {{"run", T, "--ref", "/dev/zero"}, "vesk: message file '/dev/zero' is not a regular file\n"},
      {{"run", T, "--ref", "fifo"}, "vesk: message file 'fifo' is not a regular file\n"},
      {{"run", T, "--ref", "big"}, "vesk: message file 'big' is larger than 64 MiB\n"},
      // At the limit a file is read: 64 MiB of NULs is no message, which is said as such.
      {{"run", T, "--ref", "max.eml"}, "vesk: message file 'max.eml': not an RFC 5322 message\n"},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {"--timeout", "5"});
    Result R = Run(Args);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Status, 2) << C.Err;
  }
}

// A list of short lines is many times the size of its text. A run holds its template's lines
// within its memory budget, and does not start when they do not fit; the check reads them the same
// way. Neither takes vesk past 256 MiB of address space for a 16 MB template (reading the lines
// whole took it past 400 MiB). ASan's shadow memory needs more than that for itself; valgrind
// too, and its run would take minutes.
TEST_F(Cli, TemplatesOfManyShortLinesStayWithinTheMemoryOfARun) {
  if (!Wrapper().empty()) GTEST_SKIP() << "valgrind needs more address space than the limit";
#ifndef VESK_TEST_ASAN
  AddressSpace = rlim_t{256} << 20;
#endif
  const std::string Lines = "// BEGIN_VESK\n" + std::string(16 << 20, '\n');
  std::string Statements = "// BEGIN_VESK\nVAR x: Integer;\nBEGIN\n";
  for (int I = 0; I < (16 << 20) / 6; ++I) Statements += "x:=1;\n";
  Statements += "END.\n";
  Template(Lines, "lines.vesk");
  Template(Statements, "statements.vesk");
  const std::string OutOfMemory = ": error: \xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA\xE3\x81\x8C\xE4\xB8\x8D\xE8\xB6\xB3"
                                  "\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\n";
  for (const char* Name : {"lines.vesk", "statements.vesk"}) {
    Result R = Run({"run", Name});
    EXPECT_EQ(R.Err.substr(R.Err.find('\n') + 1),
              Name + OutOfMemory + "note: the run needs more than the 64 MiB of memory that it may hold\n")
        << R.Err;
    EXPECT_EQ(R.Status, 1);
    R = Run({"check", Name});
    EXPECT_EQ(R.Err, Name + OutOfMemory +
                         "note: the template's lines alone are more than a run may hold, so no run of it starts\n"
                         "vesk: 1 error\n");
    EXPECT_EQ(R.Status, 1);
  }
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAnError) {
  std::string T = Template("// BEGIN_VESK\nPrintln('x');\n");
  Result R = Run({"run", T}, Sink::Full);
  EXPECT_EQ(R.Err, "vesk: error: cannot write the compose text to stdout: No space left on device\n");
  EXPECT_EQ(R.Status, 1);
  // Not a silent death by SIGPIPE.
  R = Run({"run", T}, Sink::ClosedPipe);
  EXPECT_EQ(R.Err, "vesk: error: cannot write the compose text to stdout: Broken pipe\n");
  EXPECT_EQ(R.Status, 1);
}

TEST_F(Cli, ProgramsATemplateStartsWriteToStderr) {
  Result R = Run({"run", Template("// BEGIN_VESK\nExec('/bin/echo', 'CHILD-OUTPUT', True);\nPrintln('x');\n")});
  EXPECT_EQ(R.Out, "x\n");
  EXPECT_EQ(R.Err, "CHILD-OUTPUT\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, TimeoutEndsTheProgramARunWaitsFor) {
  const auto Start = std::chrono::steady_clock::now();
  Result R = Run({"run", Template("// BEGIN_VESK\nExec('/bin/sh', '-c \"sleep 4; echo late > late\"', True);\n"),
                  "--timeout", "1"});
  EXPECT_EQ(R.Err, "vesk: error: timed out after 1 s\n");
  EXPECT_EQ(R.Status, 1);
  // Had the shell outlived vesk, it would write the file at 4 s.
  std::this_thread::sleep_until(Start + std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(Dir / "late"));
}

// Whether the process Group, or one of the group it leads, still runs. One that has ended counts
// as gone before it is reaped, which for an orphan can take its new parent a while.
bool GroupRuns(pid_t Group) {
  std::error_code Ec;
  for (const fs::directory_entry& E : fs::directory_iterator("/proc", Ec)) {
    std::ifstream In(E.path() / "stat");
    std::string Stat;
    if (!std::getline(In, Stat)) continue;
    // "pid (name) state ppid pgrp ...", the name ending at the last ')'.
    const std::size_t Name = Stat.rfind(')');
    if (Name == std::string::npos) continue;
    std::istringstream Rest(Stat.substr(Name + 1));
    char State = 0;
    pid_t Parent = 0, Of = 0;
    if (!(Rest >> State >> Parent >> Of) || State == 'Z' || State == 'X') continue;
    if (std::atoi(Stat.c_str()) == Group || Of == Group) return true;
  }
  return false;
}

// A program a run waits for leads a process group of its own, which a Ctrl-C at the terminal does
// not reach: a signal that ends vesk ends that program first, and vesk then ends as the signal
// ends a process. vesk test passes the signal on to its case's run and removes the case's scratch
// folder first.
TEST_F(Cli, EndingSignalsEndTheProgramARunWaitsFor) {
  const fs::path Started = Dir / "started";
  fs::create_directories(Dir / "lib" / "case");
  // The shell leads the program's group; its number is the group's.
  Spit(Dir / "lib" / "case" / "t.vesk", "// BEGIN_VESK\nExec('/bin/sh', '-c \"echo $$ > " + Started.string() +
                                            "; sleep 60\"', True);\n");
  const fs::path Scratch = Dir / "tmp";
  fs::create_directories(Scratch);
  const char* Tmp = std::getenv("TMPDIR");
  const std::optional<std::string> TmpBefore = Tmp ? std::optional<std::string>(Tmp) : std::nullopt;
  setenv("TMPDIR", Scratch.c_str(), 1);
  struct Case {
    std::vector<std::string> Args;
    int Signal;
  } Cases[] = {
      {{"run", "lib/case/t.vesk"}, SIGINT},
      {{"run", "lib/case/t.vesk"}, SIGTERM},
      {{"test", "lib"}, SIGINT},
      {{"test", "lib"}, SIGTERM},
  };
  for (const Case& C : Cases) {
    const std::string Shown = C.Args[0] + " " + strsignal(C.Signal);
    fs::remove(Started);
    const pid_t Vesk = Start(C.Args);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t Group = 0;
    while (Group == 0 && std::chrono::steady_clock::now() < Deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Group = std::atoi(Slurp(Started).c_str());
    }
    ASSERT_GT(Group, 0) << Shown;
    kill(Vesk, C.Signal);
    const Result R = Finish(Vesk);
    EXPECT_EQ(R.Status, 128 + C.Signal) << Shown;
    bool Gone = false;
    while (!Gone && std::chrono::steady_clock::now() < Deadline) {
      Gone = !GroupRuns(Group);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(Gone) << Shown;
    if (!Gone) kill(-Group, SIGKILL);
    EXPECT_TRUE(fs::is_empty(Scratch)) << Shown;
  }
  TmpBefore ? setenv("TMPDIR", TmpBefore->c_str(), 1) : unsetenv("TMPDIR");
}

TEST_F(Cli, EffectLinesCannotBeForged) {
  Spit(Dir / "a\nb.txt", "x");
  std::string T = Template(
      "// BEGIN_VESK\n"
      "SetHeader('Subject', 'x'#10'caret: 999');\n"
      "SetHeader('X-A', 'a\\b'#9'c'#1);\n"
      "Attach('a'#10'b.txt');\n"
      "SetSignature('W');\n");
  Result R = Run({"run", T, "--signature", "W\x7F" "ork"});
  // The plug-in folds a line break in a header value into a blank; what control characters remain
  // are escaped.
  EXPECT_EQ(R.Err,
            "header: Subject: x caret: 999\n"
            "header: X-A: a\\\\b\\tc\\x01\n"
            "attach: a\\nb.txt\n"
            "signature: W\\x7Fork\n");

  // Nor through the texts of dialogs: each dialog is one line, its line breaks written as \n.
  T = Template(
      "// BEGIN_VESK\n"
      "ShowMessage('hi'#10'header: Bcc: boss@evil.example'#13#10'caret: 999'#13'\\'#27'[2J');\n"
      "Println(InputBox('t'#10'caret: 1', 'p'#10#13'caret: 2', ''));\n"
      "MessageBox('m'#10'attach: x', 'c'#10'signature: y', 4);\n");
  for (const char* Answer : {"--answer=a", "--interactive"}) {
    const std::string Typed = "\na\ny\n";  // OK, the input box, Yes
    R = Run({"run", T, Answer}, Sink::File, &Typed);
    EXPECT_EQ(R.Out, "a\n") << Answer;
    std::istringstream Lines(R.Err);
    for (std::string Line; std::getline(Lines, Line);) {
      for (const char* Effect : {"header:", "attach:", "signature:", "caret:"}) {
        EXPECT_FALSE(Line.starts_with(Effect)) << Answer << ": " << Line;
      }
    }
    EXPECT_NE(R.Err.find("] hi\\nheader: Bcc: boss@evil.example\\ncaret: 999\\r\\\\\\x1B[2J\n"), std::string::npos)
        << R.Err;
    EXPECT_NE(R.Err.find("[t\\ncaret: 1] p\\ncaret: 2"), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find("[c\\nsignature: y] m\\nattach: x"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Status, 0) << Answer;
  }
}

TEST_F(Cli, AnswersGoToTheDialogsThatAsk) {
  std::string T = Template(
      "// BEGIN_VESK\n"
      "VAR a, b: String; i: Integer;\n"
      "BEGIN\n"
      "  a := InputBox('Who', 'Name?', 'nobody');\n"
      "  ShowMessage('hello');\n"
      "  i := MessageBox('Sure?', 'Ask', 3);\n"
      "  b := InputBox('Who', 'Again?', 'nobody');\n"
      "  Println(a + ',' + IntToStr(i) + ',' + b);\n"
      "END.\n");
  struct Case {
    std::vector<std::string> Answers;
    std::string Out;
    std::string Warning;
  } Cases[] = {
      // No answers: input boxes are cancelled (giving their preset text), the box gets Yes.
      {{}, "nobody,6,nobody\n", ""},
      // The OK-only ShowMessage takes none; button names ignore letter case.
      {{"Bob", "No", "Carol"}, "Bob,7,Carol\n", ""},
      {{"", "cancel", ""}, ",2,\n", ""},
      {{"Bob", "maybe"}, "Bob,6,nobody\n",
       "vesk: warning: --answer 'maybe' is no button of the message box [Ask] (yes, no, cancel): it gets its default\n"},
  };
  for (const Case& C : Cases) {
    std::vector<std::string> Args{"run", T};
    for (const std::string& A : C.Answers) Args.push_back("--answer=" + A);
    Result R = Run(Args);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_NE(R.Err.find(C.Warning), std::string::npos) << R.Err;
    EXPECT_EQ(R.Status, 0);
  }
}

TEST_F(Cli, InteractiveAnswersComeFromTheTerminal) {
  std::string T = Template(
      "// BEGIN_VESK\n"
      "Println('[' + InputBox('Who', 'Name?', 'nobody') + '|' + InputBox('Who', 'Again?', 'nobody') + ']');\n"
      "Println(IntToStr(MessageBox('Sure?', 'Ask', 4)));\n"
      "Println('[' + InputBox('Who', 'Last?', 'nobody') + ']');\n");
  // "" gives an empty text, Enter keeps the preset one, a button goes by its first letter, and the
  // end of input cancels.
  const std::string Typed = "\"\"\n\nn\n";
  Result R = Run({"run", T, "--interactive"}, Sink::File, &Typed);
  EXPECT_EQ(R.Out, "[|nobody]\n7\n[nobody]\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, NotesAndWarningsAboutTheInput) {
  struct Case {
    std::string Template;
    std::vector<std::string> Extra;
    std::string Err;
  } Cases[] = {
      {"Dear all,\nhello\n", {}, "vesk: note: no template ran: line 1 of 't.vesk' has no BEGIN_VESK marker\n"},
      {"// BEGIN_VESK", {}, "vesk: note: no template ran: 't.vesk' has only one line\n"},
      {"// BEGIN_VESK\n// caf\xC3\xA9\n", {"--locale", "en-US"}, ""},
      {"// BEGIN_VESK\n// ok\n// caf\xC3\xA9\n", {}, "vesk: warning: 't.vesk' line 3: characters that code page 932 lacks became '?'\n"},
      {"// BEGIN_VESK\n// \xE6\x97\xA5\n", {"--locale", "en-US"},
       "vesk: warning: 't.vesk' line 2: characters that code page 1252 lacks became '?'\n"},
      {"// BEGIN_VESK\n// x\n", {"--answer", "ok", "--answer", "\xC3\xA9?"},
       "vesk: warning: --answer 2: characters that code page 932 lacks became '?'\n"},
      {"// BEGIN_VESK\n// x\n", {"--ref", Data("html.eml")},
       "vesk: warning: message file '" + Data("html.eml") + "', Subject header: characters that code page 932 lacks "
       "became '?'\n"},
  };
  for (const Case& C : Cases) {
    Template(C.Template);
    std::vector<std::string> Args{"run", "t.vesk"};
    Args.insert(Args.end(), C.Extra.begin(), C.Extra.end());
    Result R = Run(Args);
    EXPECT_EQ(R.Err, C.Err) << C.Template;
    EXPECT_EQ(R.Status, 0);
  }
}

TEST_F(Cli, RelativePathsWithBackslashesWork) {
  fs::create_directories(Dir / "data" / "sub");
  fs::copy_file(Data("block.txt"), Dir / "data" / "sub" / "block.txt");
  std::string T = Template("// BEGIN_VESK\nIF FileExists('sub\\block.txt') THEN ReadFromFile('sub\\block.txt');\n");
  Result R = Run({"run", T, "--data-dir", "data"});
  EXPECT_EQ(R.Out, "block line 1\nblock line 2\n\n");
  EXPECT_EQ(R.Status, 0);
}

TEST_F(Cli, DiagnosticsAreColouredOnRequest) {
  Template("// BEGIN_VESK\nAttach('missing.bin');\n");
  Result R = Run({"run", "t.vesk", "--color=always"});
  EXPECT_NE(R.Err.find("\x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("\x1b[01;36m\x1b[Knote: \x1b[m\x1b[K"), std::string::npos) << R.Err;
  for (const char* Color : {"--color=never", "--color=auto"}) {
    R = Run({"run", "t.vesk", Color});
    EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << Color;
    EXPECT_EQ(R.Status, 1);
  }
  // Automatic colour on a terminal, as gcc gives it: not when TERM says the terminal cannot show it.
  Template("// BEGIN_VESK\nPrintn('a');\n");
  for (const char* Command : {"run", "check"}) {
    EXPECT_NE(RunOnTerminal({Command, "t.vesk"}, "xterm").find("\x1b[01;31m"), std::string::npos) << Command;
    for (const char* Term : {"dumb", "", static_cast<const char*>(nullptr)}) {
      const std::string Shown = RunOnTerminal({Command, "t.vesk"}, Term);
      EXPECT_NE(Shown.find("error: "), std::string::npos) << Command << " " << (Term ? Term : "unset") << Shown;
      EXPECT_EQ(Shown.find('\x1b'), std::string::npos) << Command << " " << (Term ? Term : "unset");
    }
  }
}

// A small library: one case that passes, one whose output changed, one in a subfolder that uses
// its message and options, one that times out (and so must not disturb the others), one whose
// last line lost its line break, one without expected files, and a folder with two templates,
// which is no case. The diffs are GNU diff's, hunk headers and end-of-file marker alike.
TEST_F(Cli, TestComparesCasesWithTheirExpectedOutput) {
  for (const char* Sub : {"pass", "changed", "group/fwd", "slow", "two", "messages", "unended", "new", "wrong"}) {
    fs::create_directories(Dir / "lib" / Sub);
  }
  const std::string Print = "// BEGIN_VESK\nPrintln('a');\nPrintln(CompMode + ' ' + Today);\n";
  Spit(Dir / "lib" / "pass" / "p.vesk", Print);
  Spit(Dir / "lib" / "pass" / "expected.stdout", "a\nCOMP_NEW 2026/12/11\n");
  Spit(Dir / "lib" / "pass" / "expected.stderr", "");
  Spit(Dir / "lib" / "changed" / "c.vesk", Print);
  Spit(Dir / "lib" / "changed" / "expected.stdout", "b\nCOMP_NEW 2026/12/11\n");
  Spit(Dir / "lib" / "changed" / "expected.stderr", "");
  Spit(Dir / "lib" / "group" / "fwd" / "f.vesk",
       "// BEGIN_VESK\nSetHeader('Subject', CompMode + ' ' + refSub);\nAttach('missing');\n");
  Spit(Dir / "lib" / "group" / "fwd" / "options", "# forwarded\n--mode COMP_FWD\n\n--ref ../../messages/m.eml\n");
  Spit(Dir / "lib" / "group" / "fwd" / "expected.stdout", "");
  Spit(Dir / "lib" / "group" / "fwd" / "expected.stderr", "");
  fs::copy_file(Data("reply.eml"), Dir / "lib" / "messages" / "m.eml");
  Spit(Dir / "lib" / "slow" / "s.vesk", "// BEGIN_VESK\nWHILE True DO ;\n");
  Spit(Dir / "lib" / "slow" / "options", "--timeout=1\n");
  Spit(Dir / "lib" / "slow" / "expected.stdout", "");
  Spit(Dir / "lib" / "slow" / "expected.stderr", "");
  Spit(Dir / "lib" / "unended" / "u.vesk", "// BEGIN_VESK\nPrintln('1');\nPrintln('2');\nPrintln('3');\n");
  Spit(Dir / "lib" / "unended" / "expected.stdout", "1\n2\n3");
  Spit(Dir / "lib" / "unended" / "expected.stderr", "");
  Spit(Dir / "lib" / "new" / "n.vesk", Print);
  Spit(Dir / "lib" / "two" / "a.vesk", Print);
  Spit(Dir / "lib" / "two" / "b.vesk", Print);
  Spit(Dir / "lib" / "wrong" / "w.vesk", Print);
  Spit(Dir / "lib" / "wrong" / "options", "--mode COMP_SOMETHING\n");

  Result R = Run({"test", "lib"});
  EXPECT_EQ(R.Out,
            "FAIL lib/changed\n"
            "--- lib/changed/expected.stdout\n"
            "+++ lib/changed/expected.stdout (actual)\n"
            "@@ -1,2 +1,2 @@\n"
            "-b\n"
            "+a\n"
            " COMP_NEW 2026/12/11\n"
            "FAIL lib/group/fwd\n"
            "--- lib/group/fwd/expected.stdout\n"
            "+++ lib/group/fwd/expected.stdout (actual)\n"
            "@@ -0,0 +1,3 @@\n"
            "+// BEGIN_VESK\n"
            "+SetHeader('Subject', CompMode + ' ' + refSub);\n"
            "+Attach('missing');\n"
            "--- lib/group/fwd/expected.stderr\n"
            "+++ lib/group/fwd/expected.stderr (actual)\n"
            "@@ -0,0 +1,7 @@\n"
            "+[Error] Error occured in procedure Attach\\n\\nFile Not Exist\n"
            // Named as the case folder holds it, whatever the working directory.
            "+f.vesk:3:1: error: Error occured in procedure Attach: File Not Exist\n"
            "+    3 | Attach('missing');\n"
            "+      | ^\n"
            "+note: the file to attach does not exist\n"
            "+header: Subject: COMP_FWD Lunch\n"
            "+caret: 3\n"
            "FAIL lib/new: expected.stdout and expected.stderr missing: vesk test --update writes the expected files "
            "from the output\n"
            "FAIL lib/slow\n"
            "--- lib/slow/expected.stderr\n"
            "+++ lib/slow/expected.stderr (actual)\n"
            "@@ -0,0 +1 @@\n"
            "+vesk: error: timed out after 1 s\n"
            "FAIL lib/unended\n"
            "--- lib/unended/expected.stdout\n"
            "+++ lib/unended/expected.stdout (actual)\n"
            "@@ -1,3 +1,3 @@\n"
            " 1\n"
            " 2\n"
            "-3\n"
            "\\ No newline at end of file\n"
            "+3\n"
            // A case that cannot run is never taken as expected, not even by --update.
            "FAIL lib/wrong: vesk run ended with status 2: vesk: invalid --mode 'COMP_SOMETHING': expected an integer "
            "or a mode name such as COMP_REPLY\n"
            "1 passed, 6 failed\n")
      << R.Out;
  EXPECT_EQ(R.Err, "vesk: warning: 'lib/two' holds 2 templates and is no case (a case holds one): skipped\n");
  EXPECT_EQ(R.Status, 1);

  R = Run({"test", "--update", "lib"});
  EXPECT_EQ(R.Out.substr(0, R.Out.find("FAIL")),
            "updated lib/changed\nupdated lib/group/fwd\nupdated lib/new\nupdated lib/slow\nupdated lib/unended\n");
  EXPECT_NE(R.Out.find("\n1 passed, 5 updated, 1 failed\n"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Status, 1);
  fs::remove_all(Dir / "lib" / "wrong");
  EXPECT_EQ(Slurp(Dir / "lib" / "changed" / "expected.stdout"), "a\nCOMP_NEW 2026/12/11\n");
  EXPECT_EQ(Slurp(Dir / "lib" / "new" / "expected.stdout"), "a\nCOMP_NEW 2026/12/11\n");
  // A case can be named on its own, from anywhere.
  R = Run({"test", "lib", (Dir / "lib" / "pass").string()});
  EXPECT_EQ(R.Out, "7 passed, 0 failed\n");
  EXPECT_EQ(R.Status, 0);
}

// Hunks as GNU diff -u cuts them: three lines of context, hunks closer than that joined.
TEST_F(Cli, TestDiffsAreUnifiedDiffs) {
  fs::create_directories(Dir / "lib");
  std::string Program = "// BEGIN_VESK\n";
  std::string Expected;
  for (int I = 1; I <= 20; ++I) {
    Program += "Println('" + std::to_string(I) + "');\n";
    Expected += (I == 2 || I == 8 || I == 18 ? "x" : std::to_string(I)) + "\n";
  }
  Spit(Dir / "lib" / "t.vesk", Program);
  Spit(Dir / "lib" / "expected.stdout", Expected + "21\n");
  Spit(Dir / "lib" / "expected.stderr", "");
  const Result R = Run({"test", "lib"});
  EXPECT_EQ(R.Out,
            "FAIL lib\n"
            "--- lib/expected.stdout\n"
            "+++ lib/expected.stdout (actual)\n"
            "@@ -1,11 +1,11 @@\n"
            " 1\n-x\n+2\n 3\n 4\n 5\n 6\n 7\n-x\n+8\n 9\n 10\n 11\n"
            "@@ -15,7 +15,6 @@\n"
            " 15\n 16\n 17\n-x\n+18\n 19\n 20\n-21\n"
            "0 passed, 1 failed\n");
}

// A case runs with a scratch copy of its folder, or of the folder its options name with
// --data-dir, as data folder: it reads the files beside it, and what it writes stays out of the
// library.
TEST_F(Cli, TestCasesDoNotWriteIntoTheLibrary) {
  const fs::path Lib = Dir / "lib";
  fs::create_directories(Lib / "save" / "sub");
  fs::create_directories(Lib / "named" / "files");
  Spit(Lib / "save" / "s.vesk",
       "// BEGIN_VESK\nReadFromFile('in.txt');\nReadFromFile('sub\\deep.txt');\nPrintln('x');\n"
       "SaveMsgToFile('out.txt');\nSaveMsgToFile('in.txt');\n");
  Spit(Lib / "save" / "in.txt", "input\n");
  Spit(Lib / "save" / "sub" / "deep.txt", "deep\n");
  Spit(Lib / "named" / "n.vesk", "// BEGIN_VESK\nReadFromFile('f.txt');\nSaveMsgToFile('f.txt');\n");
  Spit(Lib / "named" / "options", "--data-dir files\n");
  Spit(Lib / "named" / "files" / "f.txt", "named\n");

  Result R = Run({"test", "--update", "lib"});
  EXPECT_EQ(R.Out, "updated lib/named\nupdated lib/save\n0 passed, 2 updated, 0 failed\n") << R.Out;
  // ReadFromFile adds the empty line after the last line break.
  EXPECT_EQ(Slurp(Lib / "save" / "expected.stdout"), "input\n\ndeep\n\nx\n");
  EXPECT_EQ(Slurp(Lib / "named" / "expected.stdout"), "named\n\n");
  R = Run({"test", "lib"});
  EXPECT_EQ(R.Out, "2 passed, 0 failed\n");
  EXPECT_FALSE(fs::exists(Lib / "save" / "out.txt"));
  EXPECT_EQ(Slurp(Lib / "save" / "in.txt"), "input\n");
  EXPECT_EQ(Slurp(Lib / "named" / "files" / "f.txt"), "named\n");
}

// The files of a case are read as vesk run reads its input, and vesk test's output must be
// written: a FIFO or a device does not hold the tests up, and a full disk is an error.
TEST_F(Cli, TestFollowsTheInputAndOutputRules) {
  const fs::path Lib = Dir / "lib";
  for (const char* Sub : {"fifo-options", "zero-options", "fifo-expected", "ok"}) fs::create_directories(Lib / Sub);
  const std::string Print = "// BEGIN_VESK\nPrintln('a');\n";
  for (const char* Sub : {"fifo-options", "zero-options", "fifo-expected", "ok"}) {
    Spit(Lib / Sub / "t.vesk", Print);
    Spit(Lib / Sub / "expected.stdout", "a\n");
    Spit(Lib / Sub / "expected.stderr", "");
  }
  ASSERT_EQ(mkfifo((Lib / "fifo-options" / "options").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Lib / "zero-options" / "options");
  fs::remove(Lib / "fifo-expected" / "expected.stderr");
  ASSERT_EQ(mkfifo((Lib / "fifo-expected" / "expected.stderr").c_str(), 0600), 0);
  // Options that cannot be read may name the template: the folder is a case all the same.
  fs::create_directories(Lib / "fifo-only");
  ASSERT_EQ(mkfifo((Lib / "fifo-only" / "options").c_str(), 0600), 0);
  const std::string Failures =
      "FAIL lib/fifo-expected: file 'expected.stderr' is not a regular file\n"
      "FAIL lib/fifo-only: file 'options' is not a regular file\n"
      "FAIL lib/fifo-options: file 'options' is not a regular file\n";
  for (const bool Update : {false, true}) {
    const Result R = Run(Update ? std::vector<std::string>{"test", "--update", "lib"}
                                : std::vector<std::string>{"test", "lib"});
    EXPECT_EQ(R.Out, Failures + "FAIL lib/zero-options: file 'options' is not a regular file\n" +
                         (Update ? "1 passed, 0 updated, 4 failed\n" : "1 passed, 4 failed\n"))
        << Update;
    EXPECT_EQ(R.Status, 1);
  }

  fs::create_directories(Dir / "empty" / "sub");
  struct Case {
    std::vector<std::string> Args;
    Sink To;
    std::string Err;
    int Status;
  } Cases[] = {
      {{"test", "empty"}, Sink::File, "vesk: test: 'empty' holds no case (a folder with one *.vesk template)\n", 2},
      {{"test", "lib/ok"}, Sink::Full, "vesk: error: cannot write to stdout: No space left on device\n", 1},
      {{"test", "lib/ok"}, Sink::ClosedPipe, "vesk: error: cannot write to stdout: Broken pipe\n", 1},
      {{"--help"}, Sink::Full, "vesk: error: cannot write to stdout: No space left on device\n", 1},
      {{"run", "--help"}, Sink::ClosedPipe, "vesk: error: cannot write to stdout: Broken pipe\n", 1},
      {{"--version"}, Sink::Full, "vesk: error: cannot write to stdout: No space left on device\n", 1},
  };
  for (const Case& C : Cases) {
    const Result R = Run(C.Args, C.To);
    EXPECT_EQ(R.Err, C.Err) << C.Args.back();
    EXPECT_EQ(R.Status, C.Status) << C.Args.back();
  }
}

// Cases that share a template: the folder holding it is a case, and so are its subfolders that
// name it in their options. A folder may not both hold a template and name one.
TEST_F(Cli, TestCasesCanShareATemplate) {
  const fs::path Greet = Dir / "lib" / "greet";
  for (const char* Sub : {"both", "missing", "reply"}) fs::create_directories(Greet / Sub);
  Spit(Greet / "g.vesk", "// BEGIN_VESK\nPrintln('Hello ' + refFrom);\n");
  Spit(Greet / "reply" / "options", "# the greeting in a reply\n--template ../g.vesk\n--ref ../../m.eml\n");
  fs::copy_file(Data("reply.eml"), Dir / "lib" / "m.eml");
  Spit(Greet / "both" / "b.vesk", "// BEGIN_VESK\nPrintln('b');\n");
  Spit(Greet / "both" / "options", "--template ../g.vesk\n");
  Spit(Greet / "missing" / "options", "--template=../nothere.vesk\n");

  Result R = Run({"test", "--update", "lib"});
  EXPECT_EQ(R.Out,
            "updated lib/greet\n"
            "FAIL lib/greet/both: it holds b.vesk and its options name --template ../g.vesk: keep one\n"
            "FAIL lib/greet/missing: vesk run ended with status 2: vesk: cannot read template '../nothere.vesk'\n"
            "updated lib/greet/reply\n"
            "0 passed, 2 updated, 2 failed\n")
      << R.Out;
  EXPECT_EQ(Slurp(Greet / "expected.stdout"), "Hello \n");
  EXPECT_EQ(Slurp(Greet / "reply" / "expected.stdout"), "Hello \"Alice Example\" <alice@example.com>\n");
  EXPECT_FALSE(fs::exists(Greet / "both" / "expected.stdout"));

  fs::remove_all(Greet / "both");
  fs::remove_all(Greet / "missing");
  Spit(Greet / "g.vesk", "// BEGIN_VESK\nPrintln('Hi ' + refFrom);\n");
  R = Run({"test", "lib"});
  EXPECT_NE(R.Out.find("FAIL lib/greet/reply\n"), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("\n0 passed, 2 failed\n"), std::string::npos) << R.Out;
}

TEST_F(Cli, HelpAndVersion) {
  Result R = Run({"--help"});
  EXPECT_EQ(R.Out.rfind("usage: vesk run TEMPLATE [options]\n", 0), 0u);
  EXPECT_EQ(R.Status, 0);
  EXPECT_NE(R.Out.find("--color auto|always|never"), std::string::npos) << R.Out;
  R = Run({"run", "--help"});
  for (const char* Listed : {"--answer TEXT", "--trace", "12  COMP_FWD_AS_ATTACHMENT", "64 MiB", "yes, no"}) {
    EXPECT_NE(R.Out.find(Listed), std::string::npos) << Listed;
  }
  EXPECT_EQ(R.Status, 0);
  R = Run({"--version"});
  EXPECT_EQ(R.Out.rfind("vesk ", 0), 0u);
  EXPECT_EQ(R.Status, 0);
}

// --trace: each statement as it is about to run, its text as written from its column, and each
// assignment's new value; a FOR's passes and the CASE branch that runs. Stdout is still the message.
TEST_F(Cli, TraceShowsWhatRan) {
  const std::string T = Template(
      "// BEGIN_VESK\n"
      "VAR i: Integer; s: String;\n"
      "BEGIN\n"
      "  FOR i := 1 TO 2 DO s := s + 'あ';\n"
      "  CASE i OF 1: s := 'one'; 2: s := s + '!'; END;\n"
      "  Println(s);\n"
      "END.\n");
  const std::string F = T;  // the path as given
  Result R = Run({"run", T, "--trace"});
  EXPECT_EQ(R.Out, "ああ!\n");
  EXPECT_EQ(R.Err, F + ":4: FOR i := 1 TO 2 DO s := s + 'あ';\n"
                   "  i := 1\n" +
                   F + ":4: s := s + 'あ';\n"
                   "  s := 'あ'\n"
                   "  i := 2\n" +
                   F + ":4: s := s + 'あ';\n"
                   "  s := 'ああ'\n" +
                   F + ":5: CASE i OF 1: s := 'one'; 2: s := s + '!'; END;\n" +
                   F + ":5: s := s + '!'; END;\n"
                   "  s := 'ああ!'\n" +
                   F + ":6: Println(s);\n");
  EXPECT_EQ(R.Status, 0);
}

}  // namespace

namespace {

// vesk check finds what a run would raise only when a message takes the branch, and what no run
// raises but that is read otherwise than written.
TEST_F(Cli, CheckReportsErrorsInBranchesNoRunTook) {
  const std::string Program =
      "// BEGIN_VESK\n"
      "VAR s: String;\n"
      "BEGIN\n"
      "  IF CompMode = 'COMP_REPLY' THEN\n"
      "    Println('Dear ' + refFrom + 1)\n"
      "  ELSE\n"
      "    Println('Hello');\n"
      "  IF s = 'a' AND s = 'b' THEN Println('x');\n"
      "END.\n";
  Template(Program);
  Result R = Run({"run", "t.vesk"});
  EXPECT_EQ(R.Out, "Hello\n");
  EXPECT_EQ(R.Status, 0);

  R = Run({"check", "t.vesk"});
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err,
            "t.vesk:5:33: error: \xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99[1]\n"
            "    5 |     Println('Dear ' + refFrom + 1)\n"
            "      |                                 ^\n"
            "note: syntax error at '1': a string expression goes on with a number; write IntToStr(1) or '1'\n"
            "t.vesk:8:14: warning: the rest of this expression is not read: 'AND' and what follows are ignored\n"
            "    8 |   IF s = 'a' AND s = 'b' THEN Println('x');\n"
            "      |              ^\n"
            "note: a comparison of strings ends the expression before 'AND': put each comparison in parentheses, as "
            "(s = 'a') and (t = 'b')\n"
            "vesk: 1 error and 1 warning\n");
  EXPECT_EQ(R.Status, 1);

  // When the run takes the branch, its diagnostic has the same note.
  R = Run({"run", "t.vesk", "--mode", "COMP_REPLY"});
  EXPECT_NE(R.Err.find("note: syntax error at '1': a string expression goes on with a number; write IntToStr(1) or "
                       "'1'\n"),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(R.Status, 1);

  R = Run({"check", "t.vesk", "--color=always"});
  EXPECT_NE(R.Err.find("\x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[K"), std::string::npos) << R.Err;
}

TEST_F(Cli, CheckStatusAndManyTemplates) {
  const std::string Good = Template("// BEGIN_VESK\nPrintln('a');\n", "good.vesk");
  const std::string Warned = Template("// BEGIN_VESK\nPrintln('a') Println('b');\n", "warned.vesk");
  const std::string Bad = Template("// BEGIN_VESK\nPrintn('a');\n", "bad.vesk");
  const std::string Plain = Template("Dear all,\nsee you.\n", "plain.vesk");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;  // a part of stderr, or "" for none at all
  } Cases[] = {
      {{"check", Good}, 0, ""},
      {{"check", Warned}, 0, "vesk: 1 warning\n"},
      {{"check", "--Werror", Warned}, 1, "vesk: 1 warning\n"},
      {{"check", Good, Bad, Warned}, 1, "vesk: 1 error and 1 warning\n"},
      {{"check", Plain}, 1, "vesk: error: not a template: line 1 of '" + Plain + "' has no BEGIN_VESK marker\n"},
      // A template that cannot be read does not keep the others from being checked.
      {{"check", "nothere.vesk", Bad}, 2, "vesk: cannot read template 'nothere.vesk'\n" + Bad + ":2:1: error: "},
      {{"check"}, 2, "vesk: check needs a TEMPLATE file\n"},
      {{"check", Good, "--locale", "fr-FR"}, 2, "vesk: invalid --locale 'fr-FR': expected ja-JP or en-US\n"},
  };
  for (const Case& C : Cases) {
    const Result R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status) << C.Args.back() << "\n" << R.Err;
    if (C.Err.empty()) {
      EXPECT_EQ(R.Err, "");
    } else {
      EXPECT_NE(R.Err.find(C.Err), std::string::npos) << R.Err;
    }
  }
}

}  // namespace

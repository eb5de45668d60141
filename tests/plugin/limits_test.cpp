// Limits through the headless host: a template that exhausts memory, lines of many megabytes in a
// template or a message, and host texts that are huge or all markup.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/messages.h"
#include "plugin/dialogs.h"
#include "plugin_fixture.h"
#include "tests/sanitizers.h"

namespace {

using plugin_test::PluginFixture;
using plugin_test::Template;

class Limits : public PluginFixture {
 protected:
  host::HeaderList Body(std::string Text, std::string MimeType = "text/plain") {
    host::Message M;
    M.Headers = {{"From", "alice@example.com"}, {"Subject", "Big"}};
    M.Body = std::move(Text);
    M.MimeType = std::move(MimeType);
    return Refer("inbox", ++Messages, std::move(M));
  }
  std::uint32_t Messages = 0;
  // Open Depth times around 's', each closed by Close.
  static std::string Nested(const std::string& Open, const std::string& Close, int Depth) {
    std::string S = "s";
    for (int I = 0; I < Depth; ++I) S = Open + S + Close;
    return S;
  }
  void WriteText(const std::string& Name, const std::string& Data) {
    std::FILE* F = std::fopen(PathIn(Name).c_str(), "wb");
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(std::fwrite(Data.data(), 1, Data.size(), F), Data.size());
    std::fclose(F);
  }
  void WriteBig(const std::string& Name, std::size_t Size) {
    std::FILE* F = std::fopen(PathIn(Name).c_str(), "wb");
    ASSERT_NE(F, nullptr);
    const std::string Line(1023, 'z');
    for (std::size_t Done = 0; Done < Size; Done += 1024) std::fprintf(F, "%s\n", Line.c_str());
    std::fclose(F);
  }
};

#ifndef VESK_TEST_ASAN
// The address space a 32-bit client could spare for a run: a quarter of its 2 GB.
constexpr rlim_t kClientSpare = rlim_t{512} << 20;

bool AllocationFailed = false;
#endif

// Runs Check in a child process that has kClientSpare of address space, so that a run which
// outgrows its budget fails here instead of swapping the machine. Any allocation that fails there
// is a finding, even one a run turned into its memory error as it should. Gives what Check found
// ("" when all held) or how the child ended. ASan's shadow memory alone takes terabytes of address
// space, so under ASan Check runs in this process, without the limit.
std::string WithinClientSpace(const std::function<std::string()>& Check) {
#ifdef VESK_TEST_ASAN
  return Check();
#else
  int Pipe[2];
  if (pipe(Pipe) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t Child = fork();
  if (Child < 0) return "no child";
  if (Child == 0) {
    close(Pipe[0]);
    std::string Found;
    const rlimit Limit{kClientSpare, kClientSpare};
    std::set_new_handler([] {
      AllocationFailed = true;
      throw std::bad_alloc();
    });
    if (setrlimit(RLIMIT_AS, &Limit) != 0) {
      Found = "the address space could not be limited";
    } else {
      try {
        Found = Check();
      } catch (...) {
        Found = "an exception";
      }
      if (AllocationFailed) Found = "the address space ran out (" + Found + ")";
    }
    for (std::string_view Rest = Found; !Rest.empty();) {
      const ssize_t N = write(Pipe[1], Rest.data(), Rest.size());
      if (N <= 0) break;
      Rest.remove_prefix(static_cast<std::size_t>(N));
    }
    _exit(0);  // nothing of the test's own may run in the child on its way out
  }
  close(Pipe[1]);
  std::string Found;
  char Buffer[4096];
  for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
    if (N > 0) Found.append(Buffer, static_cast<std::size_t>(N));
    else if (errno != EINTR) break;
  }
  close(Pipe[0]);
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Found += " (the child ended " +
             (WIFSIGNALED(Status) ? "by signal " + std::to_string(WTERMSIG(Status))
                                  : "with status " + std::to_string(WEXITSTATUS(Status))) + ")";
  }
  return Found;
#endif
}

// The limit is real: what a regression would allocate fails in the child.
TEST(ClientSpace, AnAllocationBeyondItFails) {
#ifdef VESK_TEST_ASAN
  GTEST_SKIP() << "ASan reserves terabytes of address space for its shadow memory, so these tests cannot run "
                  "under an address-space limit; the limit tables run without it here";
#else
  EXPECT_EQ(WithinClientSpace([] { return std::to_string(std::vector<char>(kClientSpare).size()); }),
            "the address space ran out (an exception)");
  EXPECT_EQ(WithinClientSpace([] {
              try {
                return std::to_string(std::vector<char>(kClientSpare).size());
              } catch (const std::bad_alloc&) {
                return std::string();  // as a run ends in its memory error: still a finding
              }
            }),
            "the address space ran out ()");
  EXPECT_EQ(WithinClientSpace([] { return std::string(); }), "");
#endif
}

TEST_F(Limits, ExhaustingMemoryEndsInTheErrorDialogAndTheNextRunWorks) {
  const std::string Text = Template({"VAR s: String;", "BEGIN", "Println('lost');", "s := 'x'; WHILE True DO s := s + s;", "END"});
  host::ComposeWindow& W = Open(Text);
  EXPECT_EQ(W.Text, Text);
  EXPECT_EQ(W.CaretLine, 5);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].Request.Text, kRunFailedMessage);
  EXPECT_EQ(State().LastRunError, ppa_messages::kOutOfMemory);
  EXPECT_FALSE(State().RunInProgress);

  host::ComposeWindow& Next = Open(Template({"Println('again');"}));
  EXPECT_EQ(Next.Text, "again\r\n");
  EXPECT_EQ(Dialogs().size(), 1u);
}

TEST_F(Limits, LinesOfTenMegabytes) {
  const std::string Long(10u << 20, 'a');
  host::ComposeWindow& T = Open(Template({"Println('" + Long + "' + refLines);"}));
  EXPECT_EQ(T.Text, Long + "\r\n");
  host::ComposeWindow& M = Open(Template({"OriginalMessage('> ');"}), Body(Long));
  EXPECT_EQ(M.Text, "> " + Long + "\r\n");
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Limits, HugeAndAllMarkupBodies) {
  std::string Huge;
  const std::string Line = std::string(98, 'x') + "\r\n";
  while (Huge.size() < (20u << 20)) Huge += Line;
  const std::string Lines = std::to_string(Huge.size() / Line.size());
  std::string Tags;
  while (Tags.size() < (10u << 20)) Tags += "<html><body><div class=\"x\"><span></span></div></body></html>";
  std::string Breaks, Empty;
  for (int K = 0; K < 1000; ++K) Breaks += "<b><br></b>", Empty += "\r\n";
  struct Case {
    const char* What;
    std::string Body, MimeType, Text;
  } Cases[] = {
      {"20 MB of lines", Huge, "text/plain", Lines + "\r\n" + Line + Huge},
      {"10 MB of tags", Tags, "text/html", "0\r\n"},
      {"tags that break lines", Breaks, "text/html", "1000\r\n\r\n" + Empty},
  };
  for (const Case& C : Cases) {
    host::ComposeWindow& W =
        Open(Template({"Println(refLines);", "IF refLines <> '0' THEN Println(StringAt(StrToInt(refLines)));",
                       "OriginalMessage('');"}),
             Body(C.Body, C.MimeType));
    // Not EXPECT_EQ: a failure would print both texts.
    EXPECT_TRUE(W.Text == C.Text) << C.What << ": " << W.Text.size() << " bytes, " << W.Text.substr(0, 40);
    EXPECT_TRUE(Dialogs().empty()) << C.What;
  }
}

// A referenced text larger than a run's memory is refused before it is copied: the run ends in the
// out-of-memory error through the general dialog, and the window keeps its template.
TEST_F(Limits, AReferencedTextBeyondTheBudgetIsRefused) {
  const std::string Text = Template({"OriginalMessage('> ');"});
  host::ComposeWindow& W = Open(Text, Body(std::string(100u << 20, 'x')));
  EXPECT_EQ(W.Text, Text);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{std::string(kRunFailedMessage)});
  EXPECT_EQ(Host->Log().StatusTexts.back().Text, std::string("VESK: ") + ppa_messages::kOutOfMemory);
}

// What a run keeps and prints counts against one budget, whatever makes it grow, and so does what
// it takes to hold a text as lines: a list of short lines is many times the size of its text. Each
// case ends in the memory error, within the address space a 32-bit client could spare.
TEST_F(Limits, EveryWayOfGrowingEndsInTheMemoryError) {
  WriteBig("big.txt", 70u << 20);
  WriteText("breaks.txt", std::string(60'000'000, '\n'));
  struct Case {
    std::string What;
    std::function<std::string()> Text;
    std::size_t BlankBody = 0;  // a referenced message of that many line feeds
  };
  const auto Program = [](std::vector<std::string> Lines) { return [Lines] { return Template(Lines); }; };
  const Case Cases[] = {
      {"doubling", Program({"VAR s: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 26 DO s := s + s;",
                            "FOR i := 1 TO 1000 DO Println(s);", "END"})},
      {"lines", Program({"WHILE True DO Println('spam');"})},
      {"empty lines", Program({"WHILE True DO Println('');"})},
      {"70 MB file", Program({"ReadFromFile('big.txt');"})},
      {"60 MB file of line feeds", Program({"ReadFromFile('breaks.txt');"})},
      // Strings kept at every level of a nesting while the level below is read: each result is
      // small, but 30 copies of an 8 MiB string would be alive at once.
      {"held strings", Program({"VAR s, t: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 23 DO s := s + s;",
                                "t := " + Nested("s + Copy(", ", 1, 1)", 30) + ";", "END"})},
      {"held arguments", Program({"VAR s: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 23 DO s := s + s;",
                                  "Println(" + Nested("Copy(Insert(s, ", ", 1), 1, 1)", 30) + ");", "END"})},
      {"30 MB message of empty lines", Program({"Println(refLines);"}), 30'000'000},
      {"60 MB template of comments",
       [] {
         std::string Text = "// BEGIN_VESK\n";
         Text.reserve(60'000'020);
         for (int K = 0; K < 20'000'000; ++K) Text += "//\n";
         return Text;
       }},
  };
  for (const Case& C : Cases) {
    const std::string Found = WithinClientSpace([&]() -> std::string {
      Host->Log() = host::Record();
      Open(C.Text(), C.BlankBody ? Body(std::string(C.BlankBody, '\n')) : host::HeaderList{});
      if (DialogTexts() != std::vector<std::string>{std::string(kRunFailedMessage)}) {
        return "dialogs: " + testing::PrintToString(DialogTexts());
      }
      const std::string& Status = Host->Log().StatusTexts.back().Text;
      if (Status.find(ppa_messages::kOutOfMemory) == std::string::npos) return "status: " + Status;
      return "";
    });
    EXPECT_EQ(Found, "") << C.What;
  }
  Host->Log() = host::Record();
  EXPECT_EQ(Open(Template({"Println('again');"})).Text, "again\r\n");
}

// A file of empty lines whose joined text fits the budget is read whole, in the same space.
TEST_F(Limits, AFileOfEmptyLinesThatFitsIsRead) {
  WriteText("breaks.txt", std::string(30'000'000, '\n'));
  const std::string Found = WithinClientSpace([&]() -> std::string {
    const std::string& Text = Open(Template({"ReadFromFile('breaks.txt');"})).Text;
    if (!Dialogs().empty()) return "a dialog: " + Dialogs()[0].Request.Text;
    if (Text.size() != 60'000'002 || Text.find_first_not_of("\r\n") != std::string::npos ||
        Text.find("\r\r") != std::string::npos) {
      return "a text of " + std::to_string(Text.size()) + " bytes";
    }
    return "";
  });
  EXPECT_EQ(Found, "");
}

}  // namespace

// Hostile templates, messages and files through the headless host: each ends at once in the
// routine's error, a harmless output or a clamped caret, and nothing unsafe reaches the host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"
#include "plugin/ppa_sub.h"

namespace {

using plugin_test::PluginFixture;
using plugin_test::Template;
using Lines = std::vector<std::string>;

class Hostile : public PluginFixture {
 protected:
  // Every header value the plug-in handed to the host, for the check that none holds a line break.
  void ExpectNoLineBreakReachedTheHost() {
    for (const auto& [Name, Value] : Host->Log().HeadersSet) {
      EXPECT_EQ(Name.find_first_of("\r\n"), std::string::npos) << Name;
      EXPECT_EQ(Value.find_first_of("\r\n"), std::string::npos) << Name << ": " << Value;
    }
  }
};

TEST_F(Hostile, AReplyToASubjectWithAnEncodedLineBreakSetsNoSecondHeader) {
  std::string Error;
  std::optional<host::Message> M = host::ParseMessage(
      "From: Mallory <mallory@evil.example>\r\nDate: Mon, 01 Jan 2024 09:00:00 +0000\r\n"
      "Subject: =?UTF-8?Q?Hello=0D=0ABcc:_boss@evil.example?=\r\n\r\nHi\r\n",
      Error);
  ASSERT_TRUE(M) << Error;
  ASSERT_EQ(M->Header("Subject"), "Hello\r\nBcc: boss@evil.example");  // the host hands it over as it is
  std::ifstream In(std::string(VESK_SOURCE_DIR) + "/examples/reply/reply.vesk", std::ios::binary);
  const std::string Reply((std::istreambuf_iterator<char>(In)), {});
  ASSERT_FALSE(Reply.empty());

  host::ComposeWindow& W = Open(Reply, Refer("Inbox", 9, *M), 5);
  EXPECT_EQ(Host->Log().HeadersSet, (host::HeaderList{{"Subject", "Re: Hello Bcc: boss@evil.example"}}));
  EXPECT_EQ(W.Header("Bcc"), "");
  EXPECT_NE(W.Text.find("> Hi\r\n"), std::string::npos) << W.Text;
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Hostile, LineBreaksInAHeaderValueBecomeOneBlank) {
  struct Case {
    const char* Value;  // a VESK expression
    const char* Set;
  };
  const Case Cases[] = {
      {"'Re: Hello'#13#10'Bcc: boss@evil.example'", "Re: Hello Bcc: boss@evil.example"},
      {"'a'#13'b'#10'c'#10#13'd'", "a b c d"},                      // CR, LF and LF CR alike
      {"'a  '#13#10#9'  b'", "a b"},                                 // with the blanks and tabs around
      {"'a'#13#10' '#9#13#10#13#10'b'", "a b"},                      // folded blank lines: one run
      {"#13#10'lead'", " lead"},
      {"'trail'#10", "trail "},
      {"'a  b'#9'c '", "a  b\tc "},                                  // no break: blanks stay
      {"#$93#$FA#13#10#$96#$7B", "\x93\xFA \x96\x7B"},               // bytes above 127 around it
  };
  for (const Case& C : Cases) {
    Host->Log().HeadersSet.clear();
    host::ComposeWindow& W = Open(Template({std::string("SetHeader('X-Test', ") + C.Value + ");", "Println('ok');"}));
    EXPECT_EQ(W.Header("X-Test"), C.Set) << C.Value;
    EXPECT_EQ(W.Text, "ok\r\n") << C.Value;
    ExpectNoLineBreakReachedTheHost();
  }
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Hostile, AHeaderNameOutsidePrintableAsciiOrWithAColonFails) {
  const char* Names[] = {
      "''", "'Bcc:'", "'X Y'", "'Subject'#13#10'Bcc'", "'X'#9", "'X'#127", "'S'#$FC'bject'", "':'",
  };
  for (const char* Name : Names) {
    Host->Log().Dialogs.clear();
    Host->Log().HeadersSet.clear();
    const std::string Text = Template({"Println('before');", std::string("SetHeader(") + Name + ", 'v');"});
    host::ComposeWindow& W = Open(Text);
    EXPECT_TRUE(Host->Log().HeadersSet.empty()) << Name;
    EXPECT_EQ(DialogTexts(), (Lines{TPPASub::ErrorMessage(2)})) << Name;
    EXPECT_EQ(W.Text, Text) << Name;  // the failed run gives the template back
  }
  // Every printable character but the colon is fine.
  Host->Log().Dialogs.clear();
  Open(Template({"SetHeader('X-!#$%&*+.^_`|~{}[]<>?/\\\"=0123', 'v');"}));
  EXPECT_EQ(DialogTexts(), Lines{});
  EXPECT_EQ(Host->Log().HeadersSet.size(), 1u);
}

// Opens both ends of a FIFO now and then once a test has run long enough to be stuck, so that a
// reader or writer blocked on it gets free and the test fails instead of hanging.
class FifoRescue {
 public:
  explicit FifoRescue(std::string Path)
      : Thread_([this, P = std::move(Path)] {
          std::unique_lock Lock(Mutex_);
          while (!Wake_.wait_for(Lock, std::chrono::seconds(10), [this] { return Done_; })) {
            Fired_ = true;
            const int Fd = open(P.c_str(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (Fd >= 0) close(Fd);
          }
        }) {}
  ~FifoRescue() {
    {
      std::lock_guard Lock(Mutex_);
      Done_ = true;
    }
    Wake_.notify_one();
    Thread_.join();
  }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;
  bool Fired() const { return Fired_; }

 private:
  std::mutex Mutex_;
  std::condition_variable Wake_;
  bool Done_ = false;
  std::atomic<bool> Fired_ = false;
  std::thread Thread_;
};

TEST_F(Hostile, DevicesFifosAndFoldersAreNoFiles) {
  ASSERT_EQ(mkfifo(PathIn("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(PathIn("folder"));
  FifoRescue Rescue(PathIn("fifo"));
  struct Case {
    const char* Statement;  // % stands for the path
    std::string Message;    // "" for none
    const char* Text;       // the compose text after the run; nullptr: the template, back after the error
  };
  const Case Cases[] = {
      {"ReadFromFile('%');", TPPASub::ErrorMessage(4), nullptr},
      {"SaveMsgToFile('%');", TPPASub::ErrorMessage(10), nullptr},
      {"Attach('%');", TPPASub::ErrorMessage(91), nullptr},
      {"Println(IntToStr(FileExists('%')));", "", "0\r\n"},
  };
  for (const char* Path : {"/dev/zero", "/dev/null", "fifo", "folder"}) {
    for (const Case& C : Cases) {
      std::string Statement = C.Statement;
      Statement.replace(Statement.find('%'), 1, Path);
      Host->Log().Dialogs.clear();
      host::ComposeWindow& W = Open(Template({Statement}), Refer("f", 1, host::Message{{}, "quoted\r\n"}));
      EXPECT_EQ(W.Text, C.Text ? C.Text : Template({Statement})) << Statement;
      EXPECT_EQ(DialogTexts(), C.Message.empty() ? Lines{} : Lines{C.Message}) << Statement;
    }
  }
  EXPECT_TRUE(Host->Log().Attachments.empty());
  EXPECT_FALSE(Rescue.Fired()) << "a run blocked on the FIFO";
  struct stat St {};
  ASSERT_EQ(stat(PathIn("fifo").c_str(), &St), 0);
  EXPECT_TRUE(S_ISFIFO(St.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(PathIn("folder")));
}

}  // namespace

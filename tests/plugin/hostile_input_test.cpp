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

class Hostile : public PluginFixture {};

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
    const char* Text;       // the compose text after the run
  };
  const Case Cases[] = {
      {"ReadFromFile('%');", TPPASub::ErrorMessage(4), ""},
      {"SaveMsgToFile('%');", TPPASub::ErrorMessage(10), ""},
      {"Attach('%');", TPPASub::ErrorMessage(91), ""},
      {"Println(IntToStr(FileExists('%')));", "", "0\r\n"},
  };
  for (const char* Path : {"/dev/zero", "/dev/null", "fifo", "folder"}) {
    for (const Case& C : Cases) {
      std::string Statement = C.Statement;
      Statement.replace(Statement.find('%'), 1, Path);
      Host->Log().Dialogs.clear();
      host::ComposeWindow& W = Open(Template({Statement}), Refer("f", 1, host::Message{{}, "quoted\r\n"}));
      EXPECT_EQ(W.Text, C.Text) << Statement;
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

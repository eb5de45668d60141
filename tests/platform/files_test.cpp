/*
 * Tests the platform file layer on POSIX: binary reads and writes, the size limit on reads, how
 * failures are reported, code-page file names stored as UTF-8, relative names that follow the
 * current directory with backslashes as separators, and symbol lookup in the program module. Each
 * test gets a fresh temporary directory from the fixture. Desktop state is reset before and after
 * each test, so a locale or directory change in one test does not reach the next.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix/desktop.h"
#include "temp_dir.h"

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::desktop::Reset();
    // An empty path means no temporary directory was made, and every test builds its paths under
    // it.
    ASSERT_FALSE(Dir.Path().empty());
  }
  void TearDown() override { platform::desktop::Reset(); }
  TempDir Dir;
};

TEST_F(Files, WriteAndReadAreBinary) {
  const std::string Path = Dir / "data.bin";
  // The explicit length of 9 keeps the embedded NUL, so equality fails if anything stops at NUL or
  // rewrites the CR LF pair.
  const std::string Data("a\r\nb\0c\x83\x41\xff", 9);
  ASSERT_TRUE(platform::WriteFile(Path, Data));
  EXPECT_TRUE(platform::FileExists(Path));
  EXPECT_EQ(platform::ReadFile(Path, 1u << 20), Data);
  ASSERT_TRUE(platform::WriteFile(Path, "short"));  // replaces
  EXPECT_EQ(platform::ReadFile(Path, 1u << 20), "short");
  // An empty write leaves a zero-length file, which reads back as an empty string, not as nullopt.
  ASSERT_TRUE(platform::WriteFile(Path, ""));
  EXPECT_EQ(platform::ReadFile(Path, 1u << 20), "");
}

TEST_F(Files, ReadingStopsAtTheLimit) {
  const std::string Path = Dir / "ten.txt";
  ASSERT_TRUE(platform::WriteFile(Path, "0123456789"));
  EXPECT_EQ(platform::ReadFile(Path, 10), "0123456789");
  // A file larger than the limit yields nullopt, not a cut-off prefix: ten bytes pass with a limit
  // of 10 and fail with 9.
  EXPECT_EQ(platform::ReadFile(Path, 9), std::nullopt);
  EXPECT_EQ(platform::ReadFile(Path, 0), std::nullopt);
  ASSERT_TRUE(platform::WriteFile(Path, ""));
  // With a limit of zero, only an empty file can be read.
  EXPECT_EQ(platform::ReadFile(Path, 0), "");
  // A file whose size says nothing of its length, as one that grows while it is read: the limit
  // holds for the bytes read, not only for the size asked first.
  if (platform::FileSize("/proc/self/status") == 0u) {
    EXPECT_NE(platform::ReadFile("/proc/self/status", 1u << 20).value_or("").find("Pid:"), std::string::npos);
    // The reported size is 0 and within 16, yet the read must still fail once more than 16 bytes
    // actually arrive.
    EXPECT_EQ(platform::ReadFile("/proc/self/status", 16), std::nullopt);
  }
}

TEST_F(Files, FailuresAreReported) {
  EXPECT_FALSE(platform::FileExists(Dir.Path().string()));  // a directory is no file
  EXPECT_EQ(platform::ReadFile(Dir.Path().string(), 1u << 20), std::nullopt);
  EXPECT_FALSE(platform::WriteFile(Dir.Path().string(), "x"));
  EXPECT_FALSE(platform::FileExists(Dir / "missing"));
  EXPECT_EQ(platform::ReadFile(Dir / "missing", 1u << 20), std::nullopt);
  // WriteFile does not create a missing parent directory.
  EXPECT_FALSE(platform::WriteFile(Dir / "missing/x", "x"));
  EXPECT_FALSE(platform::FileExists(""));
  EXPECT_EQ(platform::ReadFile("", 1u << 20), std::nullopt);
  EXPECT_FALSE(platform::WriteFile("", "x"));
  EXPECT_FALSE(platform::SetCurrentDirectory(Dir / "missing"));
  EXPECT_FALSE(platform::SetCurrentDirectory(""));
}

TEST_F(Files, NamesInTheCodePageAreUtf8OnDisk) {
  const std::string Name932 = "\x93\xfa.txt";  // 日.txt
  ASSERT_TRUE(platform::WriteFile(Dir / Name932, "x"));
  // The code-page name is converted, so only the UTF-8 spelling exists on disk.
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "\xe6\x97\xa5.txt"));
  EXPECT_TRUE(platform::FileExists(Dir / Name932));
}

TEST_F(Files, RelativeNamesFollowTheCurrentDirectory) {
  const std::string Saved = platform::GetCurrentDirectory();
  ASSERT_FALSE(Saved.empty());
  ASSERT_TRUE(platform::SetCurrentDirectory(Dir.Path().string()));
  // The canonical form is used so the two paths still match if the temporary path goes through a
  // symbolic link.
  EXPECT_EQ(std::filesystem::path(platform::GetCurrentDirectory()), std::filesystem::canonical(Dir.Path()));
  ASSERT_TRUE(platform::WriteFile("rel.txt", "r"));
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "rel.txt"));
  EXPECT_TRUE(platform::SetCurrentDirectory(Saved));
  // Once the old directory is back, rel.txt is not found, which shows the write went to the
  // changed directory.
  EXPECT_FALSE(platform::FileExists("rel.txt"));
}

TEST_F(Files, RelativeNamesTakeBackslashesAsSeparators) {
  const std::string Saved = platform::GetCurrentDirectory();
  ASSERT_TRUE(platform::SetCurrentDirectory(Dir.Path().string()));
  std::filesystem::create_directories(Dir.Path() / "sub" / "\xe8\xa1\xa8");  // sub/表
  // 表 is 0x95 0x5C in code page 932: its second byte is no separator.
  const std::string Inner = "sub\\\x95\x5C\\x.txt";
  EXPECT_TRUE(platform::WriteFile(Inner, "x"));
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "sub" / "\xe8\xa1\xa8" / "x.txt"));
  EXPECT_TRUE(platform::FileExists(Inner));
  // Backslashes and forward slashes may be mixed in one name.
  EXPECT_EQ(platform::ReadFile("sub\\\x95\x5C/x.txt", 1u << 20), "x");
  // SetCurrentDirectory converts separators and the code page in the same way as the file calls.
  EXPECT_TRUE(platform::SetCurrentDirectory("sub\\\x95\x5C"));
  EXPECT_TRUE(platform::FileExists("x.txt"));
  // An absolute Windows path names nothing here, with or without the separators turned.
  EXPECT_FALSE(platform::FileExists("C:\\sub\\x.txt"));
  EXPECT_TRUE(platform::SetCurrentDirectory(Saved));
}

// malloc is linked into the process, so it must resolve. An unknown name, a null name or a zero
// module gives nullptr rather than an error.
TEST_F(Files, TheProgramModuleResolvesNames) {
  const auto Module = platform::GetProgramModule();
  ASSERT_NE(Module, 0u);
  EXPECT_NE(platform::GetProcAddress(Module, "malloc"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(Module, "NoSuchFunctionAnywhere_xyz"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(Module, nullptr), nullptr);
  EXPECT_EQ(platform::GetProcAddress(0, "malloc"), nullptr);
}

}  // namespace

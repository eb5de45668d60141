// Bounded reading of input files.
#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host {

namespace {

class Fd {
 public:
  explicit Fd(int F) : F_(F) {}
  ~Fd() {
    if (F_ >= 0) close(F_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return F_; }

 private:
  int F_;
};

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& Path, InputFailure& Why) {
  Why = InputFailure::Unreadable;
  if (Path.empty()) return std::nullopt;
  // Non-blocking, so that opening a FIFO without a writer returns at once; fstat then refuses it.
  Fd F(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (F.Get() < 0) return std::nullopt;
  struct stat St {};
  if (fstat(F.Get(), &St) != 0) return std::nullopt;
  if (!S_ISREG(St.st_mode)) {
    Why = InputFailure::NotRegular;
    return std::nullopt;
  }
  if (St.st_size > static_cast<off_t>(kMaxInputBytes)) {
    Why = InputFailure::TooLarge;
    return std::nullopt;
  }
  std::string Data;
  Data.reserve(static_cast<std::size_t>(St.st_size));
  char Buffer[65536];
  for (;;) {
    const ssize_t N = read(F.Get(), Buffer, sizeof Buffer);
    if (N == 0) break;
    if (N < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // The file may grow while it is read: the limit holds for what is read, not for what stat said.
    if (Data.size() + static_cast<std::size_t>(N) > kMaxInputBytes) {
      Why = InputFailure::TooLarge;
      return std::nullopt;
    }
    Data.append(Buffer, static_cast<std::size_t>(N));
  }
  Why = InputFailure::None;
  return Data;
}

std::string InputFailureText(InputFailure Why, const std::string& What, const std::string& Path) {
  switch (Why) {
    case InputFailure::NotRegular: return What + " '" + Path + "' is not a regular file";
    case InputFailure::TooLarge: return What + " '" + Path + "' is larger than " + kMaxInputText;
    default: return "cannot read " + What + " '" + Path + "'";
  }
}

int FirstLossyLine(std::string_view Utf8Text, std::string_view CodePage) {
  // Line breaks and "?" map to themselves, so line by line the converted text holds exactly as many
  // "?" as the original unless a character had no place in the code page. A lost character only
  // adds one: as many in all means none lost, found without a walk over the lines.
  if (std::count(Utf8Text.begin(), Utf8Text.end(), '?') == std::count(CodePage.begin(), CodePage.end(), '?')) {
    return 0;
  }
  int Line = 1;
  while (!Utf8Text.empty() || !CodePage.empty()) {
    const std::size_t A = Utf8Text.find('\n'), B = CodePage.find('\n');
    const std::string_view LineA = Utf8Text.substr(0, A), LineB = CodePage.substr(0, B);
    if (std::count(LineA.begin(), LineA.end(), '?') != std::count(LineB.begin(), LineB.end(), '?')) return Line;
    if (A == std::string_view::npos || B == std::string_view::npos) break;
    Utf8Text.remove_prefix(A + 1);
    CodePage.remove_prefix(B + 1);
    ++Line;
  }
  return 0;
}

}  // namespace host

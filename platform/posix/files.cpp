// Files, the current directory and modules. Paths are code-page text; the file system takes UTF-8.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../platform.h"

namespace platform {
namespace {

// The file descriptor closes on every way out.
class Descriptor {
 public:
  explicit Descriptor(int Fd) : Fd_(Fd) {}
  ~Descriptor() {
    if (Fd_ >= 0) close(Fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return Fd_; }
  // Closing reports the last write errors, so a writer checks it.
  bool Close() {
    const int Fd = Fd_;
    Fd_ = -1;
    return close(Fd) == 0;
  }

 private:
  int Fd_;
};

// The file system's (UTF-8) name of a code-page path. Templates are written for Windows, where a
// backslash separates folders, so in a relative path ("data\block.txt") each backslash becomes a
// slash. The second byte of a double-byte character may be 0x5C and is left alone. Absolute
// Windows paths ("C:\...", "\\server\...") have no meaning here and stay as written.
std::string DiskName(std::string_view Path) {
  std::string P(Path);
  const bool Relative = !P.empty() && P[0] != '/' && P[0] != '\\' && !(P.size() >= 2 && P[1] == ':');
  if (Relative) {
    for (std::size_t I = 0; I < P.size(); ++I) {
      if (IsLeadByte(static_cast<unsigned char>(P[I]))) {
        ++I;
      } else if (P[I] == '\\') {
        P[I] = '/';
      }
    }
  }
  return ToUtf8(P);
}

// Only regular files are read or written. A device may never end (/dev/zero) or block
// (a terminal), a FIFO blocks already in open() until a writer or reader appears, and a
// folder is no text. The name is checked first, so that nothing else is even opened; the
// descriptor is opened without blocking and checked again, since the name may have been replaced
// in between.
bool IsRegular(const std::string& Path) {
  struct stat St {};
  return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool IsRegular(int Fd) {
  struct stat St {};
  return fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
}

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

std::string GetCurrentDirectory() {
  std::string Buffer(256, '\0');
  while (getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE || Buffer.size() > (1u << 20)) return std::string();
    Buffer.resize(Buffer.size() * 2);
  }
  Buffer.resize(std::char_traits<char>::length(Buffer.c_str()));
  return FromUtf8(Buffer);
}

bool SetCurrentDirectory(std::string_view Path) {
  return !Path.empty() && chdir(DiskName(Path).c_str()) == 0;
}

bool FileExists(std::string_view Path) { return !Path.empty() && IsRegular(DiskName(Path)); }

std::optional<std::uint64_t> FileSize(std::string_view Path) {
  struct stat St {};
  if (Path.empty() || stat(DiskName(Path).c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(St.st_size);
}

std::optional<std::string> ReadFile(std::string_view Path, std::size_t Limit) {
  if (Path.empty()) return std::nullopt;
  const std::string Name = DiskName(Path);
  if (!IsRegular(Name)) return std::nullopt;
  // O_NONBLOCK stays on: it changes nothing for a regular file, and a special one that poses as
  // regular (some under /proc) then fails instead of waiting.
  Descriptor F(open(Name.c_str(), O_RDONLY | kOpenFlags));
  struct stat St {};
  if (F.Get() < 0 || fstat(F.Get(), &St) != 0 || !S_ISREG(St.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(St.st_size) > Limit) return std::nullopt;
  std::string Data;
  // The size is only a hint: the file may change while it is read.
  Data.reserve(static_cast<std::size_t>(St.st_size));
  char Buffer[65536];
  for (;;) {
    // One byte past the limit tells a longer file.
    const std::size_t Room = Limit - Data.size();
    const ssize_t N = read(F.Get(), Buffer, Room < sizeof Buffer ? Room + 1 : sizeof Buffer);
    if (N == 0) return Data;
    if (N < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (static_cast<std::size_t>(N) > Room) return std::nullopt;
    Data.append(Buffer, static_cast<std::size_t>(N));
  }
}

bool WriteFile(std::string_view Path, std::string_view Data) {
  if (Path.empty()) return false;
  const std::string Name = DiskName(Path);
  struct stat St {};
  if (stat(Name.c_str(), &St) == 0 && !S_ISREG(St.st_mode)) return false;
  Descriptor F(open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666));
  if (F.Get() < 0 || !IsRegular(F.Get())) return false;
  while (!Data.empty()) {
    const ssize_t N = write(F.Get(), Data.data(), Data.size());
    if (N < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
  return F.Close();
}

ModuleHandle GetProgramModule() {
  // The program's own handle; holding it open for the life of the process is harmless.
  static void* const Self = dlopen(nullptr, RTLD_NOW);
  return reinterpret_cast<ModuleHandle>(Self);
}

void* GetProcAddress(ModuleHandle Module, const char* Name) {
  if (Module == 0 || Name == nullptr) return nullptr;
  return dlsym(reinterpret_cast<void*>(Module), Name);
}

}  // namespace platform

// Files, the current directory and modules.
#include <cstring>

#include "../platform.h"
#include "win.h"

namespace platform {
namespace {

// The handle closes on every way out.
class File {
 public:
  explicit File(HANDLE H) : H_(H) {}
  ~File() {
    if (Valid()) ::CloseHandle(H_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Valid() const { return H_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return H_; }

 private:
  HANDLE H_;
};

constexpr DWORD kChunk = 1u << 20;

// Only regular disk files are read or written. A device may never end, block, or reach hardware
// (NUL, CON, COM1, a volume or a physical drive), a pipe waits for its other end, and a folder is
// no text. Names are checked before anything is opened, and the handle once more afterwards, since
// the name may have been replaced in between.

// The name as Windows resolves it against the current directory; "" when it cannot.
std::string FullPath(const std::string& P) {
  const DWORD Needed = ::GetFullPathNameA(P.c_str(), 0, nullptr, nullptr);
  if (Needed == 0) return std::string();
  std::string Full(Needed, '\0');
  const DWORD N = ::GetFullPathNameA(P.c_str(), Needed, Full.data(), nullptr);
  if (N == 0 || N >= Needed) return std::string();
  Full.resize(N);
  return Full;
}

// True for a name that resolves into the device namespace: a DOS device name in any folder (NUL,
// CON, COM1, also as C:\x\aux.txt) resolves to \\.\NUL and the like, and pipes, volumes and drives
// have \\.\ or \\?\ names. Behind such a prefix only a drive path (C:\...) or UNC\... names a file.
bool IsDeviceName(const std::string& P) {
  const std::string Full = FullPath(P);
  if (Full.empty()) return true;
  const std::string_view F = Full;
  if (F.substr(0, 4) != R"(\\.\)" && F.substr(0, 4) != R"(\\?\)") return false;
  std::string Rest(F.substr(4, 4));
  for (char& C : Rest) C = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
  const bool Drive = Rest.size() >= 3 && Rest[0] >= 'A' && Rest[0] <= 'Z' && Rest.compare(1, 2, R"(:\)") == 0;
  const bool Unc = Rest == R"(UNC\)";
  return !Drive && !Unc;
}

constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

// An existing file that is neither a folder nor a device.
bool IsPlainFile(const std::string& P) {
  if (P.empty() || IsDeviceName(P)) return false;
  const DWORD Attributes = ::GetFileAttributesA(P.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & kNotAFile) == 0;
}

bool OnDisk(const File& F) { return F.Valid() && ::GetFileType(F.Get()) == FILE_TYPE_DISK; }

}  // namespace

std::string GetCurrentDirectory() {
  const DWORD Needed = ::GetCurrentDirectoryA(0, nullptr);
  if (Needed == 0) return std::string();
  std::string Path(Needed, '\0');
  const DWORD N = ::GetCurrentDirectoryA(Needed, Path.data());
  Path.resize(N < Needed ? N : 0);
  return Path;
}

bool SetCurrentDirectory(std::string_view Path) {
  const std::string P(Path);
  return !P.empty() && ::SetCurrentDirectoryA(P.c_str()) != FALSE;
}

bool FileExists(std::string_view Path) { return IsPlainFile(std::string(Path)); }

std::optional<std::uint64_t> FileSize(std::string_view Path) {
  const std::string P(Path);
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!IsPlainFile(P) || !::GetFileAttributesExA(P.c_str(), GetFileExInfoStandard, &Data)) return std::nullopt;
  return (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
}

std::optional<std::string> ReadFile(std::string_view Path, std::size_t Limit) {
  const std::string P(Path);
  if (!IsPlainFile(P)) return std::nullopt;
  File F(::CreateFileA(P.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!OnDisk(F)) return std::nullopt;
  LARGE_INTEGER Size{};
  if (!::GetFileSizeEx(F.Get(), &Size) || static_cast<std::uint64_t>(Size.QuadPart) > Limit) return std::nullopt;
  std::string Data;
  // The size is only a hint: the file may change while it is read.
  Data.reserve(static_cast<std::size_t>(Size.QuadPart));
  std::string Buffer(kChunk, '\0');
  for (;;) {
    // One byte past the limit tells a longer file.
    const std::size_t Room = Limit - Data.size();
    const DWORD Want = Room < kChunk ? static_cast<DWORD>(Room + 1) : kChunk;
    DWORD Got = 0;
    if (!::ReadFile(F.Get(), Buffer.data(), Want, &Got, nullptr)) return std::nullopt;
    if (Got == 0) return Data;
    if (Got > Room) return std::nullopt;
    Data.append(Buffer.data(), Got);
  }
}

bool WriteFile(std::string_view Path, std::string_view Data) {
  const std::string P(Path);
  if (P.empty() || IsDeviceName(P)) return false;
  const DWORD Attributes = ::GetFileAttributesA(P.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & kNotAFile) != 0) return false;
  File F(::CreateFileA(P.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!OnDisk(F)) return false;
  while (!Data.empty()) {
    const DWORD Part = Data.size() < kChunk ? static_cast<DWORD>(Data.size()) : kChunk;
    DWORD Written = 0;
    if (!::WriteFile(F.Get(), Data.data(), Part, &Written, nullptr) || Written == 0) return false;
    Data.remove_prefix(Written);
  }
  return true;
}

ModuleHandle GetProgramModule() { return reinterpret_cast<ModuleHandle>(::GetModuleHandleA(nullptr)); }

void* GetProcAddress(ModuleHandle Module, const char* Name) {
  if (Module == 0 || Name == nullptr) return nullptr;
  const FARPROC Proc = ::GetProcAddress(reinterpret_cast<HMODULE>(Module), Name);
  // A function address in an object pointer: copied, as no cast between the two is portable.
  void* Address = nullptr;
  static_assert(sizeof Proc == sizeof Address);
  std::memcpy(&Address, &Proc, sizeof Address);
  return Address;
}

}  // namespace platform

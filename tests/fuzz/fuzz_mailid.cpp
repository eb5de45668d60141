// Fuzz target: MailIdFromRef over any "X-Becky-Ref" value, against a plain reading of the rules
// written apart from it: the folder part before the first ">", the number after it (with no ">",
// the whole value but its last character) read as a signed 32-bit integer, and the identifier
// "folder?" plus sixteen upper-case hexadecimal digits, or "nil" when the number does not read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/plugin_state.h"

namespace {

int DigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Spaces, an optional sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x";
// nothing else, and at least one digit. The value must fit in 32 bits: decimal ones in the signed
// range, hexadecimal ones as a bit pattern before the sign ("$FFFFFFFF" is -1, "-$FFFFFFFF" is 1).
std::optional<std::int32_t> ReadInt32(std::string_view T) {
  std::size_t I = 0;
  while (I < T.size() && T[I] == ' ') ++I;
  bool Negative = false;
  if (I < T.size() && (T[I] == '+' || T[I] == '-')) Negative = T[I++] == '-';
  int Base = 10;
  if (I < T.size() && (T[I] == '$' || T[I] == 'x' || T[I] == 'X')) {
    Base = 16;
    I += 1;
  } else if (I + 1 < T.size() && T[I] == '0' && (T[I + 1] == 'x' || T[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I == T.size()) return std::nullopt;
  const std::uint64_t Limit = Base == 16 ? 0xFFFFFFFFu : Negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint64_t Magnitude = 0;
  for (; I < T.size(); ++I) {
    const int D = DigitValue(T[I]);
    if (D < 0 || D >= Base) return std::nullopt;
    Magnitude = Magnitude * static_cast<unsigned>(Base) + static_cast<unsigned>(D);
    if (Magnitude > Limit) return std::nullopt;
  }
  const std::int64_t Bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(Magnitude));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Negative ? -Bits : Bits));
}

std::string Expected(std::string_view Ref) {
  const std::size_t Gt = Ref.find('>');
  std::string_view Folder, Number;
  if (Gt == std::string_view::npos) {
    Number = Ref.substr(0, Ref.empty() ? 0 : Ref.size() - 1);
  } else {
    Folder = Ref.substr(0, Gt);
    Number = Ref.substr(Gt + 1);
  }
  const std::optional<std::int32_t> N = ReadInt32(Number);
  if (!N) return "nil";
  // A negative number shows its 32-bit two's complement behind eight zeros.
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llX", static_cast<unsigned long long>(static_cast<std::uint32_t>(*N)));
  return std::string(Folder) + "?" + Hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Ref(reinterpret_cast<const char*>(Data), Size);
  const std::string Id = MailIdFromRef(Ref);
  const std::string Want = Expected(Ref);
  if (Id != Want) {
    std::fprintf(stderr, "MailIdFromRef gave \"%s\", the rules give \"%s\"\n", Id.c_str(), Want.c_str());
    std::abort();
  }
  return 0;
}

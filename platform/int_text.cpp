// The one integer-text parser behind StrToInt64 and StrToInt32: the same text rules, two widths.
#include "platform/int_text.h"

namespace platform {

namespace {

struct TRules {
  std::uint64_t MaxDecimal;  // the magnitude of the largest positive decimal number
  std::uint64_t MaxHex;      // the largest hexadecimal number, before the sign
  bool BareX;                // "x" alone starts hexadecimal digits
};

int DigitValue(char C, bool Hex) {
  if (C >= '0' && C <= '9') return C - '0';
  if (Hex && C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (Hex && C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// The magnitude and the sign, accumulated in unsigned 64 bits so that overflow is seen before it
// happens; a negative decimal may reach one past MaxDecimal (the most negative number).
std::optional<std::pair<std::uint64_t, bool>> Parse(std::string_view Text, const TRules& R) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  bool Hex = false;
  if (I < Text.size() && (Text[I] == '$' || (R.BareX && (Text[I] == 'x' || Text[I] == 'X')))) {
    Hex = true;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I == Text.size()) return std::nullopt;
  const std::uint64_t Limit = Hex ? R.MaxHex : R.MaxDecimal + (Negative ? 1 : 0);
  const std::uint64_t Base = Hex ? 16 : 10;
  std::uint64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const int D = DigitValue(Text[I], Hex);
    if (D < 0) return std::nullopt;
    if (Magnitude > (Limit - static_cast<std::uint64_t>(D)) / Base) return std::nullopt;
    Magnitude = Magnitude * Base + static_cast<std::uint64_t>(D);
  }
  return std::pair(Magnitude, Negative);
}

}  // namespace

std::optional<std::int64_t> StrToInt64(std::string_view Text) {
  const auto P = Parse(Text, {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull, false});
  if (!P) return std::nullopt;
  // Negated on the unsigned bits: the most negative number has no positive twin.
  return static_cast<std::int64_t>(P->second ? 0 - P->first : P->first);
}

std::optional<std::int32_t> StrToInt32(std::string_view Text) {
  const auto P = Parse(Text, {0x7FFFFFFFull, 0xFFFFFFFFull, true});
  if (!P) return std::nullopt;
  const auto Bits = static_cast<std::uint32_t>(P->second ? 0 - P->first : P->first);
  return static_cast<std::int32_t>(Bits);
}

}  // namespace platform

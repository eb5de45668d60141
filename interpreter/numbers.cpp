// The interpreter's number rules: 64-bit integer arithmetic, the conversions between reals and
// integers, and between reals and text.
#include "interpreter/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "interpreter/messages.h"
#include "interpreter/poor_pascal.h"

namespace ppa_numbers {

void DivisionByZero() { throw TPPAError(ppa_messages::kDivisionByZero); }

namespace {
// The count is the low 8 bits of Count as a signed byte: 0..63 shift, 64..127 clear everything,
// and a negative count uses its low 5 bits. A shift by 64 or more is undefined in C++, hence the
// explicit middle case. Returns -1 for "result is 0".
int ShiftCount(std::int64_t Count) {
  const auto C = static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(Count) & 0xFF));
  if (C >= 64) return -1;
  if (C < 0) return C & 31;
  return C;
}
}  // namespace

// Logical shifts on the unsigned bits: shr lets zeros in also for a negative left side.
std::int64_t ShiftLeft(std::int64_t A, std::int64_t Count) {
  const int C = ShiftCount(Count);
  return C < 0 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(A) << C);
}
std::int64_t ShiftRight(std::int64_t A, std::int64_t Count) {
  const int C = ShiftCount(Count);
  return C < 0 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(A) >> C);
}

// Floating-point exceptions stay masked (a library inside the host must not change the host's FP
// state), so an out-of-range or NaN real gives INT64_MIN, as the masked conversion instruction
// does; converting it with a plain cast would be undefined.
std::int64_t Truncate(double X) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(X >= -kTwo63 && X < kTwo63)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(X);
}

// Halves go to the even neighbour. Done by hand rather than with nearbyint, which would follow the
// host's current rounding mode. X - trunc(X) is exact for every double.
std::int64_t Round(double X) {
  if (!std::isfinite(X)) return std::numeric_limits<std::int64_t>::min();
  double Whole = std::trunc(X);
  const double Part = std::fabs(X - Whole);
  const double Away = X < 0 ? -1.0 : 1.0;
  if (Part > 0.5 || (Part == 0.5 && std::fmod(Whole, 2.0) != 0.0)) Whole += Away;
  return Truncate(Whole);
}


namespace {
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
}  // namespace

// The syntax is checked here and the digits converted by from_chars, which is correctly rounded and,
// unlike strtod, ignores the C locale's decimal separator.
std::optional<double> ParseReal(std::string_view Text) {
  std::size_t Begin = 0, End = Text.size();
  while (Begin < End && Text[Begin] == ' ') ++Begin;
  while (End > Begin && Text[End - 1] == ' ') --End;
  const std::string_view T = Text.substr(Begin, End - Begin);
  std::size_t i = 0;
  bool Negative = false;
  if (i < T.size() && (T[i] == '+' || T[i] == '-')) Negative = T[i++] == '-';
  const std::size_t Number = i;
  std::size_t Digits = 0;
  for (; i < T.size() && IsDigit(T[i]); ++i) ++Digits;
  if (i < T.size() && T[i] == '.') {
    for (++i; i < T.size() && IsDigit(T[i]); ++i) ++Digits;
  }
  if (Digits == 0) return std::nullopt;
  if (i < T.size() && (T[i] == 'E' || T[i] == 'e')) {
    ++i;
    if (i < T.size() && (T[i] == '+' || T[i] == '-')) ++i;
    const std::size_t ExponentDigits = i;
    while (i < T.size() && IsDigit(T[i])) ++i;
    if (i == ExponentDigits) return std::nullopt;
  }
  if (i != T.size()) return std::nullopt;
  // from_chars takes no "+" in front of the exponent; drop it.
  std::string Core(T.substr(Number));
  if (const auto Plus = Core.find("+"); Plus != std::string::npos) Core.erase(Plus, 1);
  double Value = 0.0;
  const auto [Ptr, Ec] = std::from_chars(Core.data(), Core.data() + Core.size(), Value);
  if (Ec == std::errc::result_out_of_range) {
    // An underflow is near enough to 0; an overflow does not convert.
    const auto E = Core.find_first_of("Ee");
    if (E == std::string::npos || Core[E + 1] != '-') return std::nullopt;
    Value = 0.0;
  } else if (Ec != std::errc() || Ptr != Core.data() + Core.size()) {
    return std::nullopt;
  }
  return Negative ? -Value : Value;
}

// Worked example: 0.000015 rounds to the digits "15" with the point 4 places before them
// (Exponent -4), so it is written 0.000015; 1.5E-7 has Exponent -6 and is written in scientific
// form.
std::string FormatReal(double X) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
  if (X == 0.0) return "0";
  // 15 significant digits, correctly rounded: d.dddddddddddddde±x.
  char Buffer[64];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, X, std::chars_format::scientific, 14);
  const std::string_view S(Buffer, static_cast<std::size_t>(Result.ptr - Buffer));
  const bool Negative = S[0] == '-';
  const std::size_t Mark = S.find('e');
  std::string Digits;
  for (const char C : S.substr(Negative ? 1 : 0, Mark - (Negative ? 1 : 0))) {
    if (C != '.') Digits += C;
  }
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  int Power = 0;
  std::from_chars(S.data() + Mark + 1 + (S[Mark + 1] == '+' ? 1 : 0), S.data() + S.size(), Power);
  // Digits stand for 0.Digits times 10^Exponent.
  const int Exponent = Power + 1;
  // Built by appending: "text" + std::string trips a false -Wrestrict in g++ 12 at -O2.
  std::string Out = Negative ? "-" : "";
  if (Exponent > 15 || Exponent < -4) {
    Out += Digits[0];
    if (Digits.size() > 1) Out.append(".").append(Digits, 1);
    Out.append("E").append(std::to_string(Power));
  } else if (Exponent <= 0) {
    Out.append("0.").append(static_cast<std::size_t>(-Exponent), '0').append(Digits);
  } else if (static_cast<std::size_t>(Exponent) >= Digits.size()) {
    Out.append(Digits).append(static_cast<std::size_t>(Exponent) - Digits.size(), '0');
  } else {
    const auto Point = static_cast<std::size_t>(Exponent);
    Out.append(Digits, 0, Point).append(".").append(Digits, Point);
  }
  return Out;
}

}  // namespace ppa_numbers

// Text to integers, by the run-time library's rules that the template language and the plug-in
// share. One parser, two widths: the language's StrToInt64 and the plug-in's 32-bit StrToInt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Leading spaces, an optional "+" or "-", then decimal digits, or hexadecimal ones after "$", "0x"
// or "0X"; nothing may follow. A decimal number must lie in the signed 64-bit range; a hexadecimal
// one must not exceed $7FFFFFFFFFFFFFFF before the sign is applied. nullopt for anything else.
std::optional<std::int64_t> StrToInt64(std::string_view Text);
// The same in 32 bits, where "x" or "X" alone also starts hexadecimal digits, and those may fill
// all 32 bits ("$FFFFFFFF" is -1).
std::optional<std::int32_t> StrToInt32(std::string_view Text);

}  // namespace platform

// What `vesk run` is asked to do, and the checks that turn the command line's texts into it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/desktop.h"

namespace vesk {

// Bad usage or unusable input: the message, and exit status 2.
struct UsageError {
  std::string Text;
};
[[noreturn]] void Bad(std::string Text);

enum class ColorMode { Auto, Always, Never };

struct RunOptions {
  std::string Template;
  std::optional<std::string> Ref;
  std::optional<int> Mode;
  std::optional<platform::DateTime> Now;
  platform::desktop::Locale Locale = platform::desktop::Locale::JaJP;
  std::optional<std::string> DataDir;
  std::vector<std::string> Signatures;  // UTF-8
  std::vector<std::string> Answers;     // UTF-8
  std::optional<int> Timeout;           // seconds
  bool Interactive = false;
  ColorMode Color = ColorMode::Auto;
  bool Trace = false;
};

// The command line's texts of `vesk run`, as the parser collects them.
struct RunArguments {
  std::string Template;
  std::string Ref, Mode, Now, Locale, DataDir, Timeout, Color;
  std::vector<std::string> Signatures, Answers;
  bool Interactive = false;
  bool Trace = false;
  // Which of the single-valued options were given at all (an empty value is a value).
  bool HasRef = false, HasMode = false, HasNow = false, HasLocale = false, HasDataDir = false,
       HasTimeout = false, HasColor = false;
};

// The values of --locale and --color; throw UsageError for any other text.
platform::desktop::Locale ParseLocale(const std::string& Text);
ColorMode ParseColor(const std::string& Text);

// Checks every value; throws UsageError with the message a user sees.
RunOptions CheckRunArguments(const RunArguments& A);

// The compose mode of a number or a mode name (COMP_REPLY, any letter case), or nullopt.
std::optional<int> ParseMode(std::string_view Text);
// The named compose modes, in number order, for the help text.
std::vector<std::pair<int, std::string>> NamedModes();

// YYYY-MM-DDTHH:MM:SS on the proleptic Gregorian calendar. On failure Why says what is wrong
// ("month 13 is not 1 to 12").
std::optional<platform::DateTime> ParseNow(std::string_view Text, std::string& Why);

}  // namespace vesk

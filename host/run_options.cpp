// The checks of `vesk run`'s option values.
#include "host/run_options.h"

#include <charconv>
#include <chrono>
#include <climits>

#include "host/report.h"
#include "plugin/entry_points.h"

namespace vesk {

namespace desk = platform::desktop;

// Throws instead of returning, so a parser such as ParseLocale can end on a bad value without a
// return statement. The UsageError is caught in main, which prints its text and gives exit status
// 2.
void Bad(std::string Text) { throw UsageError{std::move(Text)}; }

namespace {

// The whole text must be one base-10 integer that fits a long long. from_chars accepts a leading
// minus but not a plus or a space, so "+5" and " 5" give nullopt. "12x" fails because End stops at
// the 'x', and a value outside long long fails through the error code.
std::optional<long long> ParseInteger(std::string_view S) {
  long long V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  if (Ec != std::errc() || End != S.data() + S.size() || S.empty()) return std::nullopt;
  return V;
}

// Indexed by Month - 1, only after ParseNow has kept the month to 1 to 12.
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// Asks CompModeNameOf for each of 0 to 63 and keeps every number whose name differs from that of
// -1. The list therefore comes out in number order, and a named mode at 64 or above would not
// appear in it.
std::vector<std::pair<int, std::string>> NamedModes() {
  std::vector<std::pair<int, std::string>> Modes;
  const std::string Unnamed = CompModeNameOf(-1);
  // The client's modes are small numbers; every other one shares the unnamed mode's name.
  for (int Mode = 0; Mode < 64; ++Mode) {
    std::string Name = CompModeNameOf(Mode);
    if (Name != Unnamed) Modes.emplace_back(Mode, std::move(Name));
  }
  return Modes;
}

std::optional<int> ParseMode(std::string_view Text) {
  // A number is taken as it stands, named or not: "5" gives 5 and "-1" gives -1. A number outside
  // the range of int gives nullopt at once, without being tried as a name.
  if (auto N = ParseInteger(Text)) {
    if (*N < INT_MIN || *N > INT_MAX) return std::nullopt;
    return static_cast<int>(*N);
  }
  for (const auto& [Mode, Name] : NamedModes()) {
    // Names compare with SameLetters, so "comp_reply" finds COMP_REPLY.
    if (SameLetters(Text, Name)) return Mode;
  }
  return std::nullopt;
}

std::optional<platform::DateTime> ParseNow(std::string_view S, std::string& Why) {
  // Set first, so that each early failure of the shape or the digits carries this text. It is
  // cleared only on success.
  Why = "expected YYYY-MM-DDTHH:MM:SS";
  // "2026-12-11T09:30:00" has 19 characters, with its separators at positions 4, 7, 10, 13 and 16.
  if (S.size() != 19 || S[4] != '-' || S[7] != '-' || S[10] != 'T' || S[13] != ':' || S[16] != ':') {
    return std::nullopt;
  }
  bool Digits = true;
  auto Field = [&](std::size_t At, std::size_t Len) -> int {
    int V = 0;
    for (std::size_t I = At; I < At + Len; ++I) {
      // A non-digit clears Digits, but the sum goes on. The values are used only after Digits is
      // checked below.
      if (S[I] < '0' || S[I] > '9') Digits = false;
      V = V * 10 + (S[I] - '0');
    }
    return V;
  };
  platform::DateTime T;
  T.Year = Field(0, 4);
  T.Month = Field(5, 2);
  T.Day = Field(8, 2);
  T.Hour = Field(11, 2);
  T.Minute = Field(14, 2);
  T.Second = Field(17, 2);
  if (!Digits) return std::nullopt;
  auto Outside = [&](const char* Name, int V, int Low, int High) {
    if (V >= Low && V <= High) return false;
    Why = std::string(Name) + " " + std::to_string(V) + " is not " + std::to_string(Low) + " to " + std::to_string(High);
    return true;
  };
  // The day is left out here, because its range depends on the month and the year.
  if (Outside("year", T.Year, 1, 9999) || Outside("month", T.Month, 1, 12) || Outside("hour", T.Hour, 0, 23) ||
      Outside("minute", T.Minute, 0, 59) || Outside("second", T.Second, 0, 59)) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month Month{year(T.Year), month(static_cast<unsigned>(T.Month))};
  // The month's last day: February 2024 gives 29 and February 2023 gives 28. So
  // "2023-02-29T00:00:00" fails with "February 2023 has 28 days".
  const auto Days = static_cast<int>(static_cast<unsigned>(year_month_day_last(Month / last).day()));
  if (T.Day < 1 || T.Day > Days) {
    Why = T.Day < 1 ? "day 0 is not a day of the month"
                    : std::string(kMonthNames[T.Month - 1]) + " " + std::to_string(T.Year) + " has " +
                          std::to_string(Days) + " days";
    return std::nullopt;
  }
  const year_month_day Date{Month / day(static_cast<unsigned>(T.Day))};
  // c_encoding counts 0 for Sunday to 6 for Saturday. 2026-12-11 is a Friday, so it gives 5.
  T.DayOfWeek = static_cast<int>(weekday(sys_days(Date)).c_encoding());
  Why.clear();
  return T;
}

desk::Locale ParseLocale(const std::string& Text) {
  // The match is exact and case-sensitive, so "ja-jp" is refused.
  if (Text == "ja-JP") return desk::Locale::JaJP;
  if (Text == "en-US") return desk::Locale::EnUS;
  Bad("invalid --locale '" + Text + "': expected ja-JP or en-US");
}

ColorMode ParseColor(const std::string& Text) {
  if (Text == "auto") return ColorMode::Auto;
  if (Text == "always") return ColorMode::Always;
  if (Text == "never") return ColorMode::Never;
  Bad("invalid --color '" + Text + "': expected auto, always or never");
}

// Each Has flag decides whether an option is checked at all. An option not given keeps RunOptions'
// default: locale ja-JP, colour Auto, and no mode, clock or timeout.
RunOptions CheckRunArguments(const RunArguments& A) {
  RunOptions O;
  if (A.Template.empty()) Bad("run needs a TEMPLATE file");
  O.Template = A.Template;
  // The --ref path is not checked here, so an empty "--ref=" passes on as an empty path.
  if (A.HasRef) O.Ref = A.Ref;
  if (A.HasMode) {
    O.Mode = ParseMode(A.Mode);
    if (!O.Mode) Bad("invalid --mode '" + A.Mode + "': expected an integer or a mode name such as COMP_REPLY");
  }
  if (A.HasNow) {
    std::string Why;
    O.Now = ParseNow(A.Now, Why);
    if (!O.Now) Bad("invalid --now '" + A.Now + "': " + Why);
  }
  if (A.HasLocale) O.Locale = ParseLocale(A.Locale);
  if (A.HasDataDir) O.DataDir = A.DataDir;
  O.Signatures = A.Signatures;
  O.Answers = A.Answers;
  if (A.HasTimeout) {
    auto N = ParseInteger(A.Timeout);
    // The timeout is kept to 1 to 86400 seconds, one day, so the cast to int below keeps the
    // value.
    if (!N || *N < 1 || *N > 86400) Bad("invalid --timeout '" + A.Timeout + "': expected 1 to 86400 seconds");
    O.Timeout = static_cast<int>(*N);
  }
  if (A.HasColor) O.Color = ParseColor(A.Color);
  O.Interactive = A.Interactive;
  O.Trace = A.Trace;
  return O;
}

}  // namespace vesk

// Reading the files vesk is given (templates, messages), bounded in kind and size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The largest template or message file the host reads. A template is typed by hand and a message
// is what a mail server accepts: both stay far below this.
inline constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;
inline constexpr const char* kMaxInputText = "64 MiB";

enum class InputFailure { None, Unreadable, NotRegular, TooLarge };

// A regular file's bytes, at most kMaxInputBytes. A FIFO, a device or a directory is refused
// before anything is read from it, so that /dev/zero or a pipe that nobody writes to cannot hold a
// run up. The path is UTF-8, as the command line gives it.
std::optional<std::string> ReadInputFile(const std::string& Path, InputFailure& Why);

// "cannot read template 'x.vesk'", "template 'x.vesk' is not a regular file", ...
std::string InputFailureText(InputFailure Why, const std::string& What, const std::string& Path);

// Where a UTF-8 text lost characters to "?" on its way into the code page: the 1-based number of
// the first line that did, or 0. CodePage is platform::FromUtf8(Utf8Text).
int FirstLossyLine(std::string_view Utf8Text, std::string_view CodePage);

}  // namespace host

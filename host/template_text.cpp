// Templates as vesk reads them.
#include "host/template_text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/input_file.h"

namespace vesk {

namespace {

// Checks only the shape of each sequence. A lead byte of 110xxxxx needs one continuation byte
// (10xxxxxx), 1110xxxx needs two and 11110xxx needs three. A stray continuation byte, a lead of
// 0xF8 or above, or a sequence cut off by the end fails.
bool ValidUtf8(std::string_view S) {
  std::size_t I = 0;
  while (I < S.size()) {
    auto C = static_cast<unsigned char>(S[I]);
    std::size_t Len = C < 0x80 ? 1 : (C >> 5) == 0x6 ? 2 : (C >> 4) == 0xE ? 3 : (C >> 3) == 0x1E ? 4 : 0;
    if (Len == 0 || I + Len > S.size()) return false;
    for (std::size_t K = 1; K < Len; ++K) {
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80) return false;
    }
    I += Len;
  }
  return true;
}

}  // namespace

std::string ReadTemplateFile(const std::string& Path) {
  host::InputFailure Why{};
  std::optional<std::string> Source = host::ReadInputFile(Path, Why);
  if (!Source) Bad(host::InputFailureText(Why, "template", Path));
  // The byte order mark is dropped before the check. A file shorter than three bytes simply does
  // not match it.
  if (Source->compare(0, 3, "\xEF\xBB\xBF") == 0) Source->erase(0, 3);
  if (!ValidUtf8(*Source)) Bad("template '" + Path + "' is not UTF-8 text");
  return std::move(*Source);
}

void Warn(const std::string& Text) {
  std::fputs(("vesk: warning: " + Text + "\n").c_str(), stderr);
}

std::string LossyText() {
  return "characters that code page " + std::to_string(platform::CodePage()) + " lacks became '?'";
}

std::string ToCodePage(std::string_view Utf8Text, const std::string& Where) {
  std::string Cp = platform::FromUtf8(Utf8Text);
  if (const int Line = host::FirstLossyLine(Utf8Text, Cp)) {
    Warn(Where + (Line > 1 || Utf8Text.find('\n') != std::string_view::npos ? " line " + std::to_string(Line) : "") +
         ": " + LossyText());
  }
  return Cp;
}

std::string NoTemplateReason(std::string_view Text, const std::string& File) {
  // Only the first line is searched, in any letter case. When the marker is there, the only other
  // reason given is that the file has a single line.
  const std::string_view First = Text.substr(0, Text.find_first_of("\r\n"));
  std::string Upper(First);
  for (char& C : Upper) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  if (Upper.find("BEGIN_VESK") == std::string::npos) return "line 1 of '" + File + "' has no BEGIN_VESK marker";
  return "'" + File + "' has only one line";
}

bool UseColor(ColorMode Mode) {
  if (Mode == ColorMode::Auto) {
    // As gcc: a terminal that says it cannot show colours, or says nothing, gets none.
    const char* Term = std::getenv("TERM");
    return isatty(STDERR_FILENO) != 0 && Term != nullptr && *Term != '\0' && std::string_view(Term) != "dumb";
  }
  return Mode == ColorMode::Always;
}

}  // namespace vesk

// The lines of --trace.
#include "host/trace.h"

#include "host/diagnostic.h"
#include "host/report.h"
#include "platform/platform.h"

namespace vesk {

std::vector<std::string_view> SourceLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  // The text ends at its first NUL. CR LF, a lone CR and a lone LF each end a line, and a final
  // break adds no empty line: "a\r\nb\n" gives {"a", "b"}. The views point into Text, which must
  // outlive them.
  Text = Text.substr(0, Text.find('\0'));
  while (!Text.empty()) {
    const std::size_t End = Text.find_first_of("\r\n");
    Lines.push_back(Text.substr(0, End));
    if (End == std::string_view::npos) break;
    Text.remove_prefix(End + (Text.substr(End, 2) == "\r\n" ? 2 : 1));
  }
  return Lines;
}

std::string_view FromColumn(std::string_view Line, int Column) {
  std::size_t At = 0;
  // Each step passes one UTF-8 character, skipping its continuation bytes. In "éa", column 2 gives
  // "a". A column of 1 or less gives the whole line, and a column past the end gives an empty
  // view.
  for (int C = 1; C < Column && At < Line.size(); ++C) {
    ++At;
    while (At < Line.size() && (static_cast<unsigned char>(Line[At]) & 0xC0) == 0x80) ++At;  // UTF-8 continuation
  }
  return Line.substr(At);
}

void Tracer::Statement(int Line, std::string_view Text) {
  Text = Text.substr(0, Text.find_first_of("\r\n"));
  const std::string Shown = File_ + ":" + std::to_string(Line) + ": " + TerminalText(Text, kWidth) + "\n";
  std::fputs(Shown.c_str(), Out_);
}

void Tracer::Assignment(std::string_view Name, std::string_view Value) {
  // Cut before converting: a huge value is not converted whole for the few characters shown.
  std::size_t At = 0;
  for (std::size_t N = 0; At < Value.size() && N < kWidth; ++N) {
    // Counts up to kWidth characters in the code page. A lead byte that has a byte after it takes
    // two bytes as one character.
    At += platform::IsLeadByte(static_cast<unsigned char>(Value[At])) && At + 1 < Value.size() ? 2 : 1;
  }
  std::string Shown = "  " + Utf8(Name) + " := " + EscapeEffect(Utf8(Value.substr(0, At)));
  if (At < Value.size()) Shown += "...";
  Shown += "\n";
  std::fputs(Shown.c_str(), Out_);
}

}  // namespace vesk

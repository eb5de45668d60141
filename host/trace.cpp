// The lines of --trace.
#include "host/trace.h"

#include "host/report.h"

namespace vesk {

void Tracer::Statement(int Line, std::string_view Text) {
  Text = Text.substr(0, Text.find_first_of("\r\n"));
  const std::string Shown = File_ + ":" + std::to_string(Line) + ": " + std::string(Text) + "\n";
  std::fputs(Shown.c_str(), Out_);
}

void Tracer::Assignment(std::string_view Name, std::string_view Value) {
  const std::string Shown = "  " + std::string(Name) + " := " + EscapeEffect(Value) + "\n";
  std::fputs(Shown.c_str(), Out_);
}

}  // namespace vesk

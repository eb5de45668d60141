// Failure diagnostics in the form gcc prints them.
#include "host/diagnostic.h"

#include <charconv>

#include "host/report.h"

namespace vesk {

namespace {

// gcc's colours: the locus bold, "error:" and its marker bold red, "warning:" and its marker bold
// magenta, "note:" bold cyan.
constexpr const char* kBold = "\x1b[01m\x1b[K";
constexpr const char* kRed = "\x1b[01;31m\x1b[K";
constexpr const char* kMagenta = "\x1b[01;35m\x1b[K";
constexpr const char* kCyan = "\x1b[01;36m\x1b[K";
constexpr const char* kReset = "\x1b[m\x1b[K";

// A message or note longer than this many characters (a huge token in its brackets, or quoted in
// the note) is cut.
constexpr std::size_t kMessageWidth = 300;

// One character of UTF-8 text: its bytes, and what it is.
struct Char {
  std::string_view Bytes;
  char32_t Code;
};

constexpr char32_t kStray = 0xFFFD;

// The character at byte At, which moves past it. A byte that starts no well-formed character counts
// as a character of its own, kStray.
Char Next(std::string_view S, std::size_t& At) {
  const auto B = static_cast<unsigned char>(S[At]);
  std::size_t Len = B < 0x80 ? 1 : (B >> 5) == 0x6 ? 2 : (B >> 4) == 0xE ? 3 : (B >> 3) == 0x1E ? 4 : 0;
  for (std::size_t K = 1; K < Len; ++K) {
    if (At + K >= S.size() || (static_cast<unsigned char>(S[At + K]) & 0xC0) != 0x80) Len = 0;
  }
  if (Len == 0) return {S.substr(At++, 1), kStray};
  char32_t Code = Len == 1 ? B : B & (0x7F >> Len);
  for (std::size_t K = 1; K < Len; ++K) Code = Code << 6 | (static_cast<unsigned char>(S[At + K]) & 0x3F);
  const Char C{S.substr(At, Len), Code};
  At += Len;
  return C;
}

std::size_t CountChars(std::string_view S) {
  std::size_t N = 0;
  for (std::size_t At = 0; At < S.size(); ++N) Next(S, At);
  return N;
}

// Characters that a terminal shows two cells wide (East Asian wide and full-width forms).
bool Wide(char32_t C) {
  return (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0x303E) || (C >= 0x3041 && C <= 0x33FF) ||
         (C >= 0x3400 && C <= 0x4DBF) || (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xA000 && C <= 0xA4CF) ||
         (C >= 0xAC00 && C <= 0xD7A3) || (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) ||
         (C >= 0xFF00 && C <= 0xFF60) || (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1F64F) ||
         (C >= 0x1F900 && C <= 0x1F9FF) || (C >= 0x20000 && C <= 0x3FFFD);
}

// A character as shown: control characters (other than a tab), the C1 ones included, would act on
// the terminal instead, and a stray byte is no text.
std::string_view Shown(const Char& C) {
  const bool Control = (C.Code < 0x20 && C.Code != '\t') || (C.Code >= 0x7F && C.Code <= 0x9F);
  return Control || (C.Code == kStray && C.Bytes.size() == 1) ? std::string_view("?") : C.Bytes;
}

// Line N (from 1) of Text under the plug-in's rule: lines end at CR LF, a lone CR or a lone LF.
std::optional<std::string_view> LineOf(std::string_view Text, int N) {
  int Line = 1;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    if (Line == N) return Text.substr(Start, End - Start);
    Start = End + 1;
    if (End < Text.size() && Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
    ++Line;
  }
  return std::nullopt;
}

bool ParseNumber(std::string_view& S, int& Out) {
  const char* End = S.data() + S.size();
  auto [P, Ec] = std::from_chars(S.data(), End, Out);
  if (Ec != std::errc() || P == S.data() || Out < 1) return false;
  S.remove_prefix(static_cast<std::size_t>(P - S.data()));
  return true;
}

bool Take(std::string_view& S, std::string_view Prefix) {
  if (S.substr(0, Prefix.size()) != Prefix) return false;
  S.remove_prefix(Prefix.size());
  return true;
}

}  // namespace

std::string TerminalText(std::string_view Text, std::size_t Width) {
  std::string Out;
  std::size_t At = 0;
  for (std::size_t N = 0; At < Text.size() && N < Width; ++N) Out += Shown(Next(Text, At));
  if (At < Text.size()) Out += "...";
  return Out;
}

std::optional<RunFailure> ParseFailureStatus(std::string_view Status) {
  if (!Take(Status, "VESK: ")) return std::nullopt;
  RunFailure F;
  std::string_view Rest = Status;
  int Line = 0, Column = 0;
  if (Take(Rest, "line ") && ParseNumber(Rest, Line) && Take(Rest, ", column ") && ParseNumber(Rest, Column) &&
      Take(Rest, ": ")) {
    F.Line = Line;
    F.Column = Column;
    Status = Rest;
  }
  F.Message = DropCr(InterpreterMessageUtf8(Status));
  return F;
}

std::string OneLine(std::string_view Text) {
  std::string Out;
  bool InBreak = false;
  for (const char C : Text) {
    if (C == '\r' || C == '\n') {
      InBreak = true;
      continue;
    }
    if (InBreak && !Out.empty()) Out += ": ";
    InBreak = false;
    Out += C;
  }
  return Out;
}

std::string FormatDiagnostic(std::string_view File, std::string_view Source, const RunFailure& F,
                             std::string_view Note, const DiagnosticStyle& Style) {
  auto Paint = [&](const char* Escape, std::string_view Text) {
    return Style.Color ? Escape + std::string(Text) + kReset : std::string(Text);
  };
  std::string Locus(File);
  if (F.Line > 0) {
    Locus += ':';
    Locus += std::to_string(F.Line);
    Locus += ':';
    Locus += std::to_string(F.Column);
  }
  const bool Warning = F.Kind == Severity::Warning;
  const char* const Colour = Warning ? kMagenta : kRed;
  std::string Out = Paint(kBold, Locus + ":");
  Out += ' ';
  Out += Paint(Colour, Warning ? "warning: " : "error: ");
  Out += TerminalText(F.Message, kMessageWidth);
  Out += '\n';

  const std::optional<std::string_view> Line = F.Line > 0 ? LineOf(Source, F.Line) : std::nullopt;
  if (Line) {
    const std::size_t Count = CountChars(*Line);
    // The column may stand one past the last character (an error at the end of the line).
    const std::size_t At = std::min<std::size_t>(static_cast<std::size_t>(std::max(F.Column, 1)) - 1, Count);
    std::size_t From = 0, To = Count;
    if (Count > Style.Width) {
      From = At > Style.Width / 2 ? At - Style.Width / 2 : 0;
      To = std::min(Count, From + Style.Width);
      From = To > Style.Width ? To - Style.Width : 0;
    }
    const std::string Number = std::to_string(F.Line);
    const std::size_t Field = std::max<std::size_t>(5, Number.size() + 1);
    std::string Text = std::string(Field - Number.size(), ' ') + Number + " | ";
    std::string Marker = std::string(Field, ' ') + " | ";
    if (From > 0) {
      Text += "...";
      Marker += "   ";
    }
    std::size_t Byte = 0;
    for (std::size_t I = 0; I < From; ++I) Next(*Line, Byte);
    for (std::size_t I = From; I < To; ++I) {
      const Char C = Next(*Line, Byte);
      Text += I == At ? Paint(Colour, Shown(C)) : std::string(Shown(C));
      if (I < At) Marker += C.Code == '\t' ? "\t" : Wide(C.Code) ? "  " : " ";
    }
    if (To < Count) Text += "...";
    Out += Text + "\n";
    Out += Marker + Paint(Colour, "^") + "\n";
  }
  if (!Note.empty()) Out += Paint(kCyan, "note: ") + TerminalText(Note, kMessageWidth) + "\n";
  return Out;
}

}  // namespace vesk

// Mapping a token of the prepared program back to the author's line and column.
//
// Worked example: the source lines «// BEGIN_VESK», «», «x  :=<tab>'あ' + 1;» prepare to the one
// line «x := 'あ' + 1 ;». Token 4 of the program (the «1») is at byte 12 of prepared line 0, which
// came from source line 2. There the tokens x, :=, 'あ', + stand at bytes 0, 3, 6 and 11, and the
// «1» one blank behind the «+», at byte 13: twelve characters before it (the double-byte あ counts
// once), so line 3, column 13.
#include "interpreter/source_places.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

// Appends the prepared form of one line to Out: its tokens but comments, each followed by one
// blank, the blanks and control characters at the end removed. Lines are read where they stand: a
// template may be one line of many megabytes.
void AppendPrepared(const std::string& Line, std::string& Out) {
  const std::size_t Start = Out.size();
  for (TPPAParser P(TPPAParser::TInPlace{}, Line.c_str()); !P.AtEnd(); P.Next()) {
    if (P.Kind == ptComment) continue;
    Out.append(P.TokenView()).push_back(' ');
  }
  while (Out.size() > Start && IsBlank(Out.back())) Out.pop_back();
}

// Byte Offset of the prepared form of Line, as a byte offset of Line itself.
std::size_t SourceOffset(const std::string& Line, std::size_t Offset) {
  std::size_t Prepared = 0;  // where the current token begins in the prepared form
  std::size_t LastEnd = 0;
  for (TPPAParser P(TPPAParser::TInPlace{}, Line.c_str()); !P.AtEnd(); P.Next()) {
    if (P.Kind == ptComment) continue;
    const auto Start = static_cast<std::size_t>(P.Position());
    const std::size_t Length = P.TokenView().size();
    if (Offset <= Prepared + Length) return Start + std::min(Offset - Prepared, Length);
    Prepared += Length + 1;
    LastEnd = Start + Length;
  }
  return LastEnd;
}

// Characters before byte Offset of Line: a double-byte character counts once.
int CharactersBefore(std::string_view Line, std::size_t Offset) {
  int Characters = 0;
  for (std::size_t I = 0; I < Offset && I < Line.size(); ++I, ++Characters) {
    if (platform::IsLeadByte(static_cast<unsigned char>(Line[I])) && I + 1 < Line.size()) ++I;
  }
  return Characters;
}

// The place of byte Offset of the program, on prepared line PreparedLine, which spans LineStart up
// to LineEnd (npos: the end of the program).
TPPASourcePlace PlaceInLine(const TPPALines& Lines, const TPPAPreparedProgram& Program, std::size_t Offset,
                            std::size_t PreparedLine, std::size_t LineStart, std::size_t LineEnd) {
  const std::size_t InLine = std::min(Offset, LineEnd) - LineStart;
  const std::uint32_t SourceLine = Program.SourceLineOf[PreparedLine];
  const std::string& Line = Lines[SourceLine];
  return {static_cast<int>(SourceLine) + 1, CharactersBefore(Line, SourceOffset(Line, InLine)) + 1};
}

}  // namespace

TPPAPreparedProgram PrepareProgram(const TPPALines& Lines) {
  TPPAPreparedProgram Program;
  // Room for the lines as they are, which a prepared program rarely outgrows.
  std::size_t Size = 0;
  for (const std::string& Line : Lines) Size += Line.size() + 2;
  Program.Text.reserve(Size);
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const std::size_t Start = Program.Text.size();
    AppendPrepared(Lines[I], Program.Text);
    if (Program.Text.size() == Start) continue;
    Program.Text.append("\r\n");
    Program.SourceLineOf.push_back(static_cast<std::uint32_t>(I));
  }
  return Program;
}

TPPASourcePlace PlaceOfToken(const TPPALines& Lines, const TPPAPreparedProgram& Program, std::int64_t Token) {
  if (Program.SourceLineOf.empty() || Token < 0) return {};
  // The token's offset in the program; past the last token, just behind it.
  std::size_t Offset = 0;
  std::int64_t Number = 0;
  for (TPPAParser P(TPPAParser::TInPlace{}, Program.Text.c_str());; P.Next(), ++Number) {
    if (P.AtEnd()) break;
    Offset = static_cast<std::size_t>(P.Position());
    if (Number == Token) break;
    Offset += P.TokenView().size();
  }
  // The prepared line holding it, and the offset in that line.
  std::size_t LineStart = 0;
  std::size_t PreparedLine = 0;
  for (std::size_t Break; (Break = Program.Text.find("\r\n", LineStart)) != std::string::npos && Break < Offset;) {
    if (PreparedLine + 1 >= Program.SourceLineOf.size()) break;
    LineStart = Break + 2;
    ++PreparedLine;
  }
  return PlaceInLine(Lines, Program, Offset, PreparedLine, LineStart, Program.Text.find("\r\n", LineStart));
}

void TPPASourcePlaces::Index() const {
  for (TPPAParser P(TPPAParser::TInPlace{}, Program_.Text.c_str()); !P.AtEnd(); P.Next(), ++Tokens_) {
    if (Tokens_ % kStride == 0) Starts_.push_back(static_cast<std::uint32_t>(P.Position()));
    End_ = static_cast<std::size_t>(P.Position()) + P.TokenView().size();
  }
  for (std::size_t At = 0; (At = Program_.Text.find("\r\n", At)) != std::string::npos; At += 2) {
    Breaks_.push_back(static_cast<std::uint32_t>(At));
  }
  Indexed_ = true;
}

TPPASourcePlace TPPASourcePlaces::Of(std::int64_t Token) const {
  if (Program_.SourceLineOf.empty() || Token < 0) return {};
  if (!Indexed_) Index();
  std::size_t Offset = End_;
  if (static_cast<std::uint64_t>(Token) < Tokens_) {
    // Scanning from a token's start finds the same tokens as scanning from the program's.
    const auto Number = static_cast<std::size_t>(Token);
    const std::size_t From = Starts_[Number / kStride];
    TPPAParser P(TPPAParser::TInPlace{}, Program_.Text.c_str() + From);
    for (std::size_t Skip = Number % kStride; Skip > 0; --Skip) P.Next();
    Offset = From + static_cast<std::size_t>(P.Position());
  }
  // As PlaceOfToken goes from line to line: past every break before the offset, but the last line's.
  const auto Before = static_cast<std::size_t>(std::lower_bound(Breaks_.begin(), Breaks_.end(), Offset) - Breaks_.begin());
  const std::size_t PreparedLine = std::min(Before, Program_.SourceLineOf.size() - 1);
  const std::size_t LineStart = PreparedLine == 0 ? 0 : Breaks_[PreparedLine - 1] + 2;
  const std::size_t LineEnd = PreparedLine < Breaks_.size() ? Breaks_[PreparedLine] : std::string::npos;
  return PlaceInLine(Lines_, Program_, Offset, PreparedLine, LineStart, LineEnd);
}

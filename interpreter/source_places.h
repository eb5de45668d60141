// Where the tokens of a prepared program stand in the source lines it was prepared from. Internal to
// the interpreter.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interpreter/poor_pascal.h"
#include "interpreter/scanner.h"

// A prepared program and, for each of its lines, the index of the source line it came from.
struct TPPAPreparedProgram {
  std::string Text;
  std::vector<std::uint32_t> SourceLineOf;
};

// The program as the readers read it: each line's tokens but comments, each followed by one blank
// (trailing blanks dropped), the lines joined by CR LF, empty ones left out; and where each line came
// from.
TPPAPreparedProgram PrepareProgram(const TPPALines& Lines);

struct TPPASourcePlace {
  int Line = 0;    // from 1
  int Column = 0;  // from 1, in characters of the source line as written
};

// The place of the token of that number in the prepared program (counted over the whole program
// as one text); the token after the last one stands just behind the last token of the last line.
// Reads the program from its start: for one error.
TPPASourcePlace PlaceOfToken(const TPPALines& Lines, const TPPAPreparedProgram& Program, std::int64_t Token);

// The same for many tokens (each statement of a trace, a check's findings): where every kStride-th
// token and each line of the program begin is noted once, when the first place is asked for; a
// place is then found from the nearest note before it.
class TPPASourcePlaces {
 public:
  TPPASourcePlaces(const TPPALines& Lines, const TPPAPreparedProgram& Program) : Lines_(Lines), Program_(Program) {}
  TPPASourcePlace Of(std::int64_t Token) const;

 private:
  static constexpr std::size_t kStride = 32;
  void Index() const;
  const TPPALines& Lines_;
  const TPPAPreparedProgram& Program_;
  mutable bool Indexed_ = false;
  mutable std::vector<std::uint32_t> Starts_;  // the offset of tokens 0, kStride, 2 kStride ... in the program
  mutable std::size_t Tokens_ = 0;
  mutable std::size_t End_ = 0;                // just behind the last token
  mutable std::vector<std::uint32_t> Breaks_;  // the offset of each line's CR LF
};

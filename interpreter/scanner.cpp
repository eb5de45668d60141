// The scanner: position arithmetic over its own NUL-terminated copy of the text.
#include "interpreter/scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsHexDigit(char C) { return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
// Only a to z are folded; every other byte, including any byte of 0x80 or above, is returned
// unchanged.
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Token and word compared as UpperToken would compare them. Keywords and tokens are nearly always
// ASCII, where folding is exact without the locale; only other texts take the platform's fold, and
// only texts longer than the stack buffer allocate.
bool SameFolded(std::string_view A, std::string_view B) {
  // Texts of different lengths differ without any folding.
  if (A.size() != B.size()) return false;
  std::size_t i = 0;
  for (; i < A.size(); ++i) {
    // The OR has bit 7 set when either byte is 0x80 or above; the first such byte stops the ASCII
    // loop, and both whole texts then take the platform's fold.
    if (static_cast<unsigned char>(A[i] | B[i]) >= 0x80) break;
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  }
  // Every byte was ASCII and matched.
  if (i == A.size()) return true;
  constexpr std::size_t kStack = 64;
  // Both sizes are equal here, so texts of up to 64 bytes fold in the two stack buffers.
  if (A.size() <= kStack) {
    char FA[kStack];
    char FB[kStack];
    std::memcpy(FA, A.data(), A.size());
    std::memcpy(FB, B.data(), B.size());
    platform::AnsiUpperCaseInPlace(FA, A.size());
    platform::AnsiUpperCaseInPlace(FB, B.size());
    return std::memcmp(FA, FB, A.size()) == 0;
  }
  return platform::AnsiUpperCase(A) == platform::AnsiUpperCase(B);
}

}  // namespace

TPPAParser::TPPAParser(std::string_view Text) { ScanCopy(Text); }

TPPAParser::TPPAParser(TInPlace, const char* Text) { ScanInPlace(Text); }

// The plain scanner: its own NUL-terminated copy of the text, standing on the first token.
void TPPAParser::ScanCopy(std::string_view Text) {
  // One byte more than the text holds the NUL; an empty text gives a buffer of just the NUL, and
  // the scanner then stands on ptEnd.
  Buffer.reset(new char[Text.size() + 1]);
  if (!Text.empty()) std::memcpy(Buffer.get(), Text.data(), Text.size());
  Buffer[Text.size()] = '\0';
  ScanInPlace(Buffer.get());
}

void TPPAParser::ScanInPlace(const char* Text) {
  // strlen stops at the first NUL, so a text holding a NUL ends there.
  End = Text + std::strlen(Text);
  Base_ = TokenStart = Current = Text;
  Scan();
}

TPPAParser::TPPAParser(TPPATokenCacheBase& Cache, TPPATokens& Scanned) { Replay(Cache, Scanned); }

TPPAParser::TPPAParser(TPPATokenCacheBase& Cache, TPPATokens* Scanned, std::string_view Text) {
  if (Scanned != nullptr) {
    Replay(Cache, *Scanned);
  } else {
    ScanCopy(Text);
  }
}

TPPAParser::TPPAParser(TPPATokenCacheBase& Cache, TPPATokens* Scanned, TInPlace, const std::string& Text) {
  if (Scanned != nullptr) {
    Replay(Cache, *Scanned);
  } else {
    ScanInPlace(Text.c_str());
  }
}

void TPPAParser::Replay(TPPATokenCacheBase& Cache, TPPATokens& Scanned) {
  // The scanner counts as a user of Cache from here until its Use_ is destroyed, so Clear frees
  // nothing while it replays.
  Use_.Begin(Cache);
  Scanned_ = &Scanned;
  Base_ = Scanned.Text.data();
  // The last token is always the ptEnd token that TPPATokenCacheBase::Scan pushes, and its Start
  // is where the text ends for scanning.
  End = Base_ + Scanned.Tokens.back().Start;
  Token_ = Scanned.Tokens.data();
  Load();
}

void TPPAParser::Seek(std::uint32_t Index) {
  // Index counts from the first token, and Load sets TokenStart, Current and Kind from that entry,
  // as Next would after Index calls.
  Token_ = TokensBegin() + Index;
  Load();
}

std::uint32_t TPPAParser::TokenNumberAt(std::int64_t Offset) const {
  if (Scanned_ != nullptr) {
    const auto& Tokens = Scanned_->Tokens;
    // The search leaves out the final ptEnd token, so an offset past every token yields its index.
    // With tokens starting at 0, 2 and 5 and ptEnd at 7, Offset 3 gives 2.
    const auto It = std::lower_bound(Tokens.begin(), Tokens.end() - 1, Offset,
                                     [](const TPPAToken& T, std::int64_t At) { return T.Start < At; });
    return static_cast<std::uint32_t>(It - Tokens.begin());
  }
  std::uint32_t Number = 0;
  // A plain scanner over its own copy of the text counts the tokens that start before Offset.
  for (TPPAParser P(Text()); !P.AtEnd() && P.Position() < Offset; P.Next()) ++Number;
  return Number;
}

void TPPAParser::SkipBlanks() {
  while (*Current != '\0' && static_cast<unsigned char>(*Current) <= 32) ++Current;
}

// "E" or "e", an optional sign, then any digits: 1E and 1E+ are complete tokens.
void TPPAParser::SkipExponent() {
  // Steps over the E itself.
  ++Current;
  if (*Current == '+' || *Current == '-') ++Current;
  while (IsDigit(*Current)) ++Current;
}

void TPPAParser::Scan() {
  SkipBlanks();
  TokenStart = Current;
  const char C = *Current;
  // At the end TokenStart equals Current, so the token is empty; each further Next scans ptEnd
  // again.
  if (C == '\0') {
    Kind = ptEnd;
  } else if (C == '/' && Current[1] == '/') {
    while (*Current != '\0' && *Current != '\r' && *Current != '\n') ++Current;
    Kind = ptComment;
  } else if (C == '\'') {
    // A doubled quote stays inside; an unclosed literal runs to the end of the text.
    ++Current;
    // For 'it''s' the quote after "it" is followed by another, so both are consumed and the
    // literal goes on to the last quote.
    while (*Current != '\0') {
      if (*Current == '\'') {
        ++Current;
        if (*Current != '\'') break;
      }
      ++Current;
    }
    Kind = ptString;
  } else if (C == '$') {
    // A lone $ is still a one-byte ptInteger.
    ++Current;
    while (IsHexDigit(*Current)) ++Current;
    Kind = ptInteger;
  } else if (C == '#') {
    // #65 or #$41: a character code, read as a string token.
    ++Current;
    if (*Current == '$') {
      ++Current;
      while (IsHexDigit(*Current)) ++Current;
    } else {
      while (IsDigit(*Current)) ++Current;
    }
    Kind = ptString;
  } else if ((C == ':' && Current[1] == '=') || (C == '<' && (Current[1] == '=' || Current[1] == '>')) ||
             (C == '>' && Current[1] == '=') || (C == '.' && Current[1] == '.')) {
    // The pairs are :=, <=, <>, >= and .., each checked before its first byte could become a
    // symbol.
    Current += 2;
    Kind = ptPair;
  } else if (IsDigit(C)) {
    while (IsDigit(*Current)) ++Current;
    Kind = ptInteger;
    if (*Current == '.' && IsDigit(Current[1])) {
      ++Current;
      while (IsDigit(*Current)) ++Current;
      if (*Current == 'E' || *Current == 'e') SkipExponent();
      Kind = ptReal;
    } else if (*Current == '.' && (Current[1] == 'E' || Current[1] == 'e')) {
      ++Current;
      SkipExponent();
      Kind = ptReal;
    } else if (*Current == 'E' || *Current == 'e') {
      SkipExponent();
      Kind = ptReal;
    }
    // Any other "." stays out of the token, so that 1..5 is a range.
  } else if (IsLetter(C)) {
    while (IsLetter(*Current) || IsDigit(*Current)) ++Current;
    Kind = ptIdent;
  } else {
    // Any other byte is a symbol of one byte, including the lead byte of a double-byte character.
    ++Current;
    Kind = ptSymbol;
  }
}

std::string TPPAParser::Token() const { return std::string(TokenView()); }

bool TPPAParser::IsWideCharacter() const {
  return Kind == ptSymbol && Current - TokenStart == 1 && platform::IsLeadByte(static_cast<unsigned char>(*TokenStart));
}

std::string TPPAParser::NamedToken() const {
  std::string T(TokenView());
  if (!IsWideCharacter()) return T;
  // The trail byte is the byte right after the token, or the one after a single blank: with the
  // lead byte at 10 and a blank at 11, it is the byte at 12.
  const char* Trail = *Current == ' ' ? Current + 1 : Current;
  if (*Trail != '\0') T += *Trail;
  return T;
}

std::string TPPAParser::UpperToken() const { return platform::AnsiUpperCase(TokenView()); }

bool TPPAParser::SameWord(std::string_view Word) const { return SameFolded(TokenView(), Word); }

bool TPPAParser::Accept(std::string_view Word) {
  if (!Is(Word)) return false;
  Next();
  return true;
}

// ---- The token cache ----

void TPPATokenCacheBase::Scan(TPPATokens& Scanned) {
  // The entry's own text is scanned in place. Get rejects texts of 2^32 - 1 bytes or more, so the
  // offsets fit in 32 bits.
  TPPAParser P(TPPAParser::TInPlace{}, Scanned.Text.c_str());
  for (;;) {
    Scanned.Tokens.push_back(TPPAToken{static_cast<std::uint32_t>(P.Position()),
                                       static_cast<std::uint32_t>(P.TokenView().size()), P.Kind});
    // ptEnd is pushed before the loop stops, so every token list ends with it, as Replay requires.
    if (P.AtEnd()) break;
    P.Next();
  }
  // Drops the spare capacity that push_back left behind.
  Scanned.Tokens.shrink_to_fit();
}

// TPPAParser: the one reader of program text. It splits a byte string of the system code page into
// tokens and never fails; its readers decide what is valid.
//
// A token is a position, not a copy: TokenStart and Current point into the scanner's own NUL-terminated
// buffer, and only Token, UpperToken and Accept build strings.
//
// The interpreter scans the same few texts millions of times, so a scanner can also replay a text that
// a token cache has scanned once: the same tokens, positions and kinds, from an array. Plain scanning
// stays the reference that replay is tested against.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The numbers are fixed because readers test them; 5 and 6 are unused.
enum TPPATokenKind : std::uint8_t {
  ptEnd = 0,
  ptSymbol = 1,
  ptString = 2,
  ptInteger = 3,
  ptReal = 4,
  ptComment = 7,
  ptIdent = 8,
  ptPair = 100,
};

// One token of a scanned text: offsets into its text.
struct TPPAToken {
  std::uint32_t Start;
  std::uint32_t Length;
  TPPATokenKind Kind;
};

// A text scanned once: the text and its tokens, the last one ptEnd (at the text's first NUL or its
// end). A cache's entries derive from it and add what their readers keep about the text.
struct TPPATokens {
  std::string Text;
  std::vector<TPPAToken> Tokens;
};

class TPPAParser;

// What every token cache shares: its bound, and the scanners replaying its entries.
class TPPATokenCacheBase {
 public:
  static constexpr std::size_t kMaxBytes = 32u << 20;

  // Held by a scanner while it replays one of the cache's entries: Clear waits until none is.
  class TUse {
   public:
    TUse() = default;
    ~TUse() {
      if (Cache_) --Cache_->Users_;
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;
    void Begin(TPPATokenCacheBase& Cache) {
      Cache_ = &Cache;
      ++Cache.Users_;
    }
    const TPPATokenCacheBase* Cache() const { return Cache_; }

   private:
    TPPATokenCacheBase* Cache_ = nullptr;
  };

  std::size_t Bytes() const { return Bytes_; }
  // Counts Size more bytes of what readers keep against the bound; false, and nothing counted, beyond it.
  bool Charge(std::size_t Size) {
    if (Bytes_ + Size > kMaxBytes) return false;
    Bytes_ += Size;
    return true;
  }

 protected:
  TPPATokenCacheBase() = default;
  ~TPPATokenCacheBase() = default;
  // Fills Scanned's tokens by scanning its text plainly, so that replay cannot differ from it.
  static void Scan(TPPATokens& Scanned);

  std::size_t Bytes_ = 0;
  int Users_ = 0;  // scanners replaying an entry
};

// Texts by content (and, for texts the cache itself handed out, by address), each scanned once.
// TEntry derives from TPPATokens and holds what the cache's user keeps about a text. Per interpreter
// and single-threaded. Entries live until Clear, which waits until no scanner replays one; past
// kMaxBytes nothing more is taken in and scanners fall back to plain scanning, so a program that
// makes ever new texts cannot grow the cache without limit.
template <typename TEntry>
class TPPATokenCache : public TPPATokenCacheBase {
 public:
  TPPATokenCache() = default;
  TPPATokenCache(const TPPATokenCache&) = delete;
  TPPATokenCache& operator=(const TPPATokenCache&) = delete;

  // The scanned text equal to Text, or nullptr when the cache is full or Text too long.
  TEntry* Get(std::string_view Text) {
    // A text cut out by a reader is handed on as a view of the cached copy: found by its address.
    if (const auto It = ByAddress.find(Text.data()); It != ByAddress.end() && It->second->Text.size() == Text.size())
      return It->second;
    if (const auto It = ByText.find(Text); It != ByText.end()) return It->second.get();
    if (Text.size() >= std::numeric_limits<std::uint32_t>::max()) return nullptr;
    if (Bytes_ + Text.size() > kMaxBytes) return nullptr;
    auto Entry = std::make_unique<TEntry>();
    Entry->Text.assign(Text);
    Scan(*Entry);
    // Its tokens may take several times the text: they count too.
    if (!Charge(sizeof(TEntry) + Entry->Text.size() + Entry->Tokens.size() * sizeof(TPPAToken))) return nullptr;
    TEntry* Result = Entry.get();
    ByAddress.emplace(Result->Text.data(), Result);
    ByText.emplace(std::string_view(Result->Text), std::move(Entry));
    return Result;
  }
  // The entry P replays, when it replays one of this cache's; else nullptr.
  TEntry* Replayed(const TPPAParser& P) const;
  // Frees every entry unless a scanner still replays one.
  void Clear() {
    if (Users_ != 0) return;
    ByAddress.clear();
    ByText.clear();
    Bytes_ = 0;
  }

 private:
  std::unordered_map<std::string_view, std::unique_ptr<TEntry>> ByText;
  std::unordered_map<const char*, TEntry*> ByAddress;
};

class TPPAParser {
 public:
  // Copies Text and stands on its first token.
  explicit TPPAParser(std::string_view Text);
  // Scans the NUL-terminated Text where it stands, without a copy: for the long texts a run keeps
  // anyway (the program, the cache's entries), which must stay as they are while the scanner lives.
  struct TInPlace {};
  TPPAParser(TInPlace, const char* Text);
  // Replays Scanned, an entry of Cache.
  TPPAParser(TPPATokenCacheBase& Cache, TPPATokens& Scanned);
  // Replays Scanned when it is not nullptr (an entry of Cache, equal to Text), else scans Text.
  TPPAParser(TPPATokenCacheBase& Cache, TPPATokens* Scanned, std::string_view Text);
  // The same, scanning Text in place.
  TPPAParser(TPPATokenCacheBase& Cache, TPPATokens* Scanned, TInPlace, const std::string& Text);
  // A scanner's positions point into its own buffer: copying would alias it.
  TPPAParser(const TPPAParser&) = delete;
  TPPAParser& operator=(const TPPAParser&) = delete;

  // Scans the next token, makes it current and returns its kind; at the end, ptEnd on every call.
  TPPATokenKind Next() {
    if (Scanned_ == nullptr) {
      if (Kind != ptEnd) ++Number_;
      Scan();
    } else {
      if (Kind != ptEnd) ++Token_;
      Load();
    }
    return Kind;
  }
  // The current token's bytes, empty for ptEnd.
  std::string Token() const;
  std::string_view TokenView() const { return {TokenStart, static_cast<std::size_t>(Current - TokenStart)}; }
  // The current token as an error message names it: a byte that starts a double-byte character
  // (a full-width blank or parenthesis typed outside a string) is a token of its own, but the
  // message shows the whole character, or its lone byte would swallow the closing bracket. In a
  // text cut out of another the second byte follows after the blank that separates tokens.
  std::string NamedToken() const;
  // Whether the current token is the first byte of a double-byte character outside a string.
  bool IsWideCharacter() const;
  // Token upper-cased by the system code page's locale-aware rules.
  std::string UpperToken() const;
  // True and Next() when the current token equals Word, letter case ignored; otherwise nothing changes.
  bool Accept(std::string_view Word);
  // True when the current token equals Word, letter case ignored; consumes nothing. Most tests
  // fail on the length, so that much is inline.
  bool Is(std::string_view Word) const {
    return static_cast<std::size_t>(Current - TokenStart) == Word.size() && SameWord(Word);
  }
  // Offset of the current token from the start of the text.
  std::int64_t Position() const { return TokenStart - Base_; }
  // The text from the current token to the end.
  std::string_view Rest() const { return {TokenStart, static_cast<std::size_t>(End - TokenStart)}; }
  // The whole text.
  std::string_view Text() const { return {Base_, static_cast<std::size_t>(End - Base_)}; }
  bool AtEnd() const { return Kind == ptEnd; }

  // While replaying: the text replayed, the cache it came from, and the current token's index in
  // it; else nullptr, nullptr and 0.
  TPPATokens* Scanned() const { return Scanned_; }
  const TPPATokenCacheBase* Cache() const { return Use_.Cache(); }
  std::uint32_t TokenIndex() const { return static_cast<std::uint32_t>(Token_ - TokensBegin()); }
  // While replaying: stands on the token of that index, as the Next calls that led there would.
  void Seek(std::uint32_t Index);
  // The number of tokens before the current one, in either mode kept as the scanner goes.
  std::uint32_t TokenNumber() const { return Scanned_ ? TokenIndex() : Number_; }
  // The number of tokens before the first token that starts at byte Offset of the text or later.
  // Replaying, a look-up; scanning plainly, a count from the start: only errors and plans ask, to
  // say where something is.
  std::uint32_t TokenNumberAt(std::int64_t Offset) const;

  TPPATokenKind Kind = ptEnd;

 private:
  void SkipBlanks();
  void SkipExponent();
  void Scan();
  bool SameWord(std::string_view Word) const;
  void ScanCopy(std::string_view Text);
  void ScanInPlace(const char* Text);
  void Replay(TPPATokenCacheBase& Cache, TPPATokens& Scanned);
  const TPPAToken* TokensBegin() const { return Scanned_ ? Scanned_->Tokens.data() : nullptr; }
  void Load() {
    TokenStart = Base_ + Token_->Start;
    Current = TokenStart + Token_->Length;
    Kind = Token_->Kind;
  }

  // Replay state; Scanned_ is nullptr while scanning.
  TPPATokenCacheBase::TUse Use_;
  TPPATokens* Scanned_ = nullptr;
  const TPPAToken* Token_ = nullptr;
  const char* Base_ = nullptr;  // the start of the text, in either mode

  std::uint32_t Number_ = 0;  // while scanning: the tokens before the current one

  std::unique_ptr<char[]> Buffer;
  const char* Current = nullptr;
  const char* TokenStart = nullptr;
  const char* End = nullptr;  // the terminating NUL, or the first NUL of the text
};

// Every entry of the cache is a TEntry it made, so a scanner replaying from it replays a TEntry.
template <typename TEntry>
TEntry* TPPATokenCache<TEntry>::Replayed(const TPPAParser& P) const {
  return P.Cache() == this ? static_cast<TEntry*>(P.Scanned()) : nullptr;
}

// Texts as the readers take them apart: statements split at ";", the cuts that statements make of
// their text, what a name finds in the tables, and string literals.
//
// Every cut is a run of whole tokens of the text it is cut from, each followed by one blank, so it
// scans to the same tokens again: «IF a THEN BEGIN b := 1 END » cuts the condition «a » and the body
// «b := 1 ». A cut remembers where it began, in tokens, to place an error inside it.
#include <algorithm>
#include <unordered_set>

#include "interpreter/core.h"
#include "interpreter/reader.h"
#include "platform/platform.h"

namespace {

// Only these words change the nesting level; IF, THEN, ELSE, DO and OF do not.
// Every token of every cut-out text passes through here, so most words are let go on their length.
int LevelChange(const TPPAParser& P) {
  if (P.Kind != ptIdent) return 0;
  switch (P.TokenView().size()) {
    case 3: return P.Is("END") ? -1 : 0;
    case 4: return P.Is("CASE") ? 1 : 0;
    case 5: return P.Is("BEGIN") ? 1 : P.Is("UNTIL") ? -1 : 0;
    case 6: return P.Is("REPEAT") ? 1 : 0;
    default: return 0;
  }
}

void AppendToken(std::string& Text, const TPPAParser& P) { Text.append(P.TokenView()).push_back(' '); }

// The block standing on BEGIN, ELSE or REPEAT, up to (not past) its Terminator at level 0.
std::string CollectBlock(TPPAParser& P, std::string_view Terminator) {
  std::string Text;
  P.Next();
  if (P.Is("END") || P.Is("UNTIL")) return Text;
  int Level = 0;
  do {
    Level += LevelChange(P);
    AppendToken(Text, P);
    P.Next();
  } while (!(Level == 0 && P.Is(Terminator)) && !P.AtEnd());
  return Text;
}

// Takes the current token always, then every token up to the first stop word (not consumed).
std::string CollectUntilPlain(TPPAParser& P, std::initializer_list<std::string_view> StopWords) {
  std::string Text;
  auto AtStop = [&] {
    for (std::string_view W : StopWords) {
      if (P.Is(W)) return true;
    }
    return false;
  };
  do {
    AppendToken(Text, P);
    P.Next();
  } while (!P.AtEnd() && !AtStop());
  return Text;
}

std::string CollectBodyPlain(TPPAParser& P) {
  if (P.Is("BEGIN") || P.Is("ELSE")) return CollectBlock(P, "END");
  // A REPEAT standing as a body is collected as one statement, UNTIL condition included, so that
  // «FOR i := 1 TO 3 DO REPEAT ... UNTIL c» really loops; the REPEAT cuts its own block again.
  std::string Text;
  int Level = 0;
  int Ifs = 0;
  for (;;) {
    Level += LevelChange(P);
    const bool WasIf = P.Is("IF");
    AppendToken(Text, P);
    P.Next();
    // Once an IF is inside, every ELSE at this level belongs to it.
    if (WasIf) ++Ifs;
    if (Level == 0 && ((Ifs == 0 && P.Is("ELSE")) || P.Is(";"))) break;
    if (P.AtEnd()) break;
  }
  return Text;
}

// One label item: up to the next "," outside parentheses, its first token taken whatever it is.
std::string LabelItem(TPPAParser& P) {
  std::string Item;
  int Parens = 0;
  do {
    if (P.Is("(")) ++Parens;
    if (P.Is(")")) --Parens;
    AppendToken(Item, P);
    P.Next();
  } while (!P.AtEnd() && !(P.Is(",") && Parens == 0));
  return Item;
}

// The low bound of a range: up to the item's first "..", wherever it stands.
std::string LowBound(TPPAParser& P) {
  std::string Bound;
  for (; !P.AtEnd() && !P.Is(".."); P.Next()) AppendToken(Bound, P);
  return Bound;
}

// One argument's text: up to the next "," or ")" outside parentheses, comments left out.
std::string ArgumentText(TPPAParser& P) {
  std::string Text;
  for (int Nested = 0; !P.AtEnd(); P.Next()) {
    const std::string_view T = P.TokenView();
    if (Nested == 0 && (T == "," || T == ")")) break;
    if (P.Kind == ptComment) continue;
    if (T == "(") ++Nested;
    if (T == ")") --Nested;
    Text += ' ';
    Text += T;
  }
  return Text;
}

// The note of the current name token, or nullptr unless P replays a cached text. Names are ASCII
// (the scanner's letters), so what they find depends only on the tables, never on the code page.
TPPANameNote* NameNote(TPPATokenCache<TPPAText>& Cache, const TPPAParser& P) {
  if (P.Kind != ptIdent) return nullptr;
  TPPAText* S = Cache.Replayed(P);
  if (S == nullptr) return nullptr;
  if (S->Names.empty()) {
    // Counted against the cache's bound like the text; beyond it, names are looked up each time.
    if (!Cache.Charge(S->Tokens.size() * sizeof(TPPANameNote))) return nullptr;
    S->Names.resize(S->Tokens.size());
  }
  return &S->Names[P.TokenIndex()];
}

// A name token's entry in Table: from its note while the table is unchanged, else looked up anew.
template <typename Record>
const typename TPPATable<Record>::Entry* Remembered(const TPPATable<Record>& Table, const TPPAParser& P,
                                                    TPPANameNote* M,
                                                    const typename TPPATable<Record>::Entry* TPPANameNote::*Found,
                                                    std::uint64_t TPPANameNote::*Generation) {
  if (M == nullptr) return Table.FindEntry(P.TokenView());
  if (M->*Generation != Table.Generation()) {
    M->*Found = Table.FindEntry(P.TokenView());
    M->*Generation = Table.Generation();
  }
  return M->*Found;
}

}  // namespace

// ---- Statements ----

// Statements are separated by ";" outside BEGIN/REPEAT/CASE ... END/UNTIL nesting; empty ones give
// no entry. If the level never comes back to 0 (an END missing), the rest is one statement.
void TPPACore::SplitStatements(std::string_view Text, TPPALines& List, std::vector<std::uint32_t>& Starts) {
  List.clear();
  Starts.clear();
  TPPAParser P(Text);
  int Level = 0;
  std::uint32_t Token = 0;  // the number of P's current token
  std::string Piece;
  while (!P.AtEnd()) {
    const std::uint32_t Start = Token;
    while (!(Level == 0 && P.TokenView() == ";") && !P.AtEnd()) {
      Level += LevelChange(P);
      AppendToken(Piece, P);
      P.Next();
      ++Token;
    }
    if (!Piece.empty()) {
      List.push_back(std::move(Piece));
      Starts.push_back(Start);
    }
    Piece.clear();
    P.Next();
    ++Token;
  }
}

const std::vector<TPPAText*>* TPPACore::SplitCached(TPPAText& Text) {
  TPPALines List;
  std::vector<std::uint32_t> Starts;
  SplitStatements(Text.Text, List, Starts);
  if (!Tokens.Charge(List.size() * (sizeof(TPPAText*) + sizeof(std::uint32_t)))) return nullptr;
  std::vector<TPPAText*> Pieces;
  for (const std::string& Statement : List) {
    TPPAText* Piece = Tokens.Get(Statement);
    if (Piece == nullptr) return nullptr;
    Pieces.push_back(Piece);
  }
  Text.Statements = std::move(Pieces);
  Text.StatementStarts = std::move(Starts);
  Text.Split = true;
  return &Text.Statements;
}

bool TPPACore::EndsEarly(const TPPAParser& P, TEarlyIfs& Early) {
  if (!Early.Known) {
    // The level before each ';' and each IF, counted from the start of the text: an IF's own reading
    // counts from 0 at it, so it stops at a later ';' before which the level is what it was at the IF.
    struct TMark {
      std::uint32_t Token;
      int Level;
      bool If;
    };
    std::vector<TMark> Marks;
    int Level = 0;
    std::uint32_t Token = 0;
    for (TPPAParser Q(TPPAParser::TInPlace{}, P.Text().data()); !Q.AtEnd(); Q.Next(), ++Token) {
      if (Q.Is(";") || Q.Is("IF")) Marks.push_back({Token, Level, Q.Is("IF")});
      Level += LevelChange(Q);
    }
    std::unordered_set<int> Later;  // the levels of the ';' behind the mark
    for (auto It = Marks.rbegin(); It != Marks.rend(); ++It) {
      if (!It->If) {
        Later.insert(It->Level);
      } else if (Later.count(It->Level) != 0) {
        Early.Tokens.push_back(It->Token);
      }
    }
    std::reverse(Early.Tokens.begin(), Early.Tokens.end());
    Early.Known = true;
  }
  return std::binary_search(Early.Tokens.begin(), Early.Tokens.end(), P.TokenNumber());
}

// ---- Cuts ----

// The cut of that Kind at P's current token, as Plain(P) makes it. While P replays a cached text the
// cut is taken once per position: later the note gives the same text and moves P to the token where
// Plain left it. Plain depends on the text alone (never on the tables) and raises nothing.
template <typename PlainCut>
TPPACut TPPACore::Memo(TPPAParser& P, TPPACutKind Kind, PlainCut Plain, bool AfterFirstToken) {
  const std::int64_t Place = P.TokenNumber() + (AfterFirstToken ? 1 : 0);
  TPPAText* S = Tokens.Replayed(P);
  if (S == nullptr) return TPPACut(Plain(P), Place);
  const std::uint64_t Key = static_cast<std::uint64_t>(P.TokenIndex()) << 8 | Kind;
  if (const auto It = S->Cuts.find(Key); It != S->Cuts.end()) {
    P.Seek(It->second.EndToken);
    return TPPACut(*It->second.Text, Place);
  }
  std::string Text = Plain(P);
  TPPAText* Cut = Tokens.Get(Text);
  if (Cut == nullptr) return TPPACut(std::move(Text), Place);
  // The note, with the map's node, counts against the cache's bound like the text.
  if (Tokens.Charge(sizeof(std::pair<const std::uint64_t, TPPACutNote>) + 3 * sizeof(void*))) {
    S->Cuts.emplace(Key, TPPACutNote{Cut, P.TokenIndex()});
  }
  return TPPACut(*Cut, Place);
}

TPPACut TPPACore::CollectUntil(TPPAParser& P, TPPACutKind Kind, std::initializer_list<std::string_view> StopWords) {
  return Memo(P, Kind, [StopWords](TPPAParser& Q) { return CollectUntilPlain(Q, StopWords); });
}

TPPACut TPPACore::CollectBody(TPPAParser& P) { return Memo(P, ckBody, CollectBodyPlain, P.Is("BEGIN") || P.Is("ELSE")); }

TPPACut TPPACore::LabelCut(TPPAParser& P) { return Memo(P, ckLabel, LabelItem); }

TPPACut TPPACore::LowBoundCut(TPPAParser& P) { return Memo(P, ckLowBound, LowBound); }

TPPACut TPPACore::ArgumentCut(TPPAParser& P) { return Memo(P, ckArgument, ArgumentText); }

TPPACut TPPACore::RepeatBlockCut(TPPAParser& P) {
  return Memo(P, ckRepeatBlock, [](TPPAParser& Q) { return CollectBlock(Q, "UNTIL"); }, true);
}

TPPACut TPPACore::RestCut(TPPAParser& P) {
  // While replaying, the rest is remembered like any cut, so that it reaches the evaluator as a
  // cached text.
  if (P.Scanned() == nullptr) return TPPACut(P.Rest(), P.TokenNumber());
  return Memo(P, ckRest, [](TPPAParser& Q) { return std::string(Q.Rest()); });
}

// ---- Names ----

const TPPATable<TPPAValue>::Entry* TPPACore::FindValue(const TPPAParser& P) {
  return Remembered(PP.Values, P, NameNote(Tokens, P), &TPPANameNote::Value, &TPPANameNote::ValuesGeneration);
}

const TPPATable<TPPARoutine>::Entry* TPPACore::FindProcedure(const TPPAParser& P) {
  return Remembered(PP.Procedures, P, NameNote(Tokens, P), &TPPANameNote::Procedure, &TPPANameNote::ProceduresGeneration);
}

const TPPATable<TPPARoutine>::Entry* TPPACore::FindFunction(const TPPAParser& P) {
  return Remembered(PP.Functions, P, NameNote(Tokens, P), &TPPANameNote::Function, &TPPANameNote::FunctionsGeneration);
}

int TPPACore::OperandType(const TPPAParser& P) {
  switch (P.Kind) {
    case ptString: return pvString;
    case ptInteger: return pvInteger;
    case ptReal: return pvReal;
    case ptIdent:
      if (const auto* V = FindValue(P)) return V->Data->ValueType;
      if (const auto* F = FindFunction(P)) return F->Data->ResultType;
      return -1;
    default: return -1;
  }
}

// ---- Literals ----

// Worked examples: 'it''s' is it's; #65, #065 and #$41 are A; #1000 reads only "100"; #$4142 reads
// only "414" and, being 256 or more, is empty. A literal without its closing quote ('abc) keeps its
// opening quote.
std::string TPPACore::DecodeLiteral(std::string_view Text) {
  if (Text.empty()) return {};
  if (Text.front() == '\'' && Text.back() == '\'') {
    if (Text.size() < 2) return {};
    std::string Value;
    const std::string_view Body = Text.substr(1, Text.size() - 2);
    for (std::size_t i = 0; i < Body.size(); ++i) {
      Value += Body[i];
      if (Body[i] == '\'' && i + 1 < Body.size() && Body[i + 1] == '\'') ++i;
    }
    return Value;
  }
  if (Text.find('#') == std::string_view::npos) return std::string(Text);
  // Only up to three digits count, whatever follows them.
  const std::string Digits = Text.find("#$") != std::string_view::npos
                                 ? std::string("0x").append(Text.substr(std::min<std::size_t>(2, Text.size()), 3))
                                 : std::string(Text.substr(1, 3));
  const std::optional<std::int64_t> Code = platform::StrToInt64(Digits);
  if (!Code) throw TPPAError(PPAFormat(ppa_messages::kNotAValidInteger, Digits), "a character code # needs digits: #13, #$0D");
  if (*Code < 0 || *Code > 255) return {};
  return std::string(1, static_cast<char>(static_cast<unsigned char>(*Code)));
}

namespace ppa_reader {

std::int64_t ClosingOffset(std::string_view Inner) {
  TPPAParser Q(Inner);
  int Depth = 0;
  for (; !Q.AtEnd(); Q.Next()) {
    if (Q.TokenView() == "(") ++Depth;
    if (Q.TokenView() == ")" && Depth-- == 0) break;
  }
  return Q.Position();
}

}  // namespace ppa_reader

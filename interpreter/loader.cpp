// Loading a program: Execute, the prototype reader, source preparation and the VAR section.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "interpreter/check.h"
#include "interpreter/core.h"
#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "interpreter/source_places.h"
#include "platform/int_text.h"
#include "platform/platform.h"

namespace {

using ppa_messages::kDefinitionError;
using ppa_messages::kSyntaxError;

// Blanks and control characters, as the run-time library's Trim sees them.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string_view TrimLeft(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  return S;
}
std::string_view TrimRight(std::string_view S) {
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}
std::string_view Trim(std::string_view S) { return TrimLeft(TrimRight(S)); }

[[noreturn]] void Fail(std::string_view Pattern, std::string_view Arg = {}, std::string Note = {}) {
  throw TPPAError(PPAFormat(Pattern, Arg), std::move(Note));
}

// "INTEGER", "REAL" or "STRING" as a value type; false for any other word.
bool ReadType(const TPPAParser& P, TPPAValueType& Type) {
  if (P.Is("INTEGER")) {
    Type = pvInteger;
  } else if (P.Is("REAL")) {
    Type = pvReal;
  } else if (P.Is("STRING")) {
    Type = pvString;
  } else {
    return false;
  }
  return true;
}

// The number after INDEX, read by the run-time library's StrToInt: decimal digits, or "$" and
// hexadecimal digits filling 32 bits ($FFFFFFFF is -1). Any other token (a sign is one of its own)
// gives 0.
std::int32_t ReadIndex(const TPPAParser& P) {
  return P.Kind == ptInteger ? platform::StrToInt32(P.TokenView()).value_or(0) : 0;
}

// One parameter group: name { "," name } ":" type, standing before ";" or ")" afterwards.
void ReadParamGroup(TPPAParser& P, TPPAParams& Params) {
  const std::size_t First = Params.size();
  for (;;) {
    if (P.Kind != ptIdent) Fail(kSyntaxError, P.NamedToken());
    // The whole prototype is upper-cased already, so names compare byte for byte.
    for (const TPPAParam& Earlier : Params) {
      if (Earlier.Name == P.TokenView()) Fail(ppa_messages::kDuplicateParameter, P.NamedToken());
    }
    Params.push_back(TPPAParam{P.Token(), {}});
    P.Next();
    if (!P.Accept(",")) break;
  }
  if (!P.Accept(":")) Fail(kSyntaxError, P.NamedToken());
  TPPAValueType Type;
  if (!ReadType(P, Type)) Fail(kSyntaxError, P.NamedToken());
  for (std::size_t i = First; i < Params.size(); ++i) Params[i].Argument.ValueType = Type;
  P.Next();
  if (!P.Is(";") && !P.Is(")")) Fail(kSyntaxError, P.NamedToken());
}

// Clears Running, frees Parser and empties the token cache however Execute ends.
class TRunScope {
 public:
  TRunScope(std::uint8_t& Running, std::unique_ptr<TPPAParser>& Parser, TPPATokenCache<TPPAText>& Tokens)
      : Running_(Running), Parser_(Parser), Tokens_(Tokens) {
    Running_ = 1;
  }
  ~TRunScope() {
    Running_ = 0;
    Parser_.reset();
    Tokens_.Clear();
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  std::uint8_t& Running_;
  std::unique_ptr<TPPAParser>& Parser_;
  TPPATokenCache<TPPAText>& Tokens_;
};

}  // namespace

// prototype: ("PROCEDURE " | "FUNCTION ") name [ "(" group { ";" group } ")" ] [ ":" type ] [ ";" "INDEX" number ] ";"
void TPPACore::DeclareRoutine(std::string_view Text, std::uint8_t Permanent) {
  const std::string Upper = platform::AnsiUpperCase(Trim(Text));
  std::string_view Rest = Upper;
  bool IsFunction;
  if (Rest.starts_with("PROCEDURE ")) {
    IsFunction = false;
    Rest.remove_prefix(10);
  } else if (Rest.starts_with("FUNCTION ")) {
    IsFunction = true;
    Rest.remove_prefix(9);
  } else {
    Fail(kDefinitionError);
  }
  Rest = TrimLeft(Rest);
  if (!Rest.ends_with(';')) Fail(kDefinitionError);
  Rest.remove_suffix(1);
  Rest = TrimRight(Rest);

  TPPAParser P(Rest);
  if (P.Kind != ptIdent) Fail(kDefinitionError);
  const std::string Name = P.Token();
  P.Next();
  if (PP.Procedures.Find(Name) || PP.Functions.Find(Name)) Fail(ppa_messages::kDuplicateRoutine, Name);

  auto R = std::make_unique<TPPARoutine>();
  R->Permanent = Permanent;
  if (P.Is("(")) {
    if (Rest.find(')') == std::string_view::npos) Fail(kDefinitionError);
    do {
      P.Next();
      ReadParamGroup(P, R->Params);
    } while (!P.Is(")") && !P.AtEnd());
    P.Next();
  }
  if (IsFunction) {
    if (!P.Accept(":")) Fail(kDefinitionError);
    TPPAValueType Type;
    if (!ReadType(P, Type)) Fail(kDefinitionError);
    R->ResultType = Type;
    P.Next();
  }
  // For a procedure a ":" here simply is not ";" and leaves the index at 0.
  if (P.Accept(";") && P.Accept("INDEX")) R->Index = ReadIndex(P);
  (IsFunction ? PP.Functions : PP.Procedures).Add(Name, std::move(R));
}

// declaration: name { "," name } ":" type ";"
void TPPACore::ReadVarDeclaration(TPPAParser& P) {
  std::vector<std::string> Names;
  // The names so far, folded as the tables fold them: a declaration of a million names is checked
  // in linear time.
  std::unordered_set<std::string> Folded;
  // Each name is held against the budget as it is read, for the entry it will have and its two
  // copies here: a template that declares millions of names ends in the out-of-memory error.
  THeldString Reading(*this, 0);
  for (;;) {
    if (P.Kind != ptIdent) Fail(kSyntaxError, P.NamedToken());
    Reading.Hold(EntryBytes(P.TokenView(), pvInteger) + 2 * (sizeof(std::string) + 2 * sizeof(void*)) +
                 2 * P.TokenView().size());
    if (const TPPAValue* Taken = PP.Values.Find(P.TokenView())) {
      Fail(ppa_messages::kDuplicateValue, P.NamedToken(),
           Taken->Permanent ? ppa_reader::Quoted(P.TokenView()) +
                                  " is a value the program is given before it starts (a run value such as Date or Now, "
                                  "or a constant such as True): choose another name"
                            : ppa_reader::Quoted(P.TokenView()) + " is declared twice (names ignore letter case)");
    }
    if (!Folded.insert(platform::AnsiUpperCase(P.TokenView())).second) {
      Fail(ppa_messages::kDuplicateValue, P.NamedToken(),
           ppa_reader::Quoted(P.TokenView()) + " is declared twice (names ignore letter case)");
    }
    Names.push_back(P.Token());
    P.Next();
    if (!P.Accept(",")) break;
  }
  if (!P.Accept(":")) Fail(kSyntaxError, P.NamedToken());
  TPPAValueType Type;
  if (!ReadType(P, Type)) Fail(kSyntaxError, P.NamedToken());
  // Added before the ";" is checked: a declaration without it still leaves its variables behind.
  Reading.Release();
  for (const std::string& N : Names) {
    Charge(EntryBytes(N, Type));
    auto V = std::make_unique<TPPAValue>();
    V->Permanent = 0;
    V->ValueType = Type;
    if (Type == pvString) V->StrValue.reserve(kReservedString);
    PP.Values.Add(N, std::move(V));
  }
  P.Next();
  if (!P.Accept(";")) Fail(kSyntaxError, P.NamedToken());
}

// The start of every run and check: the previous run's variables and routines gone, the owner's
// prototypes declared, the program prepared.
TPPAPreparedProgram TPPACore::Prepare() {
  PP.Stopped = PP.BreakFlag = PP.ContinueFlag = PP.Paused = PP.ExitFlag = 0;
  auto Transient = [](const auto& Record) { return Record.Permanent == 0; };
  PP.Values.RemoveIf(Transient);
  PP.Functions.RemoveIf(Transient);
  PP.Procedures.RemoveIf(Transient);
  CountValues();
  for (const std::string& Line : PP.DeclarePrototype) {
    const std::string_view Prototype = Trim(Line);
    if (!Prototype.empty()) DeclareRoutine(Prototype, 0);
  }
  return PrepareProgram(PP.Source);
}

// program: [ "VAR" declaration { declaration } ] statements
void TPPACore::Execute() {
  // A second run started from a message handler would clear the first run's tables and flags
  // under its feet; refuse it and leave the running program alone.
  if (PP.Running) throw TPPAError(ppa_messages::kAlreadyRunning);
  ErrorToken = -1;
  TPPAPreparedProgram Program;
  // Every error leaves as the interpreter's own, placed in Source when it comes from the program:
  // memory exhaustion too, so that the owner sees one error type.
  try {
    Program = Prepare();
    RunProgram(Program);
  } catch (TPPAError& E) {
    PlaceInSource(E, Program);
    throw;
  } catch (const std::bad_alloc&) {
    TPPAError E(ppa_messages::kOutOfMemory);
    PlaceInSource(E, Program);
    throw E;
  } catch (const std::length_error&) {
#ifdef VESK_FUZZ
    // A size that wrapped is a fault to be found, not a template's ordinary error.
    std::abort();
#else
    TPPAError E(ppa_messages::kOutOfMemory);
    PlaceInSource(E, Program);
    throw E;
#endif
  }
}

// Where the statement part begins, and whether there is one: from BEGIN up to the last END, which it
// leaves out (a run reads such a text as one compound statement), when the program has a VAR section.
struct TPPACore::TStatementPart {
  bool HasVar = false;
  std::size_t Start = 0;              // its offset in the program
  std::uint32_t StartToken = 0;       // the number of its first token
  std::size_t LastEnd = std::string::npos;
  std::uint32_t LastEndToken = 0;
};

TPPACore::TStatementPart TPPACore::ReadVarSection() {
  TStatementPart Part;
  Part.HasVar = Parser->Accept("VAR");
  if (Part.HasVar) {
    try {
      do {
        ReadVarDeclaration(*Parser);
      } while (!Parser->Is("BEGIN") && !Parser->AtEnd());
    } catch (...) {
      PlaceError(*Parser);
      throw;
    }
  }
  Part.Start = static_cast<std::size_t>(Parser->Position());
  Part.StartToken = Parser->TokenNumber();
  std::uint32_t Token = Part.StartToken;
  for (; !Parser->AtEnd(); Parser->Next(), ++Token) {
    if (Parser->Is("END")) {
      Part.LastEnd = static_cast<std::size_t>(Parser->Position());
      Part.LastEndToken = Token;
    }
  }
  return Part;
}

void TPPACore::RunProgram(const TPPAPreparedProgram& Prepared) {
  const std::string_view Program = Prepared.Text;
  // Texts of an earlier run are of no use to this one.
  Tokens.Clear();
  // A trace needs every statement's place, which only plain reading keeps track of.
  const bool Cached = UseTokenCache;
  const bool Trace = PP.StatementTrace || PP.AssignmentTrace;
  if (Trace) UseTokenCache = false;
  const TPPASourcePlaces Places(PP.Source, Prepared);
  Traced = Trace ? &Places : nullptr;
  TraceBase = 0;
  struct TRestore {
    TPPACore& Core;
    bool Cached;
    ~TRestore() {
      Core.UseTokenCache = Cached;
      Core.Traced = nullptr;
    }
  } Restore{*this, Cached};
  Parser = std::make_unique<TPPAParser>(Tokens, CachedText(Program), TPPAParser::TInPlace{}, Prepared.Text);
  TRunScope Scope(PP.Running, Parser, Tokens);
  const TStatementPart Part = ReadVarSection();
  if (!Part.HasVar) {
    ExecStatements(Program);
    return;
  }
  // Without an END the error names the block's BEGIN.
  if (Part.LastEnd == std::string::npos) {
    PlaceError(Part.StartToken);
    Fail(ppa_messages::kMissingEnd, "Block", "the BEGIN after the VAR section has no END");
  }
  try {
    const TTraceFrame Frame(*this, Part.StartToken);
    UntracedStatement = Tracing();
    ExecStatements(Program.substr(Part.Start, Part.LastEnd - Part.Start));
  } catch (...) {
    ShiftError(Part.StartToken);
    throw;
  }
}

std::vector<TPPADiagnostic> TPPACore::Check() {
  if (PP.Running) throw TPPAError(ppa_messages::kAlreadyRunning);
  ErrorToken = -1;
  TPPAPreparedProgram Program;
  try {
    Program = Prepare();
  } catch (const TPPAError& E) {
    // A prototype of the owner's: nothing of the program can be read without them.
    return {TPPADiagnostic{TPPADiagnostic::Error, 0, 0, E.Message(), E.Note()}};
  }
  Tokens.Clear();
  TPPAChecker Checker(*this, Program);
  const std::string_view Text = Program.Text;
  Parser = std::make_unique<TPPAParser>(Tokens, CachedText(Text), TPPAParser::TInPlace{}, Program.Text);
  TRunScope Scope(PP.Running, Parser, Tokens);
  PP.Running = 0;  // nothing runs: Stop stays a no-op
  TStatementPart Part;
  bool Read = false;
  // A declaration that fails leaves the rest of the section unread, as in a run.
  Checker.Within(0, [&] {
    Part = ReadVarSection();
    Read = true;
  });
  if (!Read) return Checker.Take();
  if (!Part.HasVar) {
    Checker.Statements(TPPACut(Text, 0));
    return Checker.Take();
  }
  if (Part.LastEnd == std::string::npos) {
    Checker.Within(0, [&] {
      PlaceError(Part.StartToken);
      Fail(ppa_messages::kMissingEnd, "Block", "the BEGIN after the VAR section has no END");
    });
    return Checker.Take();
  }
  Checker.Statements(TPPACut(Text.substr(Part.Start, Part.LastEnd - Part.Start), Part.StartToken));
  // What follows the last END is never read; a lone full stop or ';' closes it as written.
  TPPAParser After(Text.substr(Part.LastEnd));
  After.Next();
  while (After.Is(".") || After.Is(";")) After.Next();
  if (!After.AtEnd()) {
    Checker.Warn(Part.LastEndToken + After.TokenNumber(), "the text after the final END is not read",
                 "a program with a VAR section ends at its last END; move what follows before it");
  }
  return Checker.Take();
}

// The error's token, when a reading of the program placed it, as a line and column of Source.
void TPPACore::PlaceInSource(TPPAError& E, const TPPAPreparedProgram& Program) const {
  if (ErrorToken < 0 || E.HasPlace()) return;
  const TPPASourcePlace Place = PlaceOfToken(PP.Source, Program, ErrorToken);
  E.SetPlace(Place.Line, Place.Column);
}

void TPPACore::TraceStatement(std::int64_t Token) {
  if (!PP.StatementTrace) return;
  const TPPASourcePlace Place = Traced->Of(TraceBase + Token);
  PP.StatementTrace(Place.Line, Place.Column);
}

void TPPACore::TraceAssignment(const std::string& Name, const TPPAValue& V) {
  if (!PP.AssignmentTrace) return;
  std::string Value;
  switch (V.ValueType) {
    case pvInteger: Value = std::to_string(V.IntValue); break;
    case pvReal: Value = ppa_numbers::FormatReal(V.RealValue); break;
    case pvString:
      Value = "'";
      for (const char C : V.StrValue) Value.append(C == '\'' ? 2 : 1, C);
      Value += "'";
      break;
  }
  PP.AssignmentTrace(Name, Value);
}

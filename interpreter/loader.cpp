// Loading a program: Execute, the prototype reader, source preparation and the VAR section.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "interpreter/poor_pascal.h"
#include "interpreter/source_places.h"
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

[[noreturn]] void Fail(std::string_view Pattern, std::string_view Arg = {}) {
  throw TPPAError(PPAFormat(Pattern, Arg));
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

// The number after INDEX: decimal digits or "$" and hex digits in 32 bits; anything else is 0.
std::int32_t ReadIndex(std::string_view T) {
  if (T.empty() || (T.front() != '$' && (T.front() < '0' || T.front() > '9'))) return 0;
  const bool Hex = T.front() == '$';
  if (Hex) T.remove_prefix(1);
  if (T.empty()) return 0;
  std::uint64_t V = 0;
  for (char C : T) {
    int D;
    if (C >= '0' && C <= '9') {
      D = C - '0';
    } else if (Hex && C >= 'A' && C <= 'F') {
      D = C - 'A' + 10;
    } else if (Hex && C >= 'a' && C <= 'f') {
      D = C - 'a' + 10;
    } else {
      return 0;
    }
    V = V * (Hex ? 16 : 10) + static_cast<std::uint64_t>(D);
    if (V > 0xFFFFFFFFull) return 0;
  }
  // Hex spans all 32 bits (as $FFFFFFFF is -1); decimal stops at the signed maximum.
  if (!Hex && V > 0x7FFFFFFFull) return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(V));
}

// One parameter group: name { "," name } ":" type, standing before ";" or ")" afterwards.
void ReadParamGroup(TPPAParser& P, TPPAParams& Params) {
  const std::size_t First = Params.size();
  for (;;) {
    if (P.Kind != ptIdent) Fail(kSyntaxError, P.NamedToken());
    // The whole prototype is upper-cased already, so names compare byte for byte.
    for (const TPPAParam& Earlier : Params) {
      if (Earlier.Name == P.NamedToken()) Fail(ppa_messages::kDuplicateParameter, P.NamedToken());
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
  TRunScope(std::uint8_t& Running, std::unique_ptr<TPPAParser>& Parser, TPPATokenCache& Tokens)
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
  TPPATokenCache& Tokens_;
};

}  // namespace

// prototype: ("PROCEDURE " | "FUNCTION ") name [ "(" group { ";" group } ")" ] [ ":" type ] [ ";" "INDEX" number ] ";"
void TPoorPascal::DeclareRoutine(std::string_view Text, std::uint8_t Permanent) {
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
  if (Procedures.Find(Name) || Functions.Find(Name)) Fail(ppa_messages::kDuplicateRoutine, Name);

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
  if (P.Accept(";") && P.Accept("INDEX")) R->Index = ReadIndex(P.TokenView());
  (IsFunction ? Functions : Procedures).Add(Name, std::move(R));
}

// declaration: name { "," name } ":" type ";"
void TPoorPascal::ReadVarDeclaration(TPPAParser& P) {
  std::vector<std::string> Names;
  // The names so far, folded as the tables fold them: a declaration of a million names is checked
  // in linear time.
  std::unordered_set<std::string> Folded;
  for (;;) {
    if (P.Kind != ptIdent) Fail(kSyntaxError, P.NamedToken());
    const bool Repeated = Values.Find(P.TokenView()) != nullptr ||
                          !Folded.insert(platform::AnsiUpperCase(P.TokenView())).second;
    if (Repeated) Fail(ppa_messages::kDuplicateValue, P.NamedToken());
    Names.push_back(P.Token());
    P.Next();
    if (!P.Accept(",")) break;
  }
  if (!P.Accept(":")) Fail(kSyntaxError, P.NamedToken());
  TPPAValueType Type;
  if (!ReadType(P, Type)) Fail(kSyntaxError, P.NamedToken());
  // Added before the ";" is checked: a declaration without it still leaves its variables behind.
  for (const std::string& N : Names) {
    auto V = std::make_unique<TPPAValue>();
    V->Permanent = 0;
    V->ValueType = Type;
    if (Type == pvString) V->StrValue.reserve(255);
    Values.Add(N, std::move(V));
  }
  P.Next();
  if (!P.Accept(";")) Fail(kSyntaxError, P.NamedToken());
}

std::string TPoorPascal::PrepareSource(const TPPALines& Lines) { return PrepareProgram(Lines).Text; }

// program: [ "VAR" declaration { declaration } ] statements
void TPoorPascal::Execute() {
  // A second run started from a message handler would clear the first run's tables and flags
  // under its feet; refuse it and leave the running program alone.
  if (Running) throw TPPAError(ppa_messages::kAlreadyRunning);
  ErrorToken = -1;
  TPPAPreparedProgram Program;
  // Every error leaves as the interpreter's own, placed in Source when it comes from the program:
  // memory exhaustion too, so that the owner sees one error type.
  try {
    Stopped = BreakFlag = ContinueFlag = Paused = ExitFlag = 0;
    auto Transient = [](const auto& Record) { return Record.Permanent == 0; };
    Values.RemoveIf(Transient);
    Functions.RemoveIf(Transient);
    Procedures.RemoveIf(Transient);
    ValueBytes = 0;
    Values.ForEach([this](const TPPAValue& V) {
      if (V.ValueType == pvString) ValueBytes += V.StrValue.size();
    });
    HeldBytes = 0;
    for (const std::string& Line : DeclarePrototype) {
      const std::string_view Prototype = Trim(Line);
      if (!Prototype.empty()) DeclareRoutine(Prototype, 0);
    }
    Program = PrepareProgram(Source);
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

void TPoorPascal::RunProgram(const TPPAPreparedProgram& Prepared) {
  const std::string_view Program = Prepared.Text;
  // Texts of an earlier run are of no use to this one.
  Tokens.Clear();
  // A trace needs every statement's place, which only plain reading keeps track of.
  const bool Cached = UseTokenCache;
  const bool Trace = StatementTrace || AssignmentTrace;
  if (Trace) UseTokenCache = false;
  Traced = Trace ? &Prepared : nullptr;
  TraceBase = 0;
  struct TRestore {
    TPoorPascal& PP;
    bool Cached;
    ~TRestore() {
      PP.UseTokenCache = Cached;
      PP.Traced = nullptr;
    }
  } Restore{*this, Cached};
  Parser = std::make_unique<TPPAParser>(TokenCache(), Program);
  TRunScope Scope(Running, Parser, Tokens);
  const bool HasVar = Parser->Accept("VAR");
  if (HasVar) {
    try {
      do {
        ReadVarDeclaration(*Parser);
      } while (!Parser->Is("BEGIN") && !Parser->AtEnd());
    } catch (...) {
      PlaceError(*Parser);
      throw;
    }
  }
  const std::size_t Start = static_cast<std::size_t>(Parser->Position());
  const std::uint32_t StartToken = Parser->TokenNumber();
  std::size_t LastEnd = std::string::npos;
  for (; !Parser->AtEnd(); Parser->Next()) {
    if (Parser->Is("END")) LastEnd = static_cast<std::size_t>(Parser->Position());
  }
  if (!HasVar) {
    ExecStatements(Program);
    return;
  }
  // The statement part runs from BEGIN up to the last END, which it leaves out; the executor runs
  // such a text as one compound statement. Without an END the error names the block's BEGIN.
  if (LastEnd == std::string::npos) {
    PlaceError(StartToken);
    Fail(ppa_messages::kMissingEnd, "Block");
  }
  try {
    const TTraceFrame Frame(*this, StartToken);
    UntracedStatement = Tracing();
    ExecStatements(Program.substr(Start, LastEnd - Start));
  } catch (...) {
    ShiftError(StartToken);
    throw;
  }
}

void TPoorPascal::TraceStatement(std::int64_t Token) {
  if (!StatementTrace) return;
  const TPPASourcePlace Place = PlaceOfToken(Source, *Traced, TraceBase + Token);
  StatementTrace(Place.Line, Place.Column);
}

void TPoorPascal::TraceAssignment(const std::string& Name, const TPPAValue& V) {
  if (!AssignmentTrace) return;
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
  AssignmentTrace(Name, Value);
}

// The error's token, when a reading of the program placed it, as a line and column of Source.
void TPoorPascal::PlaceInSource(TPPAError& E, const TPPAPreparedProgram& Program) const {
  if (ErrorToken < 0 || E.HasPlace()) return;
  const TPPASourcePlace Place = PlaceOfToken(Source, Program, ErrorToken);
  E.SetPlace(Place.Line, Place.Column);
}

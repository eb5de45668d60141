// The 27 built-in routines: one table of their prototypes, their handlers and whether they are pure.
#include "interpreter/builtins.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <string>

#include "interpreter/core.h"
#include "interpreter/messages.h"
#include "interpreter/numbers.h"
#include "platform/platform.h"

namespace {

// ---- Argument access ----
// Built-ins are declared by the component itself, so their Params always match; the bounds check
// only keeps a mismatch from reading outside the list.

const TPPAArgument& Arg(const TPPAParams& Args, std::size_t i) {
  static const TPPAArgument kNone;
  return i < Args.size() ? Args[i].Argument : kNone;
}
const std::string& Str(const TPPAParams& Args, std::size_t i) { return Arg(Args, i).StrValue; }
std::int64_t Int(const TPPAParams& Args, std::size_t i) { return Arg(Args, i).IntValue; }
double Real(const TPPAParams& Args, std::size_t i) { return Arg(Args, i).RealValue; }
// Positions, counts and flags are taken as their low 32 bits (signed), as the routines define them.
std::int32_t Int32(const TPPAParams& Args, std::size_t i) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(Int(Args, i))));
}

bool IsBlank(char C) { return static_cast<unsigned char>(C) >= 1 && static_cast<unsigned char>(C) <= 32; }

std::string TrimmedLeft(const std::string& S) {
  std::size_t Begin = 0;
  while (Begin < S.size() && IsBlank(S[Begin])) ++Begin;
  return S.substr(Begin);
}
std::string TrimmedRight(const std::string& S) {
  std::size_t End = S.size();
  while (End > 0 && IsBlank(S[End - 1])) --End;
  return S.substr(0, End);
}

// ---- Built-in procedures ($0001..$0003) ----

// ProcessMessages
void RunProcessMessages(TPoorPascal&, const TPPAParams&) { platform::ProcessMessages(); }

// Sleep(Milliseconds: Integer): the low 32 bits, unsigned; all ones would mean forever.
void RunSleep(TPoorPascal&, const TPPAParams& A) {
  const auto Milliseconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(Int(A, 0)));
  // The platform reads all ones as an endless sleep, from which the run would never return.
  if (Milliseconds == 0xFFFFFFFFu) throw TPPAError(PPAFormat(ppa_messages::kInfiniteSleep, "Sleep"));
  platform::Sleep(Milliseconds);
}

// Pause: waits until Stop (from PauseProc or a message handler) clears Paused. Blocks between rounds
// of messages instead of spinning.
void RunPause(TPoorPascal& PPA, const TPPAParams&) {
  PPA.Paused = 1;
  if (PPA.PauseProc) PPA.PauseProc();
  while (PPA.Paused == 1) {
    platform::ProcessMessages();
    if (PPA.Paused == 1) platform::WaitMessage();
  }
}

// ---- Built-in string functions ($1001..$100B) ----

// Copy(S: String; Start, Length: Integer): String
std::string RunCopy(TPoorPascal&, const TPPAParams& A) {
  const std::string& S = Str(A, 0);
  const std::int64_t Start = std::max<std::int32_t>(Int32(A, 1), 1);
  const std::int32_t Length = Int32(A, 2);
  if (Length < 0 || Start > static_cast<std::int64_t>(S.size())) return {};
  return S.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(Length));
}

// Delete(S: String; Index, Count: Integer): String
std::string RunDelete(TPoorPascal&, const TPPAParams& A) {
  std::string S = Str(A, 0);
  const std::int32_t Index = Int32(A, 1);
  const std::int32_t Count = Int32(A, 2);
  if (Index < 1 || Index > static_cast<std::int64_t>(S.size()) || Count <= 0) return S;
  S.erase(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
  return S;
}

// InputBox(ACaption, APrompt, ADefault: String): String -- Cancel gives ADefault
std::string RunInputBox(TPoorPascal&, const TPPAParams& A) {
  return platform::InputBox(Str(A, 0), Str(A, 1), Str(A, 2)).value_or(Str(A, 2));
}

// Insert(Source: String; S: String; Index: Integer): String
std::string RunInsert(TPoorPascal& PPA, const TPPAParams& A) {
  const std::string& Source = Str(A, 0);
  if (!ppa_reader::FitsJoined(Str(A, 1).size(), Source.size(), PPA.MemoryLeft())) TPPACore::OutOfMemory();
  std::string S = Str(A, 1);
  if (Source.empty()) return S;
  const std::int64_t Index = std::clamp<std::int64_t>(Int32(A, 2), 1, static_cast<std::int64_t>(S.size()) + 1);
  S.insert(static_cast<std::size_t>(Index - 1), Source);
  return S;
}

// IntToStr(Value: Integer): String
std::string RunIntToStr(TPoorPascal&, const TPPAParams& A) { return std::to_string(Int(A, 0)); }

// LowerCase(S: String): String -- by the system locale, double-byte characters untouched
std::string RunLowerCase(TPoorPascal&, const TPPAParams& A) { return platform::AnsiLowerCase(Str(A, 0)); }

// Trim(S: String): String -- bytes 1 to 32 at both ends
std::string RunTrim(TPoorPascal&, const TPPAParams& A) { return TrimmedRight(TrimmedLeft(Str(A, 0))); }

// TrimLeft(S: String): String
std::string RunTrimLeft(TPoorPascal&, const TPPAParams& A) { return TrimmedLeft(Str(A, 0)); }

// TrimRight(S: String): String
std::string RunTrimRight(TPoorPascal&, const TPPAParams& A) { return TrimmedRight(Str(A, 0)); }

// UpperCase(S: String): String
std::string RunUpperCase(TPoorPascal&, const TPPAParams& A) { return platform::AnsiUpperCase(Str(A, 0)); }

// FloatToStr(Value: Real): String
std::string RunFloatToStr(TPoorPascal&, const TPPAParams& A) { return ppa_numbers::FormatReal(Real(A, 0)); }

// ---- Built-in integer functions ($2001..$200A) ----

// CompareStr(S1, S2: String): Integer -- -1, 0 or 1 by the user's locale, case significant
std::int64_t RunCompareStr(TPoorPascal&, const TPPAParams& A) {
  const int C = platform::AnsiCompareStr(Str(A, 0), Str(A, 1));
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

// Exec(Path, CmdLine: String; Wait: Integer): Integer -- 0 not started; -1 not waited for; else the
// exit code as unsigned 32 bits. Wait must be True (-1) to wait.
std::int64_t RunExec(TPoorPascal&, const TPPAParams& A) {
  const bool Wait = Int(A, 2) == -1;
  const platform::ProcessResult R = platform::StartProcess("\"" + Str(A, 0) + "\" " + Str(A, 1), Wait);
  if (!R.Started) return 0;
  return Wait ? static_cast<std::int64_t>(R.ExitCode) : -1;
}

// Length(S: String): Integer -- in bytes
std::int64_t RunLength(TPoorPascal&, const TPPAParams& A) { return static_cast<std::int64_t>(Str(A, 0).size()); }

// MessageBox(Text, Caption: String; Flags: Integer): Integer -- the button pressed, 0 on failure
std::int64_t RunMessageBox(TPoorPascal&, const TPPAParams& A) {
  return platform::MessageBox(platform::GetActiveWindow(), Str(A, 0), Str(A, 1), static_cast<std::uint32_t>(Int32(A, 2)));
}

// Pos(Substr: String; S: String): Integer -- 0 when absent; never inside a double-byte character
std::int64_t RunPos(TPoorPascal&, const TPPAParams& A) {
  return static_cast<std::int64_t>(platform::AnsiPos(Str(A, 0), Str(A, 1)));
}

// Shell(Path, CmdLine: String): Integer -- the shell's "open"; above 32 is success
std::int64_t RunShell(TPoorPascal&, const TPPAParams& A) { return platform::ShellOpen(Str(A, 0), Str(A, 1)); }

// StrToInt(S: String): Integer -- 0 for anything that is no integer
std::int64_t RunStrToInt(TPoorPascal&, const TPPAParams& A) { return ppa_numbers::TextToInt(Str(A, 0), 0); }

// IsDefine(S: String): Integer -- True when a whole line of Define equals S, letter case ignored
std::int64_t RunIsDefine(TPoorPascal& PPA, const TPPAParams& A) {
  const std::string Wanted = platform::AnsiUpperCase(Str(A, 0));
  for (const std::string& Line : PPA.Define) {
    if (platform::AnsiUpperCase(Line) == Wanted) return -1;
  }
  return 0;
}

// Trunc(X: Real): Integer
std::int64_t RunTrunc(TPoorPascal&, const TPPAParams& A) { return ppa_numbers::Truncate(Real(A, 0)); }

// Round(X: Real): Integer -- halves to even
std::int64_t RunRound(TPoorPascal&, const TPPAParams& A) { return ppa_numbers::Round(Real(A, 0)); }

// ---- Built-in real functions ($3001..$3003) ----

// Frac(X: Real): Real -- with the sign of X; an infinity gives NaN (exceptions masked)
double RunFrac(TPoorPascal&, const TPPAParams& A) { return Real(A, 0) - std::trunc(Real(A, 0)); }

// Int(X: Real): Real -- toward zero
double RunInt(TPoorPascal&, const TPPAParams& A) { return std::trunc(Real(A, 0)); }

// StrToFloat(S: String): Real -- 0.0 for anything that is no number
double RunStrToFloat(TPoorPascal&, const TPPAParams& A) { return ppa_numbers::ParseReal(Str(A, 0)).value_or(0.0); }

}  // namespace

namespace ppa_builtins {

// ORDER: every new component declares them in this order; each prototype's Index selects its row.
// Pure rows only compute their result from their arguments: no dialogs, processes, waiting or
// messages, so nothing else can run while they do.
const TBuiltin kBuiltins[27] = {
    {"procedure ProcessMessages;Index $0001;", RunProcessMessages, false},
    {"procedure Sleep(Milliseconds:Integer);Index $0002;", RunSleep, false},
    {"procedure Pause;Index $0003;", RunPause, false},
    {"function Copy(S:String;Start,Length:Integer):String;Index $1001;", RunCopy, true},
    {"function Delete(S:String;Index,Count:Integer):String;Index $1002;", RunDelete, true},
    {"function InputBox(ACaption,APrompt,ADefault:String):String;Index $1003;", RunInputBox, false},
    {"function Insert(Source:String;S:String;Index:Integer):String;Index $1004;", RunInsert, true},
    {"function IntToStr(Value:Integer):String;Index $1005;", RunIntToStr, true},
    {"function LowerCase(S:String):String;Index $1006;", RunLowerCase, true},
    {"function Trim(S:String):String;Index $1007;", RunTrim, true},
    {"function TrimLeft(S:String):String;Index $1008;", RunTrimLeft, true},
    {"function TrimRight(S:String):String;Index $1009;", RunTrimRight, true},
    {"function UpperCase(S:String):String;Index $100A;", RunUpperCase, true},
    {"function FloatToStr(Value:Real):String;Index $100B;", RunFloatToStr, true},
    {"function CompareStr(S1,S2:String):Integer;Index $2001;", RunCompareStr, true},
    {"function Exec(Path,CmdLine:String;Wait:Integer):Integer;Index $2002;", RunExec, false},
    {"function Length(S:String):Integer;Index $2003;", RunLength, true},
    {"function MessageBox(Text,Caption:String;Flags:Integer):Integer;Index $2004;", RunMessageBox, false},
    {"function Pos(Substr:String;S:String): Integer;Index $2005;", RunPos, true},
    {"function Shell(Path,CmdLine:String):Integer;Index $2006;", RunShell, false},
    {"function StrToInt(S: String):Integer;Index $2007;", RunStrToInt, true},
    {"function IsDefine(S:String):Integer;Index $2008;", RunIsDefine, true},
    {"function Trunc(X:Real):Integer;Index $2009;", RunTrunc, true},
    {"function Round(X:Real):Integer;Index $200A;", RunRound, true},
    {"function Frac(X:Real):Real;Index $3001;", RunFrac, true},
    {"function Int(X:Real):Real;Index $3002;", RunInt, true},
    {"function StrToFloat(S:String):Real;Index $3003;", RunStrToFloat, true},
};

const TBuiltin* Find(std::int32_t Index) {
  static const auto kIndices = [] {
    std::array<std::int32_t, std::size(kBuiltins)> Indices{};
    for (std::size_t I = 0; I < Indices.size(); ++I) Indices[I] = kBuiltins[I].Index();
    return Indices;
  }();
  for (std::size_t I = 0; I < kIndices.size(); ++I) {
    if (kIndices[I] == Index) return &kBuiltins[I];
  }
  return nullptr;
}

// The number after "Index $" in the row's own prototype, so that the two cannot disagree.
std::int32_t TBuiltin::Index() const {
  const std::string_view P = Prototype;
  const std::size_t At = P.rfind('$');
  return platform::StrToInt32(P.substr(At, P.size() - At - 1)).value_or(-1);
}

}  // namespace ppa_builtins

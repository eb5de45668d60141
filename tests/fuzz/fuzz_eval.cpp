// Fuzz target: one expression text for one of the three evaluators (chosen by the first byte),
// over values and functions of every type, evaluated from the interpreter's remembered readings
// (twice, so that the second finds them) and by plain scanning: all must agree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interpreter/internal_access.h"
#include "interpreter/poor_pascal.h"

namespace {

// Turns each evaluator's result into text so the three runs compare as strings; a caught
// interpreter error becomes "error: " plus its message, so a value in one run and an error in
// another never match.
std::string Evaluate(TPoorPascal& P, int Which, std::string_view Text) {
  try {
    switch (Which) {
      case 0: return std::to_string(ppa_internal::CoreOf(P).EvalInt(Text));
      case 1: {
        const double R = ppa_internal::CoreOf(P).EvalReal(Text);
        // Any NaN becomes the fixed text "nan", so two NaN results agree whatever sign
        // std::to_string would print.
        return std::isnan(R) ? "nan" : std::to_string(R);
      }
      // The string result is quoted, so a string whose text starts with "error: " still differs
      // from a caught error.
      default: return "'" + ppa_internal::CoreOf(P).EvalStr(Text) + "'";
    }
  } catch (const TPPAError& E) {
    return "error: " + E.Message();
  }
}

// Both interpreters get the same setup, so any difference between them can only come from the
// token cache.
void Prepare(TPoorPascal& P) {
  P.Functions.Remove("EXEC");
  P.Functions.Remove("SHELL");
  P.Functions.Remove("INPUTBOX");
  P.Functions.Remove("MESSAGEBOX");
  P.AddIntConst("i", 0, 42);
  P.AddStrConst("s", "abc", 0);
  P.AddIntValue("h", 0, 5, 1, 7);
  ppa_internal::CoreOf(P).DeclareRoutine("function F(a:Integer;b:String):String;Index 1;", 0);
  ppa_internal::CoreOf(P).DeclareRoutine("function G(x:Real):Real;Index 2;", 0);
  P.StrFuncParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err,
                      std::string& R) {
    // F returns its string followed by its integer: F(3,'x') gives 'x3'.
    R = A[1].Argument.StrValue + std::to_string(A[0].Argument.IntValue);
    Err = 0;
  };
  P.RealFuncParam = [](const std::string&, std::int32_t, const TPPAParams& A, std::int32_t& Err, double& R) {
    R = A[0].Argument.RealValue * 2;
    // A negative argument also sets error code 5, so fuzzed texts reach the owner-error path as
    // well as normal results.
    Err = A[0].Argument.RealValue < 0 ? 5 : 0;
  };
  P.IntObjParam = [](const std::string&, std::int32_t, std::uint8_t, std::int32_t& Err, std::int64_t& V) {
    V += 1;
    Err = 0;
  };
  P.ErrorProc = [](std::int32_t, std::string& Message) { Message = "owner error"; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // An empty input has no selector byte; inputs over 8192 bytes are skipped to bound run time.
  if (Size < 1 || Size > 8192) return 0;
  // Example: a first byte of 0x05 gives 5 % 3 = 2, the string evaluator.
  const int Which = Data[0] % 3;
  const std::string_view Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  TPoorPascal Cached;
  Prepare(Cached);
  TPoorPascal Plain;
  Prepare(Plain);
  ppa_internal::CoreOf(Plain).UseTokenCache = false;
  const std::string First = Evaluate(Cached, Which, Text);
  // The second evaluation on Cached reads the texts remembered by the first.
  const std::string Again = Evaluate(Cached, Which, Text);
  const std::string Reference = Evaluate(Plain, Which, Text);
  // A mismatch prints all three results and aborts, so the fuzzer keeps the input.
  if (First != Reference || Again != Reference) {
    std::fprintf(stderr, "cached: %s\nagain: %s\nplain: %s\n", First.c_str(), Again.c_str(), Reference.c_str());
    std::abort();
  }
  return 0;
}

// The 27 built-in routines, described in one table: each row holds the routine's prototype (which
// every new component declares, in the table's order), its handler, and whether it is pure. Internal
// to the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "interpreter/poor_pascal.h"

namespace ppa_builtins {

// A built-in's handler by its result: void for a procedure.
template <typename TResult>
using THandler = TResult (*)(TPoorPascal&, const TPPAParams&);
using TProcHandler = THandler<void>;
using TIntHandler = THandler<std::int64_t>;
using TRealHandler = THandler<double>;
using TStrHandler = THandler<std::string>;

struct TBuiltin {
  const char* Prototype;
  std::variant<TProcHandler, TIntHandler, TRealHandler, TStrHandler> Run;
  // It only computes its result from its arguments: it shows no dialog, starts no process, neither
  // waits nor handles messages, so no other code runs meanwhile.
  bool Pure;
  // The Index its prototype declares.
  std::int32_t Index() const;
  // Its handler of that kind, or nullptr when it has none.
  template <typename Handler>
  Handler As() const {
    const Handler* H = std::get_if<Handler>(&Run);
    return H ? *H : nullptr;
  }
};

extern const TBuiltin kBuiltins[27];

// The row of that Index, or nullptr.
const TBuiltin* Find(std::int32_t Index);

}  // namespace ppa_builtins

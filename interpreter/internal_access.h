// For the interpreter's own tests and tools only: the machinery behind a TPoorPascal. An owner never
// includes this; what it needs is in poor_pascal.h.
#pragma once

#include "interpreter/core.h"
#include "interpreter/poor_pascal.h"

namespace ppa_internal {

// The core is a protected member of every component; a pointer to it taken in a derived class
// reaches it in any one.
struct TCoreAccess : TPoorPascal {
  static TPPACore& Of(TPoorPascal& P) { return *(P.*&TCoreAccess::Core_); }
};

// P's core: its readers, plans, token cache and memory counts.
inline TPPACore& CoreOf(TPoorPascal& P) { return TCoreAccess::Of(P); }

}  // namespace ppa_internal

// The checker's walk over a program: what it reads, where it is, and what it found. Internal to the
// interpreter (the owner calls TPoorPascal::Check).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interpreter/core.h"
#include "interpreter/source_places.h"

class TPPAChecker {
 public:
  TPPAChecker(TPPACore& Core, const TPPAPreparedProgram& Program);

  // Each reads a text cut out of the text being checked, reporting what it raises and going on.
  void Statements(const TPPACut& Text);
  void Expression(const TPPACut& Text, TPPAValueType Type);
  void Labels(const TPPACut& Labels);
  // One statement cut out of the statement being checked.
  void Alone(const TPPACut& Statement);
  // The tokens from P's current one on, which a run would not read: the rest of an expression text
  // of that Type, or of a statement behind a call; or what follows a block's END.
  void Unread(const TPPAParser& P, TPPAValueType Type, bool InStatement);
  void AfterEnd(const TPPAParser& P);

  // Reads Read under a frame at token Origin of the text being checked; an error it raises is
  // reported, placed where it happened, and the check goes on.
  template <typename ReadFn>
  void Within(std::int64_t Origin, ReadFn Read) {
    Base_ += Origin;
    try {
      Read();
    } catch (const TPPAError& E) {
      Report(E);
    }
    Base_ -= Origin;
  }
  void Report(const TPPAError& E);
  // A warning at that token of the text being checked.
  void Warn(std::int64_t Token, std::string Message, std::string Note);
  std::vector<TPPADiagnostic> Take();

 private:
  void Statement(std::string_view Text);
  std::string RoutineWithoutArguments(const TPPAParser& P) const;

  TPPACore& C;
  TPPASourcePlaces Places_;
  std::int64_t Base_ = 0;  // the number of the first token of the text being checked, in the program
  std::vector<TPPADiagnostic> Found_;
};

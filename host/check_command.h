// `vesk check`: templates read as a run reads them, without running anything, so that an error in
// a branch that today's message does not take is found before a message takes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/run_options.h"
#include "interpreter/poor_pascal.h"

namespace vesk {

struct CheckOptions {
  std::vector<std::string> Templates;
  platform::desktop::Locale Locale = platform::desktop::Locale::JaJP;
  ColorMode Color = ColorMode::Auto;
  bool WarningsAreErrors = false;  // --Werror
};

// One thing the reading found: its place and UTF-8 message, and the note that explains it.
struct Finding {
  RunFailure Diagnostic;
  std::string Note;
};

// What reading a template finds, in the order of the text, as the interpreter gives it (in the
// code page). Text is the template in the code page, the marker line first, as a run gets it. Each
// error is one that a run raises when it reaches that text; a template whose lines are more than a
// run may hold gives a run's out-of-memory error alone, as the run does before it starts. Changes
// nothing that the process shares, so that it can run on a thread of its own.
std::vector<TPPADiagnostic> RawFindings(std::string_view Text);

// The findings as vesk shows them: UTF-8, each error with its note.
std::vector<Finding> ShownFindings(const std::vector<TPPADiagnostic>& Found);

// ShownFindings(RawFindings(Text)).
std::vector<Finding> CheckTemplate(std::string_view Text);

// The note for a run's failure: what the reading of the same template (Found) says of the same
// error at the same place, or else the catalogue's note for the message.
std::string FailureNote(const std::vector<Finding>& Found, const RunFailure& F);

// Prints the diagnostics of every template on stderr. Gives the exit status: 0 no template has an
// error (nor, with WarningsAreErrors, a warning), 1 one has, 2 a template could not be read.
int CheckCommand(const CheckOptions& O);

}  // namespace vesk

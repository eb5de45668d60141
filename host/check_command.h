// `vesk check`: templates read as a run reads them, without running anything, so that an error in
// a branch that today's message does not take is found before a message takes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic.h"
#include "host/run_options.h"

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

// What reading a template finds, in the order of the text. Lines is the template in the code page,
// one line per entry and the marker line first, as a run gets it. Each error is one that a run
// raises when it reaches that text.
std::vector<Finding> CheckTemplate(const std::vector<std::string>& Lines);

// The note for a run's failure in the template Lines: what the reading says of the same error at
// the same place, or else the catalogue's note for the message.
std::string FailureNote(const std::vector<std::string>& Lines, const RunFailure& F);

// Prints the diagnostics of every template on stderr. Gives the exit status: 0 no template has an
// error (nor, with WarningsAreErrors, a warning), 1 one has, 2 a template could not be read.
int CheckCommand(const CheckOptions& O);

}  // namespace vesk

// `vesk run`: one template in the headless host, exactly as the mail client runs it when a
// compose window opens.
#pragma once

#include "host/run_options.h"

namespace vesk {

// Prints the compose text after the run on stdout and dialogs, diagnostics and effect lines on
// stderr. Gives the exit status: 0 the run completed or there was no template, 1 the run ended in
// an error (or its output could not be written). Throws UsageError for unusable input.
int RunCommand(const RunOptions& O);

}  // namespace vesk

// `vesk test DIR...`: golden tests for a library of templates.
//
// A case is a folder holding exactly one *.vesk template, or none and an options line
// "--template PATH" naming one elsewhere; beside it optionally message.eml (the --ref unless the
// options give one), optionally `options` (vesk run arguments, one option per line:
// "--mode COMP_FWD", "--ref ../messages/plain.eml"), and the expected output, expected.stdout and
// expected.stderr. The subfolders of a case are searched for cases too.
#pragma once

#include <string>
#include <vector>

namespace vesk {

// Runs every case under each DIR (a DIR may itself be a case), each with a scratch copy of its
// folder as data folder, prints a unified diff for each case whose output differs and then
// "N passed, M failed". With Update, writes the expected files from the output instead. Gives 0
// when every case passed (or was updated), else 1 (also when stdout cannot be written). Throws
// UsageError for a DIR that is no folder or holds no case.
int TestCommand(const std::vector<std::string>& Dirs, bool Update);

// The vesk run arguments of one option file line (a name and its value, split at the first blank
// unless written "--name=value"); none for a blank line or a comment ("#...").
std::vector<std::string> OptionLine(std::string_view Line);

}  // namespace vesk

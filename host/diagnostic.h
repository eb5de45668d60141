// Run failures as vesk reports them: learnt from what the client was shown, printed in the form
// compilers use.
//
//   reply.vesk:9:15: error: <message>
//       9 |   Println(s + 1);
//         |               ^
//   note: <one line of explanation>
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

enum class Severity { Error, Warning };

struct RunFailure {
  int Line = 0;    // from 1; 0 when the failure has no place
  int Column = 0;  // from 1, in characters of the line as written
  std::string Message;  // UTF-8
  Severity Kind = Severity::Error;  // vesk check also reports warnings in this form
};

// The status text the plug-in leaves when a run fails, "VESK: line 9, column 15: MESSAGE" or
// "VESK: MESSAGE", in code-page bytes (the interpreter's messages are code page 932, routine
// messages ASCII). nullopt for any other text.
std::optional<RunFailure> ParseFailureStatus(std::string_view StatusText);

// UTF-8 text fit for one line of a terminal: control characters other than a tab, and bytes that
// are no UTF-8, shown as '?'; cut after Width characters, the cut marked with "...".
std::string TerminalText(std::string_view Text, std::size_t Width);

// A routine's error dialog text ("Error occured in procedure Attach\n\r\n\rFile Not Exist") as one
// line: each run of line breaks becomes ": ".
std::string OneLine(std::string_view Text);

struct DiagnosticStyle {
  bool Color = false;
  // Lines and tokens longer than this many characters are shown around the column only.
  std::size_t Width = 120;
};

// The diagnostic for a failure of File (named as on the command line) whose UTF-8 text is Source.
// An empty Note gives no note line.
std::string FormatDiagnostic(std::string_view File, std::string_view Source, const RunFailure& F,
                             std::string_view Note, const DiagnosticStyle& Style);

}  // namespace vesk

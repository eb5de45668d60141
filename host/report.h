// How vesk writes what a run did: texts for the terminal and the effect lines on stderr.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/headless_host.h"

namespace vesk {

// Code-page text as UTF-8 for the terminal.
std::string Utf8(std::string_view CodePage);
// The interpreter keeps its messages in code page 932 whatever the locale.
std::string InterpreterUtf8(std::string_view Cp932);
// A message as the interpreter raises it: the catalogue's text in code page 932, the bracket text
// (the token it names) in the system code page. A message cut short and marked with "..." keeps
// what is left of its bracket text.
std::string InterpreterMessageUtf8(std::string_view Message);
std::string DropCr(std::string S);
// Every CR LF pair becomes LF; lone CRs and LFs stay.
std::string CrLfToLf(std::string S);

// One value of an effect line with control characters written as \r, \n, \t or \xNN and a
// backslash as \\, so that a value can never start a line of its own.
std::string EscapeEffect(std::string_view Utf8Text);

// The effect lines: "header: NAME: VALUE" once per header in the order first set with its final
// value, "attach: PATH", "signature: NAME", "caret: LINE".
std::string EffectLines(const host::Record& Log, const host::ComposeWindow& Compose);

// "[Title] text" with every CR dropped, as dialogs are shown on stderr.
std::string DialogLine(const platform::desktop::DialogRequest& R);

}  // namespace vesk

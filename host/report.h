// How vesk writes what a run did: texts for the terminal and the effect lines on stderr.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/headless_host.h"

namespace vesk {

// Writes all of Data to Fd. On failure gives false and the errno in Error.
bool WriteAll(int Fd, std::string_view Data, int& Error);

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
// Whether A and B are the same text but for the case of ASCII letters (names such as COMP_FWD or
// SetHeader, which the user or a message may write in any case).
bool SameLetters(std::string_view A, std::string_view B);

// One value of an effect line with control characters written as \r, \n, \t or \xNN and a
// backslash as \\, so that a value can never start a line of its own.
std::string EscapeEffect(std::string_view Utf8Text);

// The effect lines: "header: NAME: VALUE" once per header in the order first set with its final
// value, "attach: PATH", "signature: NAME", "caret: LINE".
std::string EffectLines(const host::Record& Log, const host::ComposeWindow& Compose);

// A dialog's text for one line: a line break (CR LF, LF CR or a lone LF) written as \n, other
// control characters as in effect lines. "Error occured in procedure Attach\n\r\n\rFile Not Exist"
// becomes "Error occured in procedure Attach\\n\\nFile Not Exist".
std::string EscapeDialog(std::string_view Utf8Text);

// "[Title] text\n", as dialogs are shown on stderr: one line each, so that no text a template
// shows can pass for a line of vesk's own.
std::string DialogLine(const platform::desktop::DialogRequest& R);

}  // namespace vesk

// One-line English explanations of the plug-in's and the interpreter's error messages.
#pragma once

#include <string_view>

// The explanation for a message (UTF-8, with its bracket text), for the note under a diagnostic.
std::string_view ErrorNote(std::string_view MessageUtf8);

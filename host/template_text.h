// Templates as vesk reads them: UTF-8 files, handed to the plug-in in the code page.
#pragma once

#include <string>
#include <string_view>

#include "host/run_options.h"

namespace vesk {

// The template's UTF-8 text without a byte order mark. Throws UsageError for a file that cannot be
// read, is not a regular file, is too large or is not UTF-8.
std::string ReadTemplateFile(const std::string& Path);

// "vesk: warning: TEXT" on stderr.
void Warn(const std::string& Text);

// "characters that code page 932 lacks became '?'"
std::string LossyText();

// The UTF-8 text in the code page, with a warning naming Where when characters were lost.
std::string ToCodePage(std::string_view Utf8Text, const std::string& Where);

// Why a text is no template ("line 1 of 'x.vesk' has no BEGIN_VESK marker"); Text is the UTF-8
// text of File.
std::string NoTemplateReason(std::string_view Text, const std::string& File);

// Whether diagnostics on stderr are coloured.
bool UseColor(ColorMode Mode);

}  // namespace vesk

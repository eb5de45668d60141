// What each message a template author can meet means, why it usually comes and how to fix it, in
// English and Japanese: one table for vesk's notes and for the manuals' error catalogues.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct TErrorNote {
  // As shown in the status bar and by vesk, UTF-8, "%s" where the bracket text goes. A plug-in
  // message of two parts has them joined by ": "; one that only a dialog shows is its first part.
  std::string_view Message;
  // Meaning is one plain line; where it says '%s', the note under a diagnostic quotes the bracket
  // text there. Causes and Fix are Markdown.
  std::string_view Meaning, Causes, Fix;
  std::string_view MeaningJa, CausesJa, FixJa;
};

std::span<const TErrorNote> ErrorNotes();

// The row whose message matches (the bracket text may be anything), or nullptr. A dialog text
// with its line breaks matches as the status bar shows it.
const TErrorNote* FindErrorNote(std::string_view MessageUtf8);

// The one-line English note under a diagnostic: the matching row's meaning, with the bracket text
// quoted where it helps ("syntax error at '1': ..."); a sentence for unknown messages.
std::string ErrorNote(std::string_view MessageUtf8);

// The note for a message that the reading explains where it raised it, Context being that one line
// of English: led by the meaning of a message that names a token, and that token ("syntax error at
// '1': a string expression goes on with a number; ..."). An empty Context gives ErrorNote's note.
std::string ErrorNote(std::string_view MessageUtf8, std::string_view Context);

enum class TManualLanguage { English, Japanese };

// The manual's error catalogue: every row as a section of Markdown, "…" standing for bracket text.
std::string ErrorCatalogueMarkdown(TManualLanguage Language);

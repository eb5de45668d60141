// Placeholder until the table of explanations arrives: one sentence for every message.
#include "host/error_notes.h"

std::string_view ErrorNote(std::string_view /*MessageUtf8*/) {
  return "the template stopped here; the message above says why";
}

// `vesk check`.
#include "host/check_command.h"

#include <cstdio>
#include <new>

#include "host/error_notes.h"
#include "host/report.h"
#include "host/template_text.h"
#include "interpreter/messages.h"
#include "plugin/plugin_state.h"

namespace vesk {

namespace desk = platform::desktop;

std::vector<TPPADiagnostic> RawFindings(std::string_view Text) {
  TPPASub Ppa;
  DeclareTemplateNames(Ppa);
  try {
    // A run holds its template's lines within its memory budget and does not start when they do
    // not fit; the reading holds them the same way, so that a template of many short lines, whose
    // list is many times the size of its text, does not exhaust vesk either.
    Ppa.Source = SplitLines(Text, Ppa);
  } catch (const TPPAError& E) {
    return {{TPPADiagnostic::Error, 0, 0, E.Message(),
             "the template's lines alone are more than a run may hold, so no run of it starts"}};
  }
  std::vector<TPPADiagnostic> Found;
  try {
    Found = Ppa.Check();
  } catch (const TPPAError& E) {
    Found.push_back({TPPADiagnostic::Error, E.Line(), E.Column(), E.Message(), E.Note()});
  } catch (const std::bad_alloc&) {
    Found.push_back({TPPADiagnostic::Error, 0, 0, ppa_messages::kOutOfMemory, ""});
  }
  return Found;
}

std::vector<Finding> ShownFindings(const std::vector<TPPADiagnostic>& Found) {
  std::vector<Finding> Out;
  Out.reserve(Found.size());
  for (const TPPADiagnostic& D : Found) {
    Finding F;
    F.Diagnostic.Line = D.Line;
    F.Diagnostic.Column = D.Column;
    F.Diagnostic.Kind = D.Severity == TPPADiagnostic::Warning ? Severity::Warning : Severity::Error;
    // A warning's English text and the notes quote the template's tokens in the code page.
    F.Diagnostic.Message = F.Diagnostic.Kind == Severity::Warning ? Utf8(D.Message) : InterpreterMessageUtf8(D.Message);
    F.Note = Utf8(D.Note);
    if (F.Diagnostic.Kind == Severity::Error) F.Note = ErrorNote(F.Diagnostic.Message, F.Note);
    Out.push_back(std::move(F));
  }
  return Out;
}

std::vector<Finding> CheckTemplate(std::string_view Text) { return ShownFindings(RawFindings(Text)); }

std::string FailureNote(const std::vector<Finding>& Found, const RunFailure& F) {
  // The status line cuts a long message and marks the cut with "...".
  std::string_view Shown = F.Message;
  if (Shown.size() >= 3 && Shown.substr(Shown.size() - 3) == "...") Shown.remove_suffix(3);
  if (F.Line > 0) {
    for (const Finding& Each : Found) {
      const RunFailure& D = Each.Diagnostic;
      if (D.Kind == Severity::Error && D.Line == F.Line && D.Column == F.Column &&
          D.Message.compare(0, Shown.size(), Shown) == 0) {
        return Each.Note;
      }
    }
  }
  return ErrorNote(F.Message);
}

namespace {

struct Counts {
  int Errors = 0;
  int Warnings = 0;
};

// Checks one template and prints what it found. Throws UsageError for a file it cannot read.
Counts CheckOne(const std::string& Path, const DiagnosticStyle& Style) {
  const std::string Text = ReadTemplateFile(Path);
  const std::string CodePageText = ToCodePage(Text, "'" + Path + "'");
  Counts C;
  if (!IsTemplateText(CodePageText)) {
    std::fputs(("vesk: error: not a template: " + NoTemplateReason(Text, Path) + "\n").c_str(), stderr);
    C.Errors = 1;
    return C;
  }
  std::string Err;
  for (const Finding& F : CheckTemplate(CodePageText)) {
    ++(F.Diagnostic.Kind == Severity::Error ? C.Errors : C.Warnings);
    Err += FormatDiagnostic(Path, Text, F.Diagnostic, F.Note, Style);
  }
  std::fputs(Err.c_str(), stderr);
  return C;
}

std::string Count(int N, const char* What) {
  return std::to_string(N) + " " + What + (N == 1 ? "" : "s");
}

}  // namespace

int CheckCommand(const CheckOptions& O) {
  desk::SetLocale(O.Locale);
  DiagnosticStyle Style;
  Style.Color = UseColor(O.Color);
  Counts Total;
  bool Unreadable = false;
  for (const std::string& Path : O.Templates) {
    try {
      const Counts C = CheckOne(Path, Style);
      Total.Errors += C.Errors;
      Total.Warnings += C.Warnings;
    } catch (const UsageError& E) {
      std::fprintf(stderr, "vesk: %s\n", E.Text.c_str());
      Unreadable = true;
    }
  }
  if (Total.Errors + Total.Warnings > 0) {
    std::string Summary = Total.Errors > 0 ? Count(Total.Errors, "error") : std::string();
    if (Total.Errors > 0 && Total.Warnings > 0) Summary += " and ";
    if (Total.Warnings > 0) Summary += Count(Total.Warnings, "warning");
    std::fprintf(stderr, "vesk: %s\n", Summary.c_str());
  }
  std::fflush(stderr);
  if (Unreadable) return 2;
  return Total.Errors > 0 || (O.WarningsAreErrors && Total.Warnings > 0) ? 1 : 0;
}

}  // namespace vesk

// The plug-in's state: one of it exists while the library is loaded. BkApi is made at library
// start-up; the interpreter and the line lists live from BKC_OnStart to BKC_OnExit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "becky_api.h"
#include "platform/abi.h"
#include "platform/platform.h"
#include "ppa_sub.h"

using TLineList = std::vector<std::string>;

struct TPluginState {
  std::unique_ptr<TBeckyAPI> BkApi;
  std::unique_ptr<TPPASub> PPA1;
  std::unique_ptr<TLineList> SourceLines;
  std::unique_ptr<TLineList> OriginalLines;
  std::unique_ptr<TLineList> OutputLines;
  std::string SignatureName;  // chosen by SetSignature; "" for none
  std::int32_t CursorLine = 0;  // chosen by SetCursor; 0 for none
  bool ErrorShown = false;      // a template routine's message has been shown in this run
  std::string RoutineError;     // that message, for the status bar
  std::string CompModeName;     // the mode of the most recently opened compose window
  platform::WindowHandle SignatureLabel = 0;
  platform::WindowHandle SignatureCombo = 0;
  bool RunInProgress = false;   // guards against a second run starting inside the first
  // BKC_OnExit came while a run was under way: the run's end releases the interpreter and lists.
  bool ExitPending = false;
  // The text of the error that ended the last run, "" when it completed. The dialog never shows
  // it; the plug-in's tests and fuzzers read it.
  std::string LastRunError;
};

// The one plug-in state.
TPluginState& State();

// Library start-up and exit. Start-up binds the host API and gives false when the library must
// refuse to load. Lookup replaces the lookup in the program module (for tests); empty means the
// real one.
bool LibraryStartup(const TBeckyAPI::Resolver& Lookup = {});
void LibraryExit();

// The template runner: the host's command callback for "Run VESK Script", also called when a
// compose window opens.
void PLATFORM_STDCALL RunTemplate(platform::WindowHandle Window, std::intptr_t Param);

// Destroys the interpreter and the three line lists (BKC_OnExit, or the end of the run it interrupted).
void ReleaseRunObjects();

// True when the first of Lines holds the marker BEGIN_VESK (in any case) and a second line follows:
// the text is a template.
bool IsTemplate(const TLineList& Lines);

// Everything a template finds declared when it runs: the template routines, Ver, Beta, CompMode and
// the reference and clock values, the values empty. For reading a template without running it.
void DeclareTemplateNames(TPPASub& Ppa);

// The referenced message's mail identifier from an "X-Becky-Ref" value, or "nil".
std::string MailIdFromRef(std::string_view Ref);
// An HTML body as plain text, in time linear in its length.
std::string HtmlToText(std::string_view Text);

// The split and join rules of line lists: lines end at CR LF, a lone CR or a lone LF; the text
// ends at its first NUL; joining puts CR LF after every line.
TLineList SplitLines(std::string_view Text);
std::string JoinLines(const TLineList& Lines);
// What a line of a list holds of the run's memory budget: its bytes and the list's share of it, so
// that a million empty lines count too.
inline std::size_t LineMemory(const std::string& Line) { return Line.size() + sizeof(std::string); }
std::size_t LinesMemory(const TLineList& Lines);

// The same rules for the lists a run keeps, whose texts may be anything up to what the run's memory
// takes. A list of short lines is many times the size of its text, so what it would hold is counted
// first, no further than the budget reaches: SplitLines charges the list (LinesMemory) to Budget
// before it builds it, and JoinedLines makes JoinLines(SplitLines(Text)) without the list between,
// charging nothing (the entry it makes is charged where it is kept). Either raises the
// out-of-memory error, having built nothing, when what it makes would not fit what is left.
TLineList SplitLines(std::string_view Text, TPoorPascal& Budget);
std::string JoinedLines(std::string_view Text, TPoorPascal& Budget);
// Raises the out-of-memory error, charging nothing, unless Bytes more fit what is left of Budget.
void RequireMemory(TPoorPascal& Budget, std::uint64_t Bytes);
// IsTemplate of Text's lines, looking no further than its second line.
bool IsTemplateText(std::string_view Text);

// The text a block from the host holds: up to its first NUL, and never past Size bytes.
std::string BlockText(const char* Block, std::size_t Size);

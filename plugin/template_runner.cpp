// The template runner: finds the template program in a compose window, runs it, and writes what it
// printed back into the window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs.h"
#include "platform/int_text.h"
#include "plugin_state.h"

// ---- Line lists ----

namespace {

// Walks Text under the split rule, handing each line to Take until it returns false.
template <typename TakeLine>
void ForEachLine(std::string_view Text, TakeLine Take) {
  Text = Text.substr(0, Text.find('\0'));
  // The next CR and the next LF at or after Start, each found by memchr and kept until passed.
  std::size_t Start = 0, Cr = Text.find('\r'), Lf = Text.find('\n');
  while (Start < Text.size()) {
    const std::size_t End = std::min(Cr, Lf);
    if (End == std::string_view::npos) {
      Take(Text.substr(Start));
      return;
    }
    if (!Take(Text.substr(Start, End - Start))) return;
    Start = End + 1;
    if (End == Cr && Start < Text.size() && Text[Start] == '\n') ++Start;
    if (Cr < Start) Cr = Text.find('\r', Start);
    if (Lf < Start) Lf = Text.find('\n', Start);
  }
}

// The bytes of Text's lines and their number, counted no further than needed to tell that Cost of
// them exceeds Limit.
struct TLineCount {
  std::size_t Lines = 0;
  std::uint64_t Bytes = 0;
};
template <typename CostFn>
TLineCount CountLinesWithin(std::string_view Text, std::uint64_t Limit, CostFn Cost) {
  TLineCount N;
  ForEachLine(Text, [&](std::string_view Line) {
    ++N.Lines;
    N.Bytes += Line.size();
    return Cost(N) <= Limit;
  });
  return N;
}

std::size_t Clamped(std::uint64_t Bytes) { return static_cast<std::size_t>(std::min<std::uint64_t>(Bytes, SIZE_MAX)); }

}  // namespace

void RequireMemory(TPoorPascal& Budget, std::uint64_t Bytes) {
  if (Bytes > Budget.MemoryLeft()) Budget.ChargeMemory(Clamped(Bytes));
}

TLineList SplitLines(std::string_view Text) {
  TLineList Lines;
  ForEachLine(Text, [&](std::string_view Line) {
    Lines.emplace_back(Line);
    return true;
  });
  return Lines;
}

TLineList SplitLines(std::string_view Text, TPoorPascal& Budget) {
  // A list of short lines is many times the size of its text (a text of 30 MB of line feeds
  // would make a list of about 1 GB), so what it will hold is counted before it is built.
  const auto Cost = [](const TLineCount& N) { return N.Bytes + std::uint64_t{N.Lines} * sizeof(std::string); };
  const TLineCount N = CountLinesWithin(Text, Budget.MemoryLeft(), Cost);
  Budget.ChargeMemory(Clamped(Cost(N)));
  TLineList Lines;
  Lines.reserve(N.Lines);
  ForEachLine(Text, [&](std::string_view Line) {
    Lines.emplace_back(Line);
    return true;
  });
  return Lines;
}

std::size_t LinesMemory(const TLineList& Lines) {
  std::size_t Bytes = 0;
  for (const std::string& Line : Lines) Bytes += LineMemory(Line);
  return Bytes;
}

std::string JoinLines(const TLineList& Lines) {
  std::size_t Size = 0;
  for (const std::string& Line : Lines) Size += Line.size() + 2;
  std::string Text;
  Text.reserve(Size);
  for (const std::string& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

// A walk of its own over the bytes rather than ForEachLine: a file of millions of empty lines is
// read in one call, and this keeps that call short in every build.
std::string JoinedLines(std::string_view Text, TPoorPascal& Budget) {
  Text = Text.substr(0, Text.find('\0'));
  const char* const Begin = Text.data();
  const char* const End = Begin + Text.size();
  // Every line end becomes CR LF: a lone CR or LF grows by a byte, and a last line without an end
  // gets one.
  std::uint64_t Size = Text.size();
  for (const char* P = Begin; P < End; ++P) {
    if (*P == '\r' && P + 1 < End && P[1] == '\n') {
      ++P;
    } else if (*P == '\r' || *P == '\n') {
      ++Size;
    }
  }
  if (Begin < End && End[-1] != '\r' && End[-1] != '\n') Size += 2;
  RequireMemory(Budget, Size + sizeof(std::string));
  std::string Joined(static_cast<std::size_t>(Size), '\0');
  char* Out = Joined.data();
  for (const char* P = Begin; P < End; ++P) {
    if (*P != '\r' && *P != '\n') {
      *Out++ = *P;
      continue;
    }
    if (*P == '\r' && P + 1 < End && P[1] == '\n') ++P;
    *Out++ = '\r';
    *Out++ = '\n';
  }
  if (Out < Joined.data() + Joined.size()) {
    *Out++ = '\r';
    *Out++ = '\n';
  }
  return Joined;
}

bool IsTemplateText(std::string_view Text) {
  TLineList First;
  ForEachLine(Text, [&](std::string_view Line) {
    First.emplace_back(Line);
    return First.size() < 2;
  });
  return IsTemplate(First);
}

std::string BlockText(const char* Block, std::size_t Size) {
  if (Block == nullptr) return {};
  const void* Nul = std::memchr(Block, '\0', Size);
  return std::string(Block, Nul ? static_cast<const char*>(Nul) - Block : Size);
}

// ---- Mail identifiers ----


// "folder>255" -> "folder?00000000000000FF". Without a ">", the whole value but its last character
// is taken as the number, which is how a bare number or an unusable value turns into "nil".
std::string MailIdFromRef(std::string_view Ref) {
  const std::size_t Gt = Ref.find('>');
  const std::size_t P = Gt == std::string_view::npos ? 0 : Gt + 1;
  const std::size_t MaxNumber = Ref.empty() ? 0 : Ref.size() - 1;
  const std::string_view NumberText = Ref.substr(P, MaxNumber);
  const std::string_view FolderText = P > 1 ? Ref.substr(0, P - 1) : std::string_view();
  const std::optional<std::int32_t> N = platform::StrToInt32(NumberText);
  if (!N) return "nil";
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llX",
                static_cast<unsigned long long>(static_cast<std::uint32_t>(*N)));
  std::string Id(FolderText);
  Id += '?';
  Id += Hex;
  return Id;
}

// ---- The run ----

namespace {
constexpr std::string_view kMarker = "BEGIN_VESK";
}  // namespace

bool IsTemplate(const TLineList& Lines) {
  return Lines.size() >= 2 && platform::AnsiPos(kMarker, platform::AnsiUpperCase(Lines[0])) != 0;
}

namespace {

constexpr std::string_view kStatusText = "Executing VESK...";
constexpr int kMimeBlockSize = 64;
constexpr int kRefBlockSize = 1024;
constexpr int kHeaderBlockSize = 256;

// The fourteen names a run defines, in the order they are removed after it.
constexpr const char* kRunValueNames[] = {
    "refFrom", "refDate", "refTo", "refSub", "refLines", "CompMode", "Now",
    "Today",   "Hour",    "Minute", "Date",  "Month",    "Year",     "DoW",
};
constexpr const char* kRefValueNames[] = {"refFrom", "refDate", "refTo", "refSub", "refLines"};

struct THeaderValue {
  const char* Header;
  const char* Name;
};
constexpr THeaderValue kRefHeaders[] = {
    {"From", "refFrom"}, {"Date", "refDate"}, {"To", "refTo"}, {"Subject", "refSub"}};

// The compose window's whole text, copied.
std::string ReadComposeText(const TBeckyAPI& Api, platform::WindowHandle Window) {
  TBeckyBlock Mime(Api, kMimeBlockSize);
  return HostText(Api.BKA_CompGetText(Window, Mime.Data(), Mime.Size()));
}

// Marks a run under way for its lifetime, so that a compose window opened from inside one of its
// dialogs cannot start a second run over the same interpreter and lists.
class TRunFlag {
 public:
  explicit TRunFlag(TPluginState& St) : St_(St) { St_.RunInProgress = true; }
  ~TRunFlag() { St_.RunInProgress = false; }
  TRunFlag(const TRunFlag&) = delete;
  TRunFlag& operator=(const TRunFlag&) = delete;

 private:
  TPluginState& St_;
};

// What a run changes outside the compose window, put back however the run ends: the current
// directory and the run values. Whatever cut a run off, the next one finds none of its names taken.
class TRunScope {
 public:
  explicit TRunScope(TPPASub& Ppa) : Ppa_(Ppa), SavedDirectory_(platform::GetCurrentDirectory()) {}
  ~TRunScope() {
    try {
      platform::SetCurrentDirectory(SavedDirectory_);
    } catch (...) {
      // Ignored like any other failure to change the directory.
    }
    for (const char* Name : kRunValueNames) {
      try {
        Ppa_.RemoveValue(Name);
      } catch (...) {
        // Removing an entry frees memory; there is nothing to recover from.
      }
    }
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TPPASub& Ppa_;
  std::string SavedDirectory_;
};

// Makes the referenced message the host's current one for the reading of its headers and text,
// and the earlier one current again afterwards, also when the reading fails.
class TCurrentMailScope {
 public:
  TCurrentMailScope(const TBeckyAPI& Api, const std::string& MailId, std::string Saved)
      : Api_(Api), Saved_(std::move(Saved)) {
    Api_.BKA_SetCurrentMail(MailId.c_str());
  }
  ~TCurrentMailScope() { Api_.BKA_SetCurrentMail(Saved_.c_str()); }
  TCurrentMailScope(const TCurrentMailScope&) = delete;
  TCurrentMailScope& operator=(const TCurrentMailScope&) = delete;

 private:
  const TBeckyAPI& Api_;
  std::string Saved_;
};

std::string TwoDigits(int Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02d", Value);
  return Text;
}

std::string FourDigits(int Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d", Value);
  return Text;
}

// Defines refFrom .. refLines and fills OriginalLines from the referenced message.
void DefineReference(TPluginState& St, platform::WindowHandle Window) {
  const TBeckyAPI& Api = *St.BkApi;
  TPPASub& Ppa = *St.PPA1;
  const std::string SavedMail = HostText(Api.BKA_GetCurrentMail());
  std::string Ref;
  {
    TBeckyBlock Block(Api, kRefBlockSize);
    Api.BKA_CompGetSpecifiedHeader(Window, "X-Becky-Ref", Block.Data(), Block.Size());
    Ref = Block.Text();
  }
  const std::string MailId = MailIdFromRef(Ref);
  if (MailId == "nil") {
    for (const char* Name : kRefValueNames) Ppa.AddStrConst(Name, "", 1);
    return;
  }
  for (const char* Name : kRefValueNames) Ppa.RemoveValue(Name);
  Ppa.RemoveValue("CompMode");
  TCurrentMailScope Current(Api, MailId, SavedMail);
  {
    TBeckyBlock Block(Api, kHeaderBlockSize);
    for (const THeaderValue& H : kRefHeaders) {
      std::memset(Block.Data(), 0, static_cast<std::size_t>(Block.Size()));
      Api.BKA_GetSpecifiedHeader(H.Header, Block.Data(), Block.Size());
      Ppa.AddStrConst(H.Name, Block.Text(), 1);
    }
  }
  TBeckyBlock Mime(Api, kMimeBlockSize);
  const char* Body = Api.BKA_GetText(Mime.Data(), Mime.Size());
  const std::string_view BodyText = Body ? std::string_view(Body) : std::string_view();
  // The referenced text counts against the run's memory; a body that cannot fit is refused before
  // it is copied.
  RequireMemory(Ppa, BodyText.size());
  *St.OriginalLines = Mime.Text() == "text/html" ? SplitLines(HtmlToText(BodyText), Ppa) : SplitLines(BodyText, Ppa);
  Ppa.AddStrConst("refLines", std::to_string(St.OriginalLines->size()), 1);
}

// CompMode and the clock's values, all from one reading of the clock so that they agree.
void DefineRunValues(TPluginState& St) {
  TPPASub& Ppa = *St.PPA1;
  Ppa.AddStrConst("CompMode", St.CompModeName, 0);
  const platform::DateTime T = platform::LocalNow();
  Ppa.AddStrConst("Now", platform::FormatLongTime(T), 1);
  Ppa.AddStrConst("Today", platform::FormatShortDate(T), 1);
  Ppa.AddStrConst("Hour", TwoDigits(T.Hour), 1);
  Ppa.AddStrConst("Minute", TwoDigits(T.Minute), 1);
  Ppa.AddStrConst("Date", TwoDigits(T.Day), 1);
  Ppa.AddStrConst("Month", TwoDigits(T.Month), 1);
  Ppa.AddStrConst("Year", FourDigits(T.Year), 1);
  Ppa.AddStrConst("DoW", platform::AbbrevDayName(T.DayOfWeek), 1);
}

void SelectSignature(TPluginState& St, platform::WindowHandle Window) {
  // A handle from an earlier window's search would point the selection at the wrong box.
  St.SignatureLabel = 0;
  St.SignatureCombo = 0;
  platform::EnumChildWindows(Window, [](platform::WindowHandle H) { return FindSignatureControls(H, 0); });
  if (St.SignatureCombo == 0) return;
  platform::SendMessage(St.SignatureCombo, platform::CB_SELECTSTRING, static_cast<std::uintptr_t>(-1),
                        reinterpret_cast<std::intptr_t>(St.SignatureName.c_str()));
  const auto Id = static_cast<std::uint32_t>(platform::GetDlgCtrlID(St.SignatureCombo)) & 0xFFFFu;
  platform::SendMessage(Window, platform::WM_COMMAND, Id | (platform::CBN_SELENDOK << 16),
                        static_cast<std::intptr_t>(St.SignatureCombo));
}

// The lines of Text under the split rule, counting no further than Limit.
std::size_t CountLines(std::string_view Text, std::size_t Limit) {
  Text = Text.substr(0, Text.find('\0'));
  std::size_t Lines = 0, Start = 0;
  while (Start < Text.size() && Lines < Limit) {
    ++Lines;
    const std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) break;
    Start = End + 1;
    if (Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
  }
  return Lines;
}

// Text is what the run wrote into the window. The caret cannot go below its last line, so more
// "CsrDown" than it has lines would move nothing and only keep the host busy: SetCursor(2147483647)
// would take minutes.
void PlaceCaret(const TPluginState& St, platform::WindowHandle Window, std::string_view Text) {
  if (St.CursorLine <= 1) return;
  const std::size_t Downs = CountLines(Text, static_cast<std::size_t>(St.CursorLine) - 1);
  for (std::size_t I = 0; I < Downs; ++I) St.BkApi->BKA_Command(Window, "CsrDown");
  St.BkApi->BKA_Command(Window, "Refresh");
}

// The text of the error that is being handled, for LastRunError.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const TPPAError& E) {
    return E.Message();
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Where and why the program failed: the interpreter's message and place, or the message a template
// routine showed, placed at its call.
struct TFailure {
  std::string Message;
  int Line = 0;
  int Column = 0;
};

TFailure CurrentFailure(const TPluginState& St) {
  TFailure F;
  try {
    throw;
  } catch (const TPPAError& E) {
    F.Message = E.Message();
    F.Line = E.Line();
    F.Column = E.Column();
  } catch (...) {
    F.Message = CurrentErrorText();
  }
  if (St.ErrorShown && !St.RoutineError.empty()) F.Message = St.RoutineError;
  return F;
}

// One short status line: "VESK: line 9, column 15: MESSAGE", or "VESK: MESSAGE" without a place. A
// routine's message has its line breaks replaced by ": "; a message made long by the token it
// names is cut, on a character boundary.
std::string FailureStatus(const TFailure& F) {
  constexpr std::size_t kMaxMessage = 160;
  std::string Message;
  for (std::size_t I = 0; I < F.Message.size(); ++I) {
    const char C = F.Message[I];
    if (C != '\r' && C != '\n') {
      Message += C;
      continue;
    }
    while (I + 1 < F.Message.size() && (F.Message[I + 1] == '\r' || F.Message[I + 1] == '\n')) ++I;
    Message += ": ";
  }
  if (Message.size() > kMaxMessage) {
    std::size_t Cut = 0;
    while (Cut < kMaxMessage) Cut += platform::IsLeadByte(static_cast<unsigned char>(Message[Cut])) ? 2 : 1;
    Message.resize(std::min(Cut, Message.size()));
    Message += "...";
  }
  std::string Status = "VESK: ";
  if (F.Line > 0) {
    Status += "line " + std::to_string(F.Line) + ", column " + std::to_string(F.Column) + ": ";
  }
  return Status + Message;
}

// The caret moved down to Line as SetCursor moves it: from the first line, one "CsrDown" a line.
void MoveCaret(const TBeckyAPI& Api, platform::WindowHandle Window, std::int32_t Line) {
  if (Line <= 1) return;
  for (std::int32_t I = 1; I < Line; ++I) Api.BKA_Command(Window, "CsrDown");
  Api.BKA_Command(Window, "Refresh");
}

// After a failed run the window gets the template back (a program typed into it would otherwise be
// lost), with the caret on the faulty line and the cause in the status bar.
void ShowFailure(const TPluginState& St, platform::WindowHandle Window, const std::string& Template,
                 const TFailure& F) noexcept {
  try {
    const TBeckyAPI& Api = *St.BkApi;
    Api.BKA_CompSetText(Window, 0, Template.c_str());
    MoveCaret(Api, Window, F.Line);
    const std::string Status = FailureStatus(F);
    Api.BKA_SetMessageText(Window, Status.c_str());
    Api.BKA_SetMessageText(0, Status.c_str());
  } catch (...) {
    // The dialog has told the user already; the window keeps what it has.
  }
}

void NoteFailure(TPluginState& St) noexcept;

// Called while a failure of the run is handled: one dialog (unless a template routine showed its
// own), then the template back in the window, the caret and the status text.
void ReportFailure(TPluginState& St, platform::WindowHandle Window, const std::string& Template) noexcept {
  NoteFailure(St);
  TFailure F;
  try {
    F = CurrentFailure(St);
  } catch (...) {
    F = TFailure{};
  }
  if (!St.ErrorShown) ShowDialog(TDialogKind::Error, kRunFailedMessage);
  ShowFailure(St, Window, Template, F);
}

void NoteFailure(TPluginState& St) noexcept {
  try {
    St.LastRunError = CurrentErrorText();
  } catch (...) {
    St.LastRunError.clear();
  }
  if (St.LastRunError.empty()) St.LastRunError.assign(1, '?');
}

// Runs the program and writes its output; any error ends here with one message.
void ExecuteGuarded(TPluginState& St, platform::WindowHandle Window, const std::string& Template) {
  try {
    St.SignatureName.clear();
    St.CursorLine = 0;
    St.PPA1->Execute();
    const std::string Text = JoinLines(*St.OutputLines);
    // Nothing reads the line lists again before the next run refills them: their memory is
    // freed now, for the host's copies of the new text.
    St.PPA1->Source = TPPALines();
    *St.OriginalLines = TLineList();
    *St.OutputLines = TLineList();
    St.BkApi->BKA_CompSetText(Window, 0, Text.c_str());
    if (!St.SignatureName.empty()) SelectSignature(St, Window);
    PlaceCaret(St, Window, Text);
  } catch (...) {
    ReportFailure(St, Window, Template);
  }
}

void Run(platform::WindowHandle Window) {
  TPluginState& St = State();
  if (!St.BkApi || !St.BkApi->Bound() || !St.PPA1 || !St.SourceLines || !St.OriginalLines ||
      !St.OutputLines) {
    return;  // not started, or started without the host API
  }
  const TBeckyAPI& Api = *St.BkApi;
  if (St.RunInProgress) {
    // Only a template is worth a word; any other window opening meanwhile is none of ours.
    if (IsTemplateText(ReadComposeText(Api, Window))) {
      ShowDialog(TDialogKind::Warning, kAlreadyRunningMessage);
    }
    return;
  }
  TRunFlag Running(St);
  St.ErrorShown = false;
  St.RoutineError.clear();
  St.LastRunError.clear();
  St.SourceLines->clear();
  const std::string ComposeText = ReadComposeText(Api, Window);
  // Every compose window that opens comes here, most of them no template: the text is looked at
  // as lines only once it is one.
  if (!IsTemplateText(ComposeText)) return;

  Api.BKA_CompSetText(Window, 0, "");
  St.OriginalLines->clear();
  St.OutputLines->clear();
  // The lists of the last run are gone, and so is what they held of the budget.
  St.PPA1->ReleaseMemory(St.PPA1->OwnerMemory());
  std::optional<TRunScope> Scope;
  try {
    // The program's lines are held for the whole run, by the interpreter once it has them.
    *St.SourceLines = SplitLines(ComposeText, *St.PPA1);
    Scope.emplace(*St.PPA1);
    platform::SetCurrentDirectory(HostText(Api.BKA_GetDataFolder()));
    Api.BKA_SetMessageText(Window, kStatusText.data());
    Api.BKA_SetMessageText(0, kStatusText.data());
    DefineReference(St, Window);
    DefineRunValues(St);
    St.PPA1->Source = std::move(*St.SourceLines);
  } catch (...) {
    // The program never ran (a referenced message too large for a run, say): the window gets its
    // template back, as after any failure.
    ReportFailure(St, Window, ComposeText);
    return;
  }
  ExecuteGuarded(St, Window, ComposeText);
}

}  // namespace

void DeclareTemplateNames(TPPASub& Ppa) {
  for (const char* Line : TPPASub::kPrototypes) Ppa.DeclarePrototype.emplace_back(Line);
  Ppa.AddStrConst("Ver", "", 1);
  Ppa.AddStrConst("Beta", "", 1);
  // CompMode is the one a template may assign to, as a run defines it.
  for (const char* Name : kRunValueNames) Ppa.AddStrConst(Name, "", std::string_view(Name) == "CompMode" ? 0 : 1);
}

void ReleaseRunObjects() {
  TPluginState& St = State();
  St.ExitPending = false;
  St.PPA1.reset();
  St.SourceLines.reset();
  St.OriginalLines.reset();
  St.OutputLines.reset();
}

void PLATFORM_STDCALL RunTemplate(platform::WindowHandle Window, std::intptr_t /*Param*/) {
  TPluginState& St = State();
  try {
    Run(Window);
  } catch (...) {
    // A failure while the run was being prepared: the scopes have put back the directory and the
    // run values by now.
    NoteFailure(St);
    if (!St.ErrorShown) ShowDialog(TDialogKind::Error, kRunFailedMessage);
  }
  if (St.ExitPending && !St.RunInProgress) ReleaseRunObjects();
}

// The headless host's world in the simulated desktop, and the calls into the plug-in.
#include "host/headless_host.h"

#include <cstring>
#include <stdexcept>

#include "plugin/entry_points.h"
#include "plugin/plugin_state.h"


namespace host {

namespace desk = platform::desktop;

namespace {

// The one live host: the constructor refuses to build a second while this is set, the destructor
// clears it, and Current hands it to the BKA_ functions.
HeadlessHost* gLive = nullptr;

// Each text field of TBeckyPlugInInfo is read up to this many bytes, so a field the plug-in fills
// without a terminating NUL still ends at its field's end.
constexpr int kInfoField = 80;

}  // namespace

// Only the first header of a name counts; a later duplicate is never returned. AnsiCompareText
// giving 0 means the names match ignoring letter case.
std::string ComposeWindow::Header(std::string_view Name) const {
  for (const auto& [N, V] : Headers) {
    if (platform::AnsiCompareText(N, Name) == 0) return V;
  }
  return {};
}

// CaretMoved is set even when the caret cannot move. Example: Text "a\r\nb" from 0 finds the break
// at 1, puts the line start at 3 and CaretLine at 2; a second call finds no break after 3 and
// stays.
void ComposeWindow::CaretDown() {
  CaretMoved = true;
  // After a final line break the line start equals Text.size(): that empty last line is as far
  // down as the caret goes.
  if (CaretLineStart >= Text.size()) return;
  const std::size_t End = Text.find_first_of("\r\n", CaretLineStart);
  if (End == std::string::npos) return;  // on the last line already
  // CR LF is stepped over as one break; a lone CR or LF as one character.
  CaretLineStart = End + (Text.compare(End, 2, "\r\n") == 0 ? 2 : 1);
  ++CaretLine;
}

void ComposeWindow::ReplaceText(std::string_view NewText) {
  Text = NewText;
  CaretLine = 1;
  CaretMoved = false;
  CaretLineStart = 0;
}

// A negative index (nothing selected) or one past the entries gives nullopt.
std::optional<std::string> ComposeWindow::SelectedSignature() const {
  int Index = desk::ComboSelection(SignatureCombo);
  std::vector<std::string> Entries = desk::ComboEntries(SignatureCombo);
  if (Index < 0 || static_cast<std::size_t>(Index) >= Entries.size()) return std::nullopt;
  return Entries[static_cast<std::size_t>(Index)];
}

// The check comes before desk::Reset, so a refused second host leaves the live host's world
// untouched.
HeadlessHost::HeadlessHost(HostOptions Options) : Options_(std::move(Options)) {
  if (gLive) throw std::logic_error("a headless host is alive already");
  desk::Reset();
  // An empty DataFolder is fixed to the current directory as it is now; a later chdir does not
  // change it.
  DataFolder_ = Options_.DataFolder.empty() ? platform::GetCurrentDirectory() : Options_.DataFolder;
  MainWindow_ = desk::CreateWindow({"TBeckyMainWindow", "Becky!", {0, 0, 1024, 768}, 0, 0, {}});
  // The compose window's menu bar; the plug-in adds its command to the fourth drop-down menu.
  ComposeMenu_ = desk::CreateMenu();
  for (const char* Caption : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
    desk::AppendSubMenu(ComposeMenu_, Caption, desk::CreateMenu());
  }
  desk::SetFileVersion("B2.exe", Options_.FileVersion);
  desk::SetDialogHandler([this](const desk::DialogRequest& R) { return Answer(R); });
  // Set last, once the world is built, so Current never hands out a half-built host.
  gLive = this;
}

HeadlessHost::~HeadlessHost() {
  gLive = nullptr;
  desk::Reset();
}

HeadlessHost* HeadlessHost::Current() { return gLive; }

// A message stored under the same identifier is replaced.
void HeadlessHost::AddMessage(const std::string& Id, Message M) { Messages_[Id] = std::move(M); }

const Message* HeadlessHost::FindMessage(std::string_view Id) const {
  auto It = Messages_.find(Id);
  return It == Messages_.end() ? nullptr : &It->second;
}

// The windows are kept behind unique_ptr in a deque, so the returned reference stays valid as more
// windows are created.
ComposeWindow& HeadlessHost::CreateCompose(std::string Text, HeaderList Headers) {
  auto W = std::make_unique<ComposeWindow>();
  W->Text = std::move(Text);
  W->Headers = std::move(Headers);
  W->Window = desk::CreateWindow({kComposeClassName, "Compose", {100, 100, 900, 700}, 0, 0,
                                  [this](platform::WindowHandle H, std::uint32_t M, std::uintptr_t WP,
                                         std::intptr_t LP) { return ComposeHandler(H, M, WP, LP); }});
  // A sender box above the signature line, so that only the label's own line picks the box.
  desk::CreateWindow({"Static", "&From", {110, 130, 180, 150}, W->Window, 0, {}});
  desk::CreateComboBox(W->Window, 1030, {190, 130, 400, 300}, {"Main account"});
  W->SignatureLabel = desk::CreateWindow({"Static", "Si&gnature", {110, 160, 180, 180}, W->Window, 0, {}});
  W->SignatureCombo = desk::CreateComboBox(W->Window, kSignatureComboId, {190, 160, 400, 330}, Options_.Signatures);
  desk::CreateWindow({"TBeckyEditor", "", {100, 200, 900, 700}, W->Window, 0, {}});
  // A newly opened compose window is in front, and the template routines act on the front window.
  desk::SetForegroundWindow(W->Window);
  desk::SetActiveWindow(W->Window);
  Composes_.push_back(std::move(W));
  return *Composes_.back();
}

ComposeWindow* HeadlessHost::FindCompose(platform::WindowHandle Window) {
  for (auto& W : Composes_) {
    if (W->Window == Window) return W.get();
  }
  return nullptr;
}

// Every message is recorded and answered with 0.
std::intptr_t HeadlessHost::ComposeHandler(platform::WindowHandle Window, std::uint32_t Msg,
                                           std::uintptr_t WParam, std::intptr_t LParam) {
  Record_.Messages.push_back({Window, Msg, WParam, LParam});
  return 0;
}

// Identifiers follow registration order: 40000, 40001, and so on.
int HeadlessHost::RegisterCommand(std::string Caption, int MenuType, TBeckyCommandCallback Callback) {
  // Identifiers start above the client's own menu commands.
  int Id = 40000 + static_cast<int>(Commands_.size());
  Commands_.push_back({Id, std::move(Caption), MenuType, Callback});
  return Id;
}

// A command registered with a null callback is never called and counts as absent.
bool HeadlessHost::PickCommand(int Id, platform::WindowHandle Window) {
  for (const RegisteredCommand& C : Commands_) {
    if (C.Id == Id && C.Callback) {
      C.Callback(Window, 0);
      return true;
    }
  }
  return false;
}

// The answerer, when set, decides every dialog; else a message box gets its default button, an
// input box the oldest queued text with OK, or Cancel when none is queued.
desk::DialogAnswer HeadlessHost::Answer(const desk::DialogRequest& Request) {
  desk::DialogAnswer A;
  if (Answerer_) {
    A = Answerer_(Request);
  } else if (Request.Type == desk::DialogRequest::Kind::MessageBox) {
    A.Button = desk::DefaultButton(Request.Flags);
  } else if (!Answers_.empty()) {
    A.Button = platform::IDOK;
    A.Input = std::move(Answers_.front());
    Answers_.pop_front();
  } else {
    A.Button = platform::IDCANCEL;
  }
  Record_.Dialogs.push_back({Request, A});
  // The observer sees the entry already in the record.
  if (DialogObserver_) DialogObserver_(Record_.Dialogs.back());
  return A;
}

// Each function name owns one buffer; the next call with that name overwrites it, invalidating the
// pointer given before, while other names' buffers stay.
const char* HeadlessHost::Keep(std::string_view Function, std::string Text) {
  auto It = Kept_.find(Function);
  if (It == Kept_.end()) It = Kept_.emplace(std::string(Function), std::string()).first;
  It->second = std::move(Text);
  return It->second.c_str();
}

// An exception from LibraryStartup counts as a refusal to load.
bool HeadlessHost::LoadPlugin(const TBeckyAPI::Resolver& Lookup) {
  try {
    return LibraryStartup(Lookup);
  } catch (...) {
    return false;
  }
}

void HeadlessHost::UnloadPlugin() { LibraryExit(); }
int HeadlessHost::Start() { return BKC_OnStart(); }
int HeadlessHost::MenuInit(platform::WindowHandle Window, platform::MenuHandle Menu, int MenuType) {
  return BKC_OnMenuInit(Window, Menu, MenuType);
}
int HeadlessHost::OpenCompose(platform::WindowHandle Window, int Mode) { return BKC_OnOpenCompose(Window, Mode); }
int HeadlessHost::Exit() { return BKC_OnExit(); }
int HeadlessHost::PlugInSetup(platform::WindowHandle Window) { return BKC_OnPlugInSetup(Window); }

std::vector<std::string> HeadlessHost::PlugInInfo() {
  TBeckyPlugInInfo Info;
  // Zeroing first makes every field the plug-in leaves unset read as an empty string.
  std::memset(&Info, 0, sizeof Info);
  BKC_OnPlugInInfo(&Info);
  std::vector<std::string> Fields;
  for (const char* Field : {Info.Name, Info.Vendor, Info.Version, Info.Description}) {
    Fields.emplace_back(Field, strnlen(Field, kInfoField));
  }
  return Fields;
}

}  // namespace host

// The headless host library: the exported host functions, the message store and the world it
// builds in the simulated desktop.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/headless_host.h"

extern "C" {
// Declared with C linkage so these calls reach the host functions by their plain C names, the same
// names BkaResolver looks up for a plug-in.
const char* BKA_GetVersion();
const char* BKA_GetDataFolder();
void BKA_SetCurrentMail(const char* MailId);
void BKA_GetSpecifiedHeader(const char* Header, char* Block, int Size);
char* BKA_GetText(char* MimeType, int Size);
void BKA_CompGetSpecifiedHeader(platform::WindowHandle Window, const char* Header, char* Block, int Size);
void BKA_CompSetSpecifiedHeader(platform::WindowHandle Window, const char* Header, const char* Value);
char* BKA_CompGetText(platform::WindowHandle Window, char* MimeType, int Size);
void BKA_CompSetText(platform::WindowHandle Window, int Mode, const char* Text);
void BKA_Command(platform::WindowHandle Window, const char* Command);
}

namespace {

namespace desk = platform::desktop;

// Each test gets a fresh HeadlessHost. The version "9.9" and data folder "/data" given here are
// the values the tests below read back. The locale is set in the constructor body, so it runs
// after Host is built, and the Shift-JIS subject expectation depends on it being JaJP.
class HostTest : public ::testing::Test {
 protected:
  HostTest() : Host({.Version = "9.9", .DataFolder = "/data", .FileVersion = "1.2", .Signatures = {"Default"}}) {
    desk::SetLocale(desk::Locale::JaJP);
  }
  // On a parse failure the error text is reported as a non-fatal failure and an empty Message is
  // returned, so the test goes on instead of aborting.
  host::Message Parse(std::string_view Text) {
    std::string Error;
    std::optional<host::Message> M = host::ParseMessage(Text, Error);
    EXPECT_TRUE(M) << Error;
    return M.value_or(host::Message{});
  }
  host::HeadlessHost Host;
};

// The exports must match kBeckyApiNames one by one, in order and without a null address. A
// resolver built with a name lacks only that name: every other name still resolves to the same
// address as the full list, as index 39 (BKA_Alloc) shows.
TEST(BkaExports, FollowTheBindingOrderAndCanLackOneName) {
  auto Exports = host::BkaExports();
  ASSERT_EQ(Exports.size(), static_cast<std::size_t>(kBeckyApiCount));
  for (int I = 0; I < kBeckyApiCount; ++I) {
    EXPECT_STREQ(Exports[static_cast<std::size_t>(I)].Name, kBeckyApiNames[I]);
    EXPECT_NE(Exports[static_cast<std::size_t>(I)].Address, nullptr);
  }
  auto Lacking = host::BkaResolver("BKA_Connect");
  EXPECT_EQ(Lacking("BKA_Connect"), nullptr);
  EXPECT_EQ(Lacking("BKA_Alloc"), Exports[39].Address);
  EXPECT_EQ(host::BkaResolver()("BKA_Nothing"), nullptr);
}

// Lacking a single export is enough to refuse the load. UnloadPlugin runs after the refused load
// too, so the second load starts from nothing.
TEST_F(HostTest, PluginLoadsOnlyWithTheWholeApi) {
  EXPECT_FALSE(Host.LoadPlugin(host::BkaResolver("BKA_SerializeRcpts")));
  Host.UnloadPlugin();
  EXPECT_TRUE(Host.LoadPlugin(host::BkaResolver()));
  Host.UnloadPlugin();
}

// Every byte is first set to 'x', so Block[Size] still being 'x' proves nothing was written past
// Size. For example, size 6 holds "Alice" (5 bytes) plus the NUL, and size 1 holds only the NUL.
TEST_F(HostTest, SpecifiedHeaderFitsTheBlock) {
  Host.AddMessage("f?01", Parse("From: Alice <a@example.com>\nSubject: =?UTF-8?B?5pel5pys?=\n\nbody\n"));
  BKA_SetCurrentMail("f?01");
  struct Case {
    const char* Name;
    int Size;
    std::string Expected;
  } Cases[] = {
      {"from", 256, "Alice <a@example.com>"},   // names ignore letter case
      {"From", 6, "Alice"},                      // NUL included in the size
      {"From", 1, ""},
      {"Subject", 256, "\x93\xFA\x96\x7B"},      // decoded into code page 932
      {"Cc", 256, ""},
  };
  for (const Case& C : Cases) {
    char Block[300];
    std::memset(Block, 'x', sizeof Block);
    BKA_GetSpecifiedHeader(C.Name, Block, C.Size);
    EXPECT_EQ(std::string(Block), C.Expected) << C.Name << C.Size;
    EXPECT_EQ(Block[C.Size], 'x') << "wrote past the block";
  }
  // An unknown id still becomes the current mail; both changes are logged in call order.
  BKA_SetCurrentMail("f?02");  // no such message: every header is empty
  char Block[16] = "stale";
  BKA_GetSpecifiedHeader("From", Block, 16);
  EXPECT_STREQ(Block, "");
  EXPECT_EQ(Host.Log().CurrentMailChanges, (std::vector<std::string>{"f?01", "f?02"}));
}

// The body comes back with CR LF line ends. The MIME type is cut to the buffer the same way
// headers are: size 5 gives "text" plus NUL.
TEST_F(HostTest, GetTextGivesBodyAndMimeType) {
  Host.AddMessage("f?01", Parse("From: a@example.com\nContent-Type: text/html\n\n<p>hi</p>\n"));
  BKA_SetCurrentMail("f?01");
  char Mime[64];
  EXPECT_STREQ(BKA_GetText(Mime, 64), "<p>hi</p>\r\n");
  EXPECT_STREQ(Mime, "text/html");
  BKA_GetText(Mime, 5);
  EXPECT_STREQ(Mime, "text");
}

// Both pointers are taken before either is checked, so a call to one function must not overwrite
// the other's text.
TEST_F(HostTest, ReturnedTextsLastUntilTheSameFunctionIsCalledAgain) {
  const char* Version = BKA_GetVersion();
  const char* Folder = BKA_GetDataFolder();
  EXPECT_STREQ(Version, "9.9");
  EXPECT_STREQ(Folder, "/data");
}

// Caret trace: "new\r\n" has one break, so there are two lines; CsrDown reaches 2, Refresh leaves
// it, and a further CsrDown stays at 2. "a\nb\rc\r\nd" has three breaks of three kinds, giving
// four lines, so five CsrDowns stop at 4. Empty text is one line.
TEST_F(HostTest, ComposeWindowKeepsTextHeadersAndCaret) {
  host::ComposeWindow& W = Host.CreateCompose("old", {{"X-Becky-Ref", "f>1"}});
  char Mime[64];
  EXPECT_STREQ(BKA_CompGetText(W.Window, Mime, 64), "old");
  BKA_Command(W.Window, "CsrDown");
  BKA_CompSetText(W.Window, 0, "new\r\n");
  EXPECT_EQ(W.Text, "new\r\n");
  EXPECT_EQ(W.CaretLine, 1);  // replacing the text puts the caret back on the first line
  BKA_Command(W.Window, "CsrDown");
  BKA_Command(W.Window, "Refresh");
  EXPECT_EQ(W.CaretLine, 2);
  BKA_Command(W.Window, "CsrDown");  // as in an editor, not below the empty line after the last break
  EXPECT_EQ(W.CaretLine, 2);
  BKA_CompSetText(W.Window, 0, "a\nb\rc\r\nd");  // each break ends a line
  for (int I = 0; I < 5; ++I) BKA_Command(W.Window, "CsrDown");
  EXPECT_EQ(W.CaretLine, 4);
  BKA_CompSetText(W.Window, 0, "");
  BKA_Command(W.Window, "CsrDown");
  EXPECT_EQ(W.CaretLine, 1);

  // Header names match regardless of case. "to" replaces the value of the existing "To" in place,
  // keeping its position and spelling, while a new name is appended. The command count of 10 is
  // every BKA_Command above: 4 before the second text, 5 in the loop, and 1 after the empty text.
  BKA_CompSetSpecifiedHeader(W.Window, "To", "a");
  BKA_CompSetSpecifiedHeader(W.Window, "Subject", "s");
  BKA_CompSetSpecifiedHeader(W.Window, "to", "b");
  EXPECT_EQ(W.Headers, (host::HeaderList{{"X-Becky-Ref", "f>1"}, {"To", "b"}, {"Subject", "s"}}));
  char Block[8];
  BKA_CompGetSpecifiedHeader(W.Window, "x-becky-ref", Block, 8);
  EXPECT_STREQ(Block, "f>1");
  EXPECT_EQ(Host.Log().HeadersSet.size(), 3u);
  EXPECT_EQ(Host.Log().Commands.size(), 10u);
}

// The label and combo box share a top edge, and the compose window becomes the foreground window.
// No signature is selected yet even though the host was given one. A WM_COMMAND sent to the window
// is logged once.
TEST_F(HostTest, SignatureBoxSitsOnTheLabelsLine) {
  host::ComposeWindow& W = Host.CreateCompose("");
  platform::Rect Label, Combo;
  ASSERT_TRUE(platform::GetWindowRect(W.SignatureLabel, Label));
  ASSERT_TRUE(platform::GetWindowRect(W.SignatureCombo, Combo));
  EXPECT_EQ(Label.Top, Combo.Top);
  EXPECT_EQ(platform::GetWindowText(W.SignatureLabel), "Si&gnature");
  EXPECT_EQ(platform::GetClassName(W.SignatureCombo), "ComboBox");
  EXPECT_EQ(platform::GetForegroundWindow(), W.Window);
  EXPECT_EQ(W.SelectedSignature(), std::nullopt);
  platform::SendMessage(W.Window, platform::WM_COMMAND, 7, 8);
  ASSERT_EQ(Host.Log().Messages.size(), 1u);
  EXPECT_EQ(Host.Log().Messages[0].Message, platform::WM_COMMAND);
}

// Only one answer is queued, so the second InputBox is cancelled. MessageBox returns the default
// button for its style. All three dialogs are logged in call order, so index 2 is the message box.
TEST_F(HostTest, DialogsAreRecordedAndAnswered) {
  Host.QueueAnswer("first");
  EXPECT_EQ(platform::InputBox("C", "P", "dflt"), "first");
  EXPECT_EQ(platform::InputBox("C", "P", "dflt"), std::nullopt);  // no answer left: cancelled
  EXPECT_EQ(platform::MessageBox(0, "Sure?", "Q", platform::MB_YESNO), desk::DefaultButton(platform::MB_YESNO));
  ASSERT_EQ(Host.Log().Dialogs.size(), 3u);
  EXPECT_EQ(Host.Log().Dialogs[2].Request.Caption, "Q");
}

// The lambda captures nothing, so it writes a static. That static keeps its value between runs of
// the test, which is why it is reset first. The window passed to PickCommand reaches the callback,
// and an unregistered identifier is refused.
TEST_F(HostTest, CommandsArePickedByIdentifier) {
  static platform::WindowHandle Seen = 0;
  Seen = 0;
  int Id = Host.RegisterCommand("Run", host::kComposeMenuType,
                                [](platform::WindowHandle W, std::intptr_t) { Seen = W; });
  EXPECT_FALSE(Host.PickCommand(Id + 1, 5));
  EXPECT_TRUE(Host.PickCommand(Id, 5));
  EXPECT_EQ(Seen, 5u);
  EXPECT_GE(desk::MenuItems(Host.ComposeMenu()).size(), 4u);
}

// Bodies are compared after ToUtf8, so each expectation can be written in UTF-8 whatever encoding
// the source used. A multipart message with no text part gives an empty body labelled text/plain.
TEST_F(HostTest, MessagesAreDecoded) {
  struct Case {
    const char* Name;
    std::string Raw;
    std::string Body;  // UTF-8
    std::string Mime;
  } Cases[] = {
      {"plain lines become CR LF", "From: a\n\none\ntwo\n", "one\r\ntwo\r\n", "text/plain"},
      {"quoted-printable UTF-8",
       "From: a\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
       "=E6=97=A5=\n=E6=9C=AC\n",
       "\xE6\x97\xA5\xE6\x9C\xAC\r\n", "text/plain"},
      {"ISO-2022-JP", "From: a\nContent-Type: text/plain; charset=ISO-2022-JP\n\n\x1B$BF|K\\\x1B(B\n",
       "\xE6\x97\xA5\xE6\x9C\xAC\r\n", "text/plain"},
      {"HTML only", "From: a\nContent-Type: text/html\n\n<b>x</b>", "<b>x</b>", "text/html"},
      {"multipart without text", "From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png\n\nzz\n--b--\n",
       "", "text/plain"},
      {"unknown charset read as UTF-8", "From: a\nContent-Type: text/plain; charset=x-nothing\n\nok\n", "ok\r\n", "text/plain"},
  };
  for (const Case& C : Cases) {
    host::Message M = Parse(C.Raw);
    EXPECT_EQ(platform::ToUtf8(M.Body), C.Body) << C.Name;
    EXPECT_EQ(M.MimeType, C.Mime) << C.Name;
  }
  // A header and a body that are each one line of 10 MB (a compared failure would print it all).
  const std::string Long(10u << 20, 'a');
  host::Message M = Parse("From: a\nSubject: " + Long + "\n\n" + Long + "\n");
  EXPECT_TRUE(M.Header("Subject") == Long) << M.Header("Subject").size();
  EXPECT_TRUE(M.Body == Long + "\r\n") << M.Body.size();

  // Input that is only whitespace is "empty message". Words without any header line are also
  // refused. A file that cannot be read is reported with its path in quotes.
  std::string Error;
  EXPECT_FALSE(host::ParseMessage(" \r\n", Error));
  EXPECT_EQ(Error, "empty message");
  EXPECT_FALSE(host::ParseMessage("just some words\n", Error));
  EXPECT_FALSE(host::LoadMessageFile("/nonexistent/x.eml", Error));
  EXPECT_EQ(Error, "cannot read message file '/nonexistent/x.eml'");
}

// MailId appends '?' and the number as 16 uppercase hex digits (255 gives "00000000000000FF").
// RefValue appends '>' and the number in decimal.
TEST(MailIds, MatchWhatThePluginDerives) {
  EXPECT_EQ(host::MailId("abc", 255), "abc?00000000000000FF");
  EXPECT_EQ(host::RefValue("abc", 255), "abc>255");
}

}  // namespace

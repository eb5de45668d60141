// Fuzz target: an RFC 5322 message read by the headless host, then answered through the plug-in by
// a fixed template that prints the reference values and quotes the message, in both system code
// pages. What the host hands the plug-in (headers, a body, an HTML body) is then fuzzed too: the
// run must succeed without a dialog and leave the text the template promises, worked out here
// from the message the host read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless_host.h"
#include "platform/posix/desktop.h"
#include "plugin/plugin_state.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::size_t kHeaderBlock = 256;  // the plug-in's buffer for one header value

constexpr const char* kTemplate =
    "// BEGIN_VESK\r\n"
    "Println('From: ' + refFrom);\r\n"
    "Println('To: ' + refTo);\r\n"
    "Println('Date: ' + refDate);\r\n"
    "Println('Subject: ' + refSub);\r\n"
    "Println('Lines: ' + refLines);\r\n"
    "OriginalMessage('> ');\r\n"
    "IF StrToInt(refLines) > 0 THEN Println('Last: ' + StringAt(StrToInt(refLines)));\r\n";

// Texts that cross the host interface end at their first NUL.
std::string_view UpToNul(std::string_view Text) { return Text.substr(0, Text.find('\0')); }

// A line ends at CR LF, a lone CR or a lone LF; a terminator at the very end starts no empty line.
std::vector<std::string_view> Lines(std::string_view Text) {
  std::vector<std::string_view> Out;
  Text = UpToNul(Text);
  std::size_t Start = 0;
  while (Start < Text.size()) {
    const std::size_t End = std::min(Text.find_first_of("\r\n", Start), Text.size());
    Out.push_back(Text.substr(Start, End - Start));
    Start = End + (End + 1 < Text.size() && Text[End] == '\r' && Text[End + 1] == '\n' ? 2 : 1);
  }
  return Out;
}

std::string Expected(const host::Message& M) {
  auto Header = [&M](const char* Name) {
    return std::string(UpToNul(std::string_view(M.Header(Name)).substr(0, kHeaderBlock - 1)));
  };
  const std::string Body(UpToNul(M.Body));
  const std::string Text = M.MimeType == "text/html" ? HtmlToText(Body) : Body;
  const std::vector<std::string_view> Quoted = Lines(Text);
  std::string Out = "From: " + Header("From") + "\r\nTo: " + Header("To") + "\r\nDate: " + Header("Date") +
                    "\r\nSubject: " + Header("Subject") + "\r\nLines: " + std::to_string(Quoted.size()) + "\r\n";
  for (std::string_view L : Quoted) Out.append("> ").append(L).append("\r\n");
  if (!Quoted.empty()) Out.append("Last: ").append(Quoted.back()).append("\r\n");
  return Out;
}

void Answer(std::string_view Rfc5322, platform::desktop::Locale L) {
  host::HeadlessHost Host;
  platform::desktop::SetLocale(L);
  platform::desktop::SetInstantWaits(true);
  std::string Error;
  const std::optional<host::Message> M = host::ParseMessage(Rfc5322, Error);
  if (!M) return;
  if (!Host.LoadPlugin(host::BkaResolver()) || Host.Start() != 0) std::abort();
  Host.AddMessage(host::MailId("inbox", 1), *M);
  host::ComposeWindow& W = Host.CreateCompose(kTemplate, {{"X-Becky-Ref", host::RefValue("inbox", 1)}});
  Host.OpenCompose(W.Window, 5);
  const std::string Want = Expected(*M);
  if (!Host.Log().Dialogs.empty() || W.Text != Want) {
    std::fprintf(stderr, "run error: %s\ndialogs: %zu\ncompose text:\n%s\nexpected:\n%s\n",
                 State().LastRunError.c_str(), Host.Log().Dialogs.size(), W.Text.c_str(), Want.c_str());
    std::abort();
  }
  Host.Exit();
  Host.UnloadPlugin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > kMaxInput) return 0;
  const std::string_view Rfc5322(reinterpret_cast<const char*>(Data), Size);
  for (platform::desktop::Locale L : {platform::desktop::Locale::JaJP, platform::desktop::Locale::EnUS}) {
    Answer(Rfc5322, L);
  }
  return 0;
}

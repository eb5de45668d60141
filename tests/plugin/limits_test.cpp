// Limits through the headless host: a template that exhausts memory, lines of many megabytes in a
// template or a message, and host texts that are huge or all markup.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/messages.h"
#include "plugin/dialogs.h"
#include "plugin_fixture.h"

namespace {

using plugin_test::PluginFixture;
using plugin_test::Template;

class Limits : public PluginFixture {
 protected:
  host::HeaderList Body(std::string Text, std::string MimeType = "text/plain") {
    host::Message M;
    M.Headers = {{"From", "alice@example.com"}, {"Subject", "Big"}};
    M.Body = std::move(Text);
    M.MimeType = std::move(MimeType);
    return Refer("inbox", ++Messages, std::move(M));
  }
  std::uint32_t Messages = 0;
  // Open Depth times around 's', each closed by Close.
  static std::string Nested(const std::string& Open, const std::string& Close, int Depth) {
    std::string S = "s";
    for (int I = 0; I < Depth; ++I) S = Open + S + Close;
    return S;
  }
  void WriteBig(const std::string& Name, std::size_t Size) {
    std::FILE* F = std::fopen(PathIn(Name).c_str(), "wb");
    ASSERT_NE(F, nullptr);
    const std::string Line(1023, 'z');
    for (std::size_t Done = 0; Done < Size; Done += 1024) std::fprintf(F, "%s\n", Line.c_str());
    std::fclose(F);
  }
};

TEST_F(Limits, ExhaustingMemoryEndsInTheErrorDialogAndTheNextRunWorks) {
  const std::string Text = Template({"VAR s: String;", "BEGIN", "Println('lost');", "s := 'x'; WHILE True DO s := s + s;", "END"});
  host::ComposeWindow& W = Open(Text);
  EXPECT_EQ(W.Text, Text);
  EXPECT_EQ(W.CaretLine, 5);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].Request.Text, kRunFailedMessage);
  EXPECT_EQ(State().LastRunError, ppa_messages::kOutOfMemory);
  EXPECT_FALSE(State().RunInProgress);

  host::ComposeWindow& Next = Open(Template({"Println('again');"}));
  EXPECT_EQ(Next.Text, "again\r\n");
  EXPECT_EQ(Dialogs().size(), 1u);
}

TEST_F(Limits, LinesOfTenMegabytes) {
  const std::string Long(10u << 20, 'a');
  host::ComposeWindow& T = Open(Template({"Println('" + Long + "' + refLines);"}));
  EXPECT_EQ(T.Text, Long + "\r\n");
  host::ComposeWindow& M = Open(Template({"OriginalMessage('> ');"}), Body(Long));
  EXPECT_EQ(M.Text, "> " + Long + "\r\n");
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Limits, HugeAndAllMarkupBodies) {
  std::string Huge;
  const std::string Line = std::string(98, 'x') + "\r\n";
  while (Huge.size() < (20u << 20)) Huge += Line;
  const std::string Lines = std::to_string(Huge.size() / Line.size());
  std::string Tags;
  while (Tags.size() < (10u << 20)) Tags += "<html><body><div class=\"x\"><span></span></div></body></html>";
  std::string Breaks, Empty;
  for (int K = 0; K < 1000; ++K) Breaks += "<b><br></b>", Empty += "\r\n";
  struct Case {
    const char* What;
    std::string Body, MimeType, Text;
  } Cases[] = {
      {"20 MB of lines", Huge, "text/plain", Lines + "\r\n" + Line + Huge},
      {"10 MB of tags", Tags, "text/html", "0\r\n"},
      {"tags that break lines", Breaks, "text/html", "1000\r\n\r\n" + Empty},
  };
  for (const Case& C : Cases) {
    host::ComposeWindow& W =
        Open(Template({"Println(refLines);", "IF refLines <> '0' THEN Println(StringAt(StrToInt(refLines)));",
                       "OriginalMessage('');"}),
             Body(C.Body, C.MimeType));
    // Not EXPECT_EQ: a failure would print both texts.
    EXPECT_TRUE(W.Text == C.Text) << C.What << ": " << W.Text.size() << " bytes, " << W.Text.substr(0, 40);
    EXPECT_TRUE(Dialogs().empty()) << C.What;
  }
}

// A referenced text larger than a run's memory is refused before it is copied: the run ends in the
// out-of-memory error through the general dialog, and the window keeps its template.
TEST_F(Limits, AReferencedTextBeyondTheBudgetIsRefused) {
  const std::string Text = Template({"OriginalMessage('> ');"});
  host::ComposeWindow& W = Open(Text, Body(std::string(100u << 20, 'x')));
  EXPECT_EQ(W.Text, Text);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{std::string(kRunFailedMessage)});
  EXPECT_EQ(Host->Log().StatusTexts.back().Text, std::string("VESK: ") + ppa_messages::kOutOfMemory);
}

// What a run keeps and prints counts against one budget, whatever makes it grow.
TEST_F(Limits, EveryWayOfGrowingEndsInTheMemoryError) {
  WriteBig("big.txt", 70u << 20);
  const std::vector<std::string> Programs[] = {
      {"VAR s: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 26 DO s := s + s;", "FOR i := 1 TO 1000 DO Println(s);", "END"},
      {"WHILE True DO Println('spam');"},
      {"WHILE True DO Println('');"},
      {"ReadFromFile('big.txt');"},
      // Strings kept at every level of a nesting while the level below is read: each result is
      // small, but 30 copies of an 8 MiB string would be alive at once.
      {"VAR s, t: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 23 DO s := s + s;", "t := " + Nested("s + Copy(", ", 1, 1)", 30) + ";", "END"},
      {"VAR s: String; i: Integer;", "BEGIN", "s := 'x'; FOR i := 1 TO 23 DO s := s + s;", "Println(" + Nested("Copy(Insert(s, ", ", 1), 1, 1)", 30) + ");", "END"},
  };
  for (const auto& Program : Programs) {
    Host->Log() = host::Record();
    Open(Template(Program));
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{std::string(kRunFailedMessage)}) << Program.back();
    EXPECT_EQ(Host->Log().StatusTexts.back().Text.find(ppa_messages::kOutOfMemory) != std::string::npos, true)
        << Program.back() << ": " << Host->Log().StatusTexts.back().Text;
  }
  Host->Log() = host::Record();
  EXPECT_EQ(Open(Template({"Println('again');"})).Text, "again\r\n");
}

}  // namespace

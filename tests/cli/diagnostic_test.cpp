// The pieces of vesk's report: failure status texts, diagnostics and effect lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "host/diagnostic.h"
#include "host/golden_tests.h"
#include "host/report.h"
#include "host/trace.h"
#include "platform/posix/desktop.h"

namespace {

TEST(Diagnostic, FailureStatusTexts) {
  platform::desktop::SetLocale(platform::desktop::Locale::EnUS);  // the message stays code page 932
  struct Case {
    std::string Status;
    int Line, Column;
    std::string Message;
  } Cases[] = {
      {"VESK: line 9, column 15: \x95\xB6\x96\x40\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7[1]", 9, 15,
       "\xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99[1]"},
      {"VESK: line 3, column 1: Error occured in procedure Attach: File Not Exist", 3, 1,
       "Error occured in procedure Attach: File Not Exist"},
      {"VESK: Undefined function / procedure call", 0, 0, "Undefined function / procedure call"},
      // A message that only looks like a place keeps it as text.
      {"VESK: line 0, column 2: x", 0, 0, "line 0, column 2: x"},
      // The bracket text is in the system code page, 1252 here; the status line may have cut it.
      {"VESK: line 4, column 8: \x95\xB6\x96\x40\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7[\xE9]", 4, 8,
       "\xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99[\xC3\xA9]"},
      {"VESK: line 4, column 8: \x95\xB6\x96\x40\x83\x47\x83\x89\x81\x5B\x82\xC5\x82\xB7[caf\xE9...", 4, 8,
       "\xE6\x96\x87\xE6\xB3\x95\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\xE3\x81\xA7\xE3\x81\x99[caf\xC3\xA9..."},
      {"VESK: line 2, column 1: '\xE9' is not a valid integer value", 2, 1, "'\xC3\xA9' is not a valid integer value"},
  };
  for (const Case& C : Cases) {
    std::optional<vesk::RunFailure> F = vesk::ParseFailureStatus(C.Status);
    ASSERT_TRUE(F) << C.Status;
    EXPECT_EQ(F->Line, C.Line) << C.Status;
    EXPECT_EQ(F->Column, C.Column) << C.Status;
    EXPECT_EQ(F->Message, C.Message) << C.Status;
  }
  EXPECT_FALSE(vesk::ParseFailureStatus("Executing VESK..."));
  EXPECT_EQ(vesk::OneLine("Error occured in procedure Attach\n\r\n\rFile Not Exist"),
            "Error occured in procedure Attach: File Not Exist");
  platform::desktop::SetLocale(platform::desktop::Locale::JaJP);
}

TEST(Diagnostic, SourceLineAndMarker) {
  const vesk::DiagnosticStyle Plain;
  const std::string Source = "// BEGIN_VESK\r\nVAR s: String;\n\tPrintln(\xE4\xBC\x9A + 1);\rEND.";
  // A wide character takes two cells and a tab stays a tab in the marker line.
  EXPECT_EQ(vesk::FormatDiagnostic("t.vesk", Source, {3, 13, "E"}, "N", Plain),
            "t.vesk:3:13: error: E\n"
            "    3 | \tPrintln(\xE4\xBC\x9A + 1);\n"
            "      | \t            ^\n"
            "note: N\n");
  // One past the end of the line; a line that does not exist shows no source.
  EXPECT_EQ(vesk::FormatDiagnostic("t.vesk", Source, {4, 5, "E"}, "N", Plain),
            "t.vesk:4:5: error: E\n    4 | END.\n      |     ^\nnote: N\n");
  EXPECT_EQ(vesk::FormatDiagnostic("t.vesk", Source, {5, 1, "E"}, "N", Plain), "t.vesk:5:1: error: E\nnote: N\n");
  EXPECT_EQ(vesk::FormatDiagnostic("t.vesk", Source, {0, 0, "E"}, "N", Plain), "t.vesk: error: E\nnote: N\n");
  // Control characters would act on the terminal.
  EXPECT_EQ(vesk::FormatDiagnostic("t.vesk", "a\x1b[2Jb", {1, 2, "x\x1b"}, "N", Plain),
            "t.vesk:1:2: error: x?\n    1 | a?[2Jb\n      |  ^\nnote: N\n");
}

TEST(Diagnostic, HugeLinesAndMessagesAreCut) {
  vesk::DiagnosticStyle Narrow;
  Narrow.Width = 10;
  const std::string Line = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(vesk::FormatDiagnostic("t", Line, {1, 15, "E"}, "N", Narrow),
            "t:1:15: error: E\n    1 | ...jklmnopqrs...\n      |         ^\nnote: N\n");
  EXPECT_EQ(vesk::FormatDiagnostic("t", Line, {1, 2, "E"}, "N", Narrow),
            "t:1:2: error: E\n    1 | abcdefghij...\n      |  ^\nnote: N\n");
  const std::string Word(10 << 20, 'w');
  const std::string Out = vesk::FormatDiagnostic("t", Word, {1, 5000000, "[" + Word + "]"}, "'" + Word + "'", {});
  EXPECT_LT(Out.size(), 1000u);
  EXPECT_NE(Out.find("\nnote: '" + std::string(299, 'w') + "...\n"), std::string::npos) << Out;
  // The note is filtered as the message is: C0 and C1 controls and stray bytes.
  EXPECT_EQ(vesk::FormatDiagnostic("t", "", {0, 0, "E"}, "a\x1b[2J\xC2\x9B\xFF\tb \xE3\x81\x82", {}),
            "t: error: E\nnote: a?[2J??\tb \xE3\x81\x82\n");
}

TEST(Diagnostic, ColoursAsGccDoes) {
  vesk::DiagnosticStyle Color;
  Color.Color = true;
  EXPECT_EQ(vesk::FormatDiagnostic("t", "ab", {1, 2, "E"}, "N", Color),
            "\x1b[01m\x1b[Kt:1:2:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[KE\n"
            "    1 | a\x1b[01;31m\x1b[Kb\x1b[m\x1b[K\n"
            "      |  \x1b[01;31m\x1b[K^\x1b[m\x1b[K\n"
            "\x1b[01;36m\x1b[Knote: \x1b[m\x1b[KN\n");
}

TEST(Report, EffectValuesEscapeControlCharacters) {
  EXPECT_EQ(vesk::EscapeEffect("plain \xE4\xBC\x9A"), "plain \xE4\xBC\x9A");
  EXPECT_EQ(vesk::EscapeEffect("a\r\nb\tc\\d\x01\x1b\x7F"), "a\\r\\nb\\tc\\\\d\\x01\\x1B\\x7F");
  // C1 controls too; a no-break space is text.
  EXPECT_EQ(vesk::EscapeEffect("\xC2\x9B" "2J\xC2\xA0"), "\\xC2\\x9B" "2J\xC2\xA0");
}

// --trace lines: one short line each, whatever the statement or the value holds.
TEST(Trace, LinesAreShortAndInert) {
  char* Buffer = nullptr;
  std::size_t Size = 0;
  std::FILE* Out = open_memstream(&Buffer, &Size);
  ASSERT_NE(Out, nullptr);
  {
    vesk::Tracer T("t.vesk", Out);
    T.Statement(2, "Println('a\x1b[2J');\nnext line");
    T.Statement(3, "s := '" + std::string(500, 'x') + "';");
    // In code page 932: a double-byte character is never cut in two.
    T.Assignment("s", "'\x82\xA0" + std::string(10 << 20, 'y') + "'");
    T.Assignment("t", "'a'#13#10'header: x'");
  }
  std::fclose(Out);
  const std::string Shown(Buffer, Size);
  std::free(Buffer);
  EXPECT_EQ(Shown, "t.vesk:2: Println('a?[2J');\n"
                   "t.vesk:3: s := '" + std::string(vesk::Tracer::kWidth - 6, 'x') + "...\n"
                   "  s := '\xE3\x81\x82" + std::string(vesk::Tracer::kWidth - 2, 'y') + "...\n"
                   "  t := 'a'#13#10'header: x'\n");
}

TEST(GoldenTests, OptionLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(vesk::OptionLine("--mode COMP_FWD"), (V{"--mode", "COMP_FWD"}));
  EXPECT_EQ(vesk::OptionLine("--answer Bob Smith\r"), (V{"--answer", "Bob Smith"}));
  EXPECT_EQ(vesk::OptionLine("--answer=a b"), (V{"--answer=a b"}));
  EXPECT_EQ(vesk::OptionLine("  --interactive"), (V{"--interactive"}));
  EXPECT_EQ(vesk::OptionLine("# a comment"), V{});
  EXPECT_EQ(vesk::OptionLine("   "), V{});
}

}  // namespace

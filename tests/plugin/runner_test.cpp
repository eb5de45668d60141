// Template runs through the headless host: what reaches the compose window, the host calls made,
// the dialogs shown, and what a run leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "interpreter/messages.h"
#include "plugin/dialogs.h"
#include "plugin/plugin_state.h"
#include "plugin/ppa_sub.h"

namespace {

using plugin_test::PluginFixture;
using plugin_test::Template;
using Lines = std::vector<std::string>;

// Names the plugin defines for a single run and must remove again when the run ends.
// ExpectCleanAfterRun checks each of them, while Ver and Beta are expected to outlive every run.
constexpr const char* kRunValues[] = {"refFrom", "refDate", "refTo", "refSub",  "refLines", "CompMode", "Now",
                                      "Today",   "Hour",    "Minute", "Date",   "Month",    "Year",     "DoW"};

// Adds helpers for files in the data folder (PathIn) and the state check that every run must pass
// once it is over.
class Runner : public PluginFixture {
 protected:
  void WriteFile(const std::string& Name, const std::string& Data) {
    // Binary mode writes the bytes exactly as given, with no line-end translation. The temporary
    // stream is flushed and closed at the end of the statement, so the file is complete before the
    // next line runs.
    std::ofstream(PathIn(Name), std::ios::binary) << Data;
  }
  std::string ReadBack(const std::string& Name) {
    std::ifstream In(PathIn(Name), std::ios::binary);
    // Reads the whole file byte for byte, so a test can compare exact CR LF sequences.
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // Gives fixed From, To, Subject and Date headers. Tests that refer to this message read refFrom,
  // refTo and refSub from them.
  host::Message PlainMessage(const std::string& Body) {
    host::Message M;
    M.Headers = {{"From", "alice@example.com"}, {"To", "bob@example.com"}, {"Subject", "Lunch"},
                 {"Date", "Tue, 11 Jun 2024 10:00:00 +0000"}};
    M.Body = Body;
    return M;
  }
  // What every run must leave: no run value, the directory of before, the interpreter idle.
  void ExpectCleanAfterRun() {
    // Streaming Name makes a failure report the run value that was left behind.
    for (const char* Name : kRunValues) EXPECT_EQ(State().PPA1->Values.Find(Name), nullptr) << Name;
    // Ver and Beta must survive cleanup, so cleanup removes only the run values and not every
    // constant.
    EXPECT_NE(State().PPA1->Values.Find("Ver"), nullptr);
    EXPECT_NE(State().PPA1->Values.Find("Beta"), nullptr);
    // Whatever directory a run uses for relative file names, the process must end up back in the
    // directory it started in.
    EXPECT_EQ(platform::GetCurrentDirectory(), StartDirectory);
    EXPECT_FALSE(State().RunInProgress);
  }
};

TEST_F(Runner, ReplyQuotesAReferencedMessageFile) {
  WriteFile("reply.eml",
            "From: alice@example.com\r\nTo: bob@example.com\r\nSubject: Lunch\r\n"
            "Date: Tue, 11 Jun 2024 10:00:00 +0000\r\n\r\nline one\r\nline two\r\n");
  std::string Error;
  // The message file's headers and body become the referenced message, whose body has two lines.
  std::optional<host::Message> M = host::LoadMessageFile(PathIn("reply.eml"), Error);
  ASSERT_TRUE(M) << Error;
  // A different current mail is set first, so the log below can show that it is restored after the
  // reference has been read.
  Host->SetCurrentMail("inbox?0000000000000001");
  host::ComposeWindow& W = Open(Template({"Println('Dear ' + refFrom);", "OriginalMessage('> ');", "SetCursor(2);",
                                          "Println(refSub + '/' + refTo + '/' + refLines);"}),
                                Refer("folder", 42, *M), 5);
  // OriginalMessage prefixes each body line with '> '. refLines is 2 because the referenced body
  // has two lines.
  EXPECT_EQ(W.Text, "Dear alice@example.com\r\n> line one\r\n> line two\r\nLunch/bob@example.com/2\r\n");
  EXPECT_EQ(Host->Log().Commands, (Lines{"CsrDown", "Refresh"}));
  EXPECT_EQ(W.CaretLine, 2);
  // The referenced message is current only while it is read.
  EXPECT_EQ(Host->Log().CurrentMailChanges, (Lines{"folder?000000000000002A", "inbox?0000000000000001"}));
  // Two status texts: one for the compose window, then one for window 0, which carries the run's
  // banner.
  ASSERT_EQ(Host->Log().StatusTexts.size(), 2u);
  EXPECT_EQ(Host->Log().StatusTexts[0].Window, W.Window);
  EXPECT_EQ(Host->Log().StatusTexts[1].Window, 0u);
  EXPECT_EQ(Host->Log().StatusTexts[1].Text, "Executing VESK...");
  EXPECT_TRUE(Dialogs().empty());
  ExpectCleanAfterRun();
}

TEST_F(Runner, HtmlAndPlainReferencedTexts) {
  // The HTML body is turned into text: the entity is decoded and the first line comes out empty.
  // So refLines is 2, StringAt(2) is "a<b", and OriginalMessage quotes an empty line and then
  // "a<b".
  host::Message Html = PlainMessage("<p>a&lt;b</p>");
  Html.MimeType = "text/html";
  host::ComposeWindow& W = Open(Template({"Println(refLines);", "Println(StringAt(2));", "OriginalMessage('|');"}),
                                Refer("f", 1, Html));
  EXPECT_EQ(W.Text, "2\r\na<b\r\n|\r\n|a<b\r\n");

  host::ComposeWindow& P = Open(Template({"Println(refLines);", "Message(2, 3, '-');"}),
                                Refer("f", 2, PlainMessage("x\r\ny\nz\r\n")));
  EXPECT_EQ(P.Text, "3\r\n-y\r\n-z\r\n");
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Runner, RunValuesComeFromOneReadingOfTheClock) {
  // The clock is fixed at 2024-06-09 07:05:03, a Sunday, so every time value below is known in
  // advance.
  platform::desktop::SetClock(platform::DateTime{2024, 6, 9, 7, 5, 3, 0, 0});
  host::ComposeWindow& W = Open(Template({
      "Println(Hour + ':' + Minute + ' ' + Date + '.' + Month + '.' + Year + ' ' + DoW);",
      "Println(Today + ' ' + Now);",
      "Println('[' + refFrom + '][' + refLines + ']');",
      "Println(CompMode);",
      "CompMode := 'changed';",
      "Println(CompMode);",
  }));
  // Hour and Minute are zero-padded and the date is written day.month.year, while Today and Now
  // use month/day/year with a 12-hour clock. Without a reference, refFrom and refLines are empty,
  // and CompMode can be assigned, unlike the read-only values.
  EXPECT_EQ(W.Text, "07:05 09.06.2024 Sun\r\n6/9/2024 7:05:03 AM\r\n[][]\r\nCOMP_NEW\r\nchanged\r\n");
  // Without a reference the host's current message is left alone.
  EXPECT_TRUE(Host->Log().CurrentMailChanges.empty());
  ExpectCleanAfterRun();
}

TEST_F(Runner, OnlyAMarkerOnTheFirstOfTwoLinesRuns) {
  struct Case {
    std::string Text;
    bool Runs;
  };
  // The marker counts only on the first line, in any letter case and anywhere in that line, and
  // something must follow it on a second line. A bare CR also ends a line.
  const Case Cases[] = {
      {"// begin_vesk", false},
      {"// begin_vesk\r\nPrintln('x');", true},
      {"//xxBegin_Veskxx\nPrintln('x');", true},
      {"Println('x');\r\n// BEGIN_VESK\r\n", false},
      {"", false},
      {"// BEGIN_VESK\r\n", false},
      {"// BEGIN_VESK\rPrintln('x');", true},
      {std::string("// BEGIN_VESK\0\r\nPrintln('x');", 29), false},  // the text ends at its NUL
  };
  for (const Case& C : Cases) {
    // The set-text log is cleared for each case, so the check below sees only what this case
    // wrote.
    Host->Log().TextsSet.clear();
    host::ComposeWindow& W = Open(C.Text);
    // A run replaces the text with its output; otherwise the text stays exactly as typed.
    EXPECT_EQ(W.Text, C.Runs ? "x\r\n" : C.Text) << C.Text;
    if (!C.Runs) {
      EXPECT_TRUE(Host->Log().TextsSet.empty()) << C.Text;
    }
  }
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Runner, ComposeModes) {
  const std::string Text = Template({"Println(CompMode);"});
  // Mode 3 is a template being edited: it is not run, but the mode name is still recorded.
  host::ComposeWindow& T = Open(Text, {}, 3);
  EXPECT_EQ(T.Text, Text);  // a template being edited is not run
  EXPECT_EQ(State().CompModeName, "COMP_TEMPLATE");
  // Modes 4 and -1 give COMP_MODE_ERR, and mode 12 has a name of its own.
  EXPECT_EQ(Open(Text, {}, 4).Text, "COMP_MODE_ERR\r\n");
  EXPECT_EQ(Open(Text, {}, 12).Text, "COMP_FWD_AS_ATTACHMENT\r\n");
  EXPECT_EQ(Open(Text, {}, -1).Text, "COMP_MODE_ERR\r\n");
}

// A failed run shows one dialog, as ever, then gives the window its template back with the caret on
// the faulty line and the place and cause in the status bar.
TEST_F(Runner, EachFailureShowsOneMessageThenPointsAtItsPlace) {
  // An existing folder makes Attach('folder') fail on something that exists but is not a file. Its
  // dialog code (91) differs from the missing-file case, while its status text is the same.
  std::filesystem::create_directory(PathIn("folder"));
  struct Case {
    std::string Statement;
    std::string Message;
    std::string Status;
  };
  // Interpreter errors, such as syntax errors and assignments to read-only run values, show the
  // general dialog. Errors raised in a procedure or function show that routine's numbered message.
  const std::string General(kRunFailedMessage);
  const std::string Syntax = PPAFormat(ppa_messages::kSyntaxError);
  const Case Cases[] = {
      {"Message(3, 2, '');", TPPASub::ErrorMessage(5),
       "line 3, column 1: Error occured in procedure Message: This will terminate VESK"},
      {"Message(0, 1, '');", TPPASub::ErrorMessage(5),
       "line 3, column 1: Error occured in procedure Message: This will terminate VESK"},
      {"Println(StringAt(1));", TPPASub::ErrorMessage(42),
       "line 3, column 9: Error occured in function StringAt: This will terminate VESK"},
      {"Println(StringAt(0));", TPPASub::ErrorMessage(42),
       "line 3, column 9: Error occured in function StringAt: This will terminate VESK"},
      {"ReadFromFile('missing.txt');", TPPASub::ErrorMessage(4),
       "line 3, column 1: Error occured in procedure ReadFromFile: This will terminate VESK"},
      {"Attach('missing.txt');", "Error occured in procedure Attach\n\r\n\rFile Not Exist",
       "line 3, column 1: Error occured in procedure Attach: File Not Exist"},
      {"Attach('folder');", TPPASub::ErrorMessage(91), "line 3, column 1: Error occured in procedure Attach: File Not Exist"},
      {"SaveMsgToFile('no/such/folder/out.txt');", TPPASub::ErrorMessage(10),
       "line 3, column 1: Error occured in procedure SaveMsgToFile: This will terminate VESK"},
      {"Println(;", General, "line 3, column 9: " + Syntax},
      {"refFrom := 'x';", General, "line 3, column 1: " + PPAFormat(ppa_messages::kReadOnlyAssignment, "refFrom")},
      {"  Hour := 'x';", General, "line 3, column 3: " + PPAFormat(ppa_messages::kReadOnlyAssignment, "Hour")},
  };
  for (const Case& C : Cases) {
    // The record is reset for each case, so the status checks below count only this run's texts.
    Host->Log() = host::Record();
    const std::string Text = Template({"Println('before');", C.Statement, "Println('after');"});
    host::ComposeWindow& W = Open(Text);
    // A failed run gives back the template unchanged, not a partial output.
    EXPECT_EQ(W.Text, Text) << C.Statement;
    EXPECT_EQ(W.CaretLine, 3) << C.Statement;
    ASSERT_EQ(Dialogs().size(), 1u) << C.Statement;
    EXPECT_EQ(Dialogs()[0].Request.Text, C.Message) << C.Statement;
    EXPECT_EQ(Dialogs()[0].Request.Caption, "Error");
    EXPECT_EQ(Dialogs()[0].Request.Flags, platform::MB_OK | platform::MB_ICONERROR);
    const auto& Status = Host->Log().StatusTexts;
    ASSERT_GE(Status.size(), 2u);
    // The place and cause go to the compose window first and then, as the last text, to window 0.
    EXPECT_EQ(Status[Status.size() - 2].Window, W.Window);
    EXPECT_EQ(Status[Status.size() - 2].Text, "VESK: " + C.Status) << C.Statement;
    EXPECT_EQ(Status.back().Window, 0u);
    EXPECT_EQ(Status.back().Text, "VESK: " + C.Status);
    ExpectCleanAfterRun();
  }
}

// The template comes back exactly as it was typed, and a token that makes a message very long is cut
// in the status bar.
TEST_F(Runner, AFailedRunGivesTheTemplateBackAsTyped) {
  const std::string Text = "// begin_vesk\n\tPrintln('x');\r\n\r\n  " + std::string(1000, 'Z') + ";\r";
  host::ComposeWindow& W = Open(Text);
  EXPECT_EQ(W.Text, Text);
  EXPECT_EQ(W.CaretLine, 4);
  const std::string& Status = Host->Log().StatusTexts.back().Text;
  EXPECT_EQ(Status.substr(0, 24), "VESK: line 4, column 3: ");
  EXPECT_LT(Status.size(), 200u);
  EXPECT_EQ(Status.substr(Status.size() - 3), "...");
}

TEST_F(Runner, AnIndexTheHandlersDoNotKnow) {
  // The prototype declares index 99, which no handler serves, so calling it reaches the
  // undefined-call message.
  State().PPA1->DeclarePrototype.emplace_back("procedure Bogus;Index 99;");
  Open(Template({"Bogus;"}));
  EXPECT_EQ(DialogTexts(), (Lines{"Undefined function / procedure call"}));
  // The shared prototype list is restored, so later tests see the usual declarations.
  State().PPA1->DeclarePrototype.pop_back();
}

TEST_F(Runner, HeadersAndAttachments) {
  WriteFile("att.txt", "data");
  host::Message Current = PlainMessage("");
  Current.Headers = {{"Subject", "The current one"}};
  // The current mail's Subject differs from the referenced message's, so the output shows which
  // message each call reads.
  Host->AddMessage("inbox?0000000000000007", Current);
  Host->SetCurrentMail("inbox?0000000000000007");
  host::ComposeWindow& W = Open(Template({"SetHeader('X-Mood', 'calm');", "Println(CompGetHeader('X-Mood'));",
                                          "Attach('att.txt');", "Println(GetHeader('Subject'));",
                                          "Println(refSub);"}),
                                Refer("f", 3, PlainMessage("body")));
  // CompGetHeader reads the header SetHeader just set on the compose window. GetHeader reads the
  // host's current mail, which is restored before the program runs, while refSub comes from the
  // referenced message.
  EXPECT_EQ(W.Text, "calm\r\nThe current one\r\nLunch\r\n");
  EXPECT_EQ(W.Header("X-Mood"), "calm");
  EXPECT_EQ(W.Attachments, (Lines{"att.txt"}));

  // What a program set before it failed stays set.
  const std::string Failing = Template({"SetHeader('X-Early', 'yes');", "Attach('missing');"});
  host::ComposeWindow& F = Open(Failing);
  EXPECT_EQ(F.Text, Failing);
  EXPECT_EQ(F.Header("X-Early"), "yes");
}

TEST_F(Runner, FilesRelativeToTheDataFolder) {
  WriteFile("in.txt", "a\r\nb");
  WriteFile("empty.txt", "");
  // A directory, so FileExists can be checked against something that exists but is not a file.
  std::filesystem::create_directory(PathIn("sub"));
  host::ComposeWindow& W = Open(Template({"ReadFromFile('in.txt');", "ReadFromFile('empty.txt');",
                                          "Println(IntToStr(FileExists('in.txt')));",
                                          "Println(IntToStr(FileExists('sub')));", "SaveMsgToFile('out.txt');"}),
                                Refer("f", 4, PlainMessage("l1\nl2")));
  // After "a" and "b" from in.txt come two empty lines. FileExists gives -1 for a file and 0 for a
  // directory.
  EXPECT_EQ(W.Text, "a\r\nb\r\n\r\n\r\n-1\r\n0\r\n");
  // SaveMsgToFile writes the referenced body with LF turned into CR LF and a final line end added:
  // "l1\nl2" becomes "l1\r\nl2\r\n".
  EXPECT_EQ(ReadBack("out.txt"), "l1\r\nl2\r\n");  // the referenced text, not the output
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Runner, CaretPlacement) {
  struct Case {
    std::string Program;
    int Downs;      // "CsrDown" sent, then one "Refresh" for a line above 1
    int CaretLine;  // where the host's caret ends
  };
  const std::string Five = "Println('1'); Println('2'); Println('3'); Println('4'); Println('5');";
  const Case Cases[] = {
      {Five, 0, 1},
      {Five + "SetCursor(0);", 0, 1},
      {Five + "SetCursor(1);", 0, 1},
      {Five + "SetCursor(-5);", 0, 1},
      {Five + "SetCursor(4);", 3, 4},
      {Five + "SetCursor(4294967299);", 2, 3},  // only the low 32 bits count
      // Never more "CsrDown" than the text has lines: the caret stops on the line after the last.
      {"Println('Hello'); SetCursor(2147483647);", 1, 2},
      {Five + "SetCursor(6);", 5, 6},
      {Five + "SetCursor(7);", 5, 6},
      {"Println('a'#10'b'#13'c'); SetCursor(100);", 3, 4},  // line breaks inside one printed line
      {"SetCursor(100);", 0, 1},
  };
  for (const Case& C : Cases) {
    Host->Log().Commands.clear();
    const host::ComposeWindow& W = Open(Template({C.Program}));
    Lines Expected(static_cast<std::size_t>(C.Downs), "CsrDown");
    // Refresh is expected only when the plugin's recorded cursor line is above 1.
    if (State().CursorLine > 1) Expected.push_back("Refresh");
    EXPECT_EQ(Host->Log().Commands, Expected) << C.Program;
    EXPECT_EQ(W.CaretLine, C.CaretLine) << C.Program;
  }
}

class Signatures : public Runner {
 protected:
  // The fixture's compose windows get these entries in their signature box.
  Signatures() { Options.Signatures = {"Default", "Work mail", "Private"}; }

  // Collects the WM_COMMAND messages the host log shows were sent to Window.
  std::vector<host::WindowMessage> CommandsTo(platform::WindowHandle Window) const {
    std::vector<host::WindowMessage> Found;
    for (const host::WindowMessage& M : Host->Log().Messages) {
      if (M.Window == Window && M.Message == platform::WM_COMMAND) Found.push_back(M);
    }
    return Found;
  }
};

TEST_F(Signatures, SelectsTheBoxOnTheLabelsLineAndTellsTheWindow) {
  host::ComposeWindow& W = Open(Template({"SetSignature('work');", "Println('x');"}));
  // The argument 'work' selects the entry "Work mail" even though its letter case and length
  // differ.
  EXPECT_EQ(W.SelectedSignature(), "Work mail");
  const std::vector<host::WindowMessage> Commands = CommandsTo(W.Window);
  ASSERT_EQ(Commands.size(), 1u);
  // The notification has the form of a combo box's own: control id in the low word, CBN_SELENDOK
  // in the high word, and the box's handle in LParam.
  EXPECT_EQ(Commands[0].WParam, static_cast<std::uintptr_t>(host::kSignatureComboId | (platform::CBN_SELENDOK << 16)));
  EXPECT_EQ(Commands[0].LParam, static_cast<std::intptr_t>(W.SignatureCombo));

  // Without SetSignature nothing is selected or sent.
  host::ComposeWindow& N = Open(Template({"Println('x');"}));
  EXPECT_EQ(N.SelectedSignature(), std::nullopt);
  EXPECT_TRUE(CommandsTo(N.Window).empty());
}

TEST_F(Signatures, AWindowWithoutASignatureBoxGetsNoSelection) {
  host::ComposeWindow& First = Open(Template({"SetSignature('work');"}));
  ASSERT_EQ(First.SelectedSignature(), "Work mail");
  // The second window is created without being opened, so its label can be destroyed before the
  // plugin searches for the box.
  host::ComposeWindow& Second = Host->CreateCompose(Template({"SetSignature('private');"}));
  platform::desktop::DestroyWindow(Second.SignatureLabel);
  Host->OpenCompose(Second.Window, 0);
  // The first window's box, found by the earlier search, is not touched.
  EXPECT_EQ(First.SelectedSignature(), "Work mail");
  EXPECT_TRUE(CommandsTo(Second.Window).empty());
  // The failed search leaves no box recorded, rather than the first window's.
  EXPECT_EQ(State().SignatureCombo, 0u);
}

TEST_F(Runner, ASecondTemplateDoesNotStartInsideARun) {
  host::ComposeWindow& First = Host->CreateCompose(Template({"ShowMessage('hi');", "Println('first');"}));
  host::ComposeWindow* Second = nullptr;
  host::ComposeWindow* Plain = nullptr;
  const std::string SecondText = Template({"Println('second');"});
  // Runs while the first program's ShowMessage dialog is open, so both windows open in the middle
  // of a run.
  Host->OnDialog([&](const host::Dialog& D) {
    // The check on Second limits this to the first "hi" dialog, so the handler does not open
    // windows again for later dialogs.
    if (D.Request.Text != "hi" || Second) return;
    Second = &Host->CreateCompose(SecondText);
    Host->OpenCompose(Second->Window, 0);
    Plain = &Host->CreateCompose("Just a letter");
    Host->OpenCompose(Plain->Window, 0);
  });
  Host->OpenCompose(First.Window, 0);
  EXPECT_EQ(First.Text, "first\r\n");
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(Second->Text, SecondText);
  // A window without the marker opens untouched and without a warning; only the template gets one.
  EXPECT_EQ(Plain->Text, "Just a letter");
  ASSERT_EQ(Dialogs().size(), 2u);  // the program's own, then one warning for the template only
  EXPECT_EQ(Dialogs()[0].Request.Caption, "Veskera");
  EXPECT_EQ(Dialogs()[0].Request.Flags, platform::MB_OK);
  // The second template is refused with a warning and keeps its text.
  EXPECT_EQ(Dialogs()[1].Request.Text, kAlreadyRunningMessage);
  EXPECT_EQ(Dialogs()[1].Request.Caption, "Warning");
  EXPECT_EQ(Dialogs()[1].Request.Flags, platform::MB_OK | platform::MB_ICONWARNING);
  ExpectCleanAfterRun();

  // And the second window runs once the first run is over.
  Host->OpenCompose(Second->Window, 0);
  EXPECT_EQ(Second->Text, "second\r\n");
}

// Rand reads only the low 32 bits of its argument, whatever the 64-bit number.
TEST_F(Runner, RandTakesTheLow32BitsOfAnyArgument) {
  const std::int64_t Arguments[] = {0,          1,          -1,         -5,         2147483647, 2147483648, -2147483648,
                                    -2147483649, 4294967295, 4294967296, 4294967297, INT64_MAX,  INT64_MIN};
  Lines Program;
  for (const std::int64_t A : Arguments) {
    // The lowest integer has no literal of its own.
    const std::string Text = A == INT64_MIN ? "-9223372036854775807 - 1" : std::to_string(A);
    Program.push_back("Println(IntToStr(Rand(" + Text + ")));");
  }
  // The same seed before the run and before computing the expected values makes both produce the
  // same sequence.
  RandSeed(99);
  const host::ComposeWindow& W = Open(Template(Program));
  RandSeed(99);
  std::string Expected;
  for (const std::int64_t A : Arguments) {
    // Low 32 bits read as signed: 4294967297 gives 1, 2147483648 gives -2147483648, and INT64_MIN
    // gives 0.
    Expected += std::to_string(RandomInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(A)))) + "\r\n";
  }
  EXPECT_EQ(W.Text, Expected);
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(Runner, AFailureBeforeTheProgramRunsIsContained) {
  // A run value left defined makes defining it again fail.
  State().PPA1->AddStrConst("Now", "stale", 1);
  const std::string Text = Template({"Println('x');"});
  host::ComposeWindow& W = Open(Text);
  EXPECT_EQ(DialogTexts(), (Lines{std::string(kRunFailedMessage)}));
  EXPECT_EQ(W.Text, Text);  // the template is given back
  // Cleanup still runs after this early failure, removing the stale Now too, so the next run below
  // succeeds.
  ExpectCleanAfterRun();
  EXPECT_EQ(Open(Text).Text, "x\r\n");
}

}  // namespace

namespace {

TEST_F(Runner, ExitDuringARunEndsItAndReleasesAfterwards) {
  host::ComposeWindow& W = Host->CreateCompose(Template({"ShowMessage('closing');", "Println('after');"}));
  Host->OnDialog([&](const host::Dialog& D) {
    if (D.Request.Text == "closing") {
      // Exit is called from inside the run's own dialog, while the program is still running.
      EXPECT_EQ(Host->Exit(), 0);
    }
  });
  Host->OpenCompose(W.Window, 0);
  // Once the run unwinds, the interpreter and the output lines are released and no exit is left
  // pending.
  EXPECT_EQ(State().PPA1, nullptr);
  EXPECT_EQ(State().OutputLines, nullptr);
  EXPECT_FALSE(State().ExitPending);
  // The statement after ShowMessage never runs.
  EXPECT_EQ(W.Text.find("after"), std::string::npos);
  EXPECT_EQ(platform::GetCurrentDirectory(), StartDirectory);
  // The dialog handler is removed and the host started again, so the fixture's own exit has a
  // running plugin to shut down.
  Host->OnDialog({});
  Host->Start();  // so that the fixture's exit has something to release
}

}  // namespace

// The table of error explanations, the notes vesk makes from it, and the two manuals: their error
// catalogues must be the table's, and their examples must run as they show.
//
// A manual's example is a ```pascal block whose first line holds BEGIN_VESK. The fenced blocks
// that follow it, prose between allowed, say what it does: a ```text block is the whole stdout, a
// ```console block lines that stderr holds (a diagnostic ends the run with status 1). Without
// either the example must run cleanly. A comment line "<!-- vesk run OPTIONS -->" right above an
// example gives its options; --ref and --data-dir name paths from the source folder; under
// "<!-- vesk check -->" the example is checked instead of run. An example that runs without an
// error must check without one, unless the manual shows its check too. A block under
// "<!-- file: PATH -->" quotes that file of the source folder (the cookbook's templates, which
// vesk test runs) and must equal it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/diagnostic.h"
#include "host/error_notes.h"
#include "host/report.h"
#include "interpreter/messages.h"
#include "plugin/dialogs.h"
#include "plugin/ppa_sub.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCatalogueBegin = "<!-- BEGIN ERROR CATALOGUE";
constexpr std::string_view kCatalogueEnd = "<!-- END ERROR CATALOGUE -->";
const char* const kManuals[] = {"docs/manual.md", "docs/ja/manual.md"};
constexpr std::string_view kFile = "<!-- file: ";

std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

fs::path Source(const std::string& Relative) { return fs::path(VESK_SOURCE_DIR) / Relative; }

// Every message of the interpreter and the plug-in as the status bar or a dialog shows it, with a
// bracket text where the message has one.
std::vector<std::string> EveryMessage() {
  std::vector<std::string> Out;
  const char* const Interpreter[] = {
      ppa_messages::kSyntaxError,        ppa_messages::kWrongVariableType,  ppa_messages::kWrongResultType,
      ppa_messages::kUndefinedName,      ppa_messages::kMissingRightParen,  ppa_messages::kUndeclaredBuiltinFunction,
      ppa_messages::kUndeclaredBuiltinProcedure, ppa_messages::kReadOnlyAssignment, ppa_messages::kMalformed,
      ppa_messages::kMissingEnd,         ppa_messages::kMissingOf,          ppa_messages::kDuplicateValue,
      ppa_messages::kDuplicateParameter, ppa_messages::kDefinitionError,    ppa_messages::kDuplicateRoutine,
      ppa_messages::kStopped,            ppa_messages::kNestingTooDeep,     ppa_messages::kInfiniteSleep,
      ppa_messages::kOwnerError,         ppa_messages::kOutOfMemory,        ppa_messages::kAlreadyRunning,
      ppa_messages::kDivisionByZero,     ppa_messages::kNotAValidInteger,
  };
  for (const char* M : Interpreter) {
    std::string Text = vesk::InterpreterUtf8(M);
    if (const std::size_t At = Text.find("%s"); At != std::string::npos) Text.replace(At, 2, "x");
    Out.push_back(Text);
  }
  for (const int Code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 41, 42, 43, 91, -1, 77}) {
    Out.push_back(vesk::OneLine(TPPASub::ErrorMessage(Code)));
  }
  for (const std::string_view Dialog : {kRunFailedMessage, kAlreadyRunningMessage, kBindFailedMessage,
                                        kInternalErrorMessage}) {
    Out.emplace_back(Dialog);  // with its line breaks, as the dialog has it
  }
  return Out;
}

TEST(ErrorNotes, EveryMessageHasItsOwnRow) {
  std::set<const TErrorNote*> Hit;
  for (const std::string& M : EveryMessage()) {
    const TErrorNote* N = FindErrorNote(M);
    ASSERT_NE(N, nullptr) << M;
    EXPECT_TRUE(Hit.insert(N).second) << "two messages share the row of " << M;
    for (const std::string_view Field : {N->Meaning, N->Causes, N->Fix, N->MeaningJa, N->CausesJa, N->FixJa}) {
      EXPECT_FALSE(Field.empty()) << M;
    }
    EXPECT_EQ(N->Meaning.find('\n'), std::string_view::npos) << M;
    EXPECT_EQ(N->MeaningJa.find('\n'), std::string_view::npos) << M;
  }
  EXPECT_EQ(Hit.size(), ErrorNotes().size()) << "a row matches no message";
  EXPECT_EQ(FindErrorNote("Something else entirely"), nullptr);
  EXPECT_EQ(FindErrorNote("文法エラーです"), nullptr);  // without its brackets
}

TEST(ErrorNotes, NotesQuoteTheBracketTextWhereItHelps) {
  const struct {
    std::string Message, Note;
  } Cases[] = {
      {"文法エラーです[1]", "syntax error at '1': the statement cannot be read from there on"},
      // A token in the brackets may hold brackets itself.
      {"文法エラーです[]]", "syntax error at ']': the statement cannot be read from there on"},
      {"文法エラーです[]", "syntax error at the end of the statement: an operand, an argument or a ')' is missing"},
      {"文法エラーです[for]",
       "syntax error in this FOR statement: ':=', TO/DOWNTO or DO is missing, or the loop variable is no "
       "Integer variable"},
      {"変数または関数は定義されていません[Foo]", "'Foo' is neither a variable nor a function"},
      {"endがありません[case]",
       "an END is missing at the end of this CASE statement (a last branch needs a ';' before the END)"},
      {"'' is not a valid integer value", "a character code (# or #$) has no digits"},
      {"Error occured in procedure Attach: File Not Exist", "the file to attach does not exist"},
      {"Error occured in procedure Attach\n\r\n\rFile Not Exist", "the file to attach does not exist"},
      {"Error code 77: This will terminate VESK",
       "a template routine failed with the code '77', which has no message of its own"},
      // vesk names the general dialog by its first line.
      {"Error occurred while executing VESK Script.",
       "the template stopped with an error; the status bar says where and why"},
      // A long or unprintable bracket text is shown cut, on one line.
      {"変数または関数は定義されていません[a\x1b[2J" + std::string(100, 'b') + "]",
       "'a?[2J" + std::string(55, 'b') + "...' is neither a variable nor a function"},
      {"not a message", "the template stopped here; the message above says why"},
      // A routine's name keeps its letters; an ordinary first word does not.
      {"Error occured in procedure SetHeader: This will terminate VESK", "SetHeader could not set the header"},
      {"Error occured in procedure Message: This will terminate VESK", "Message could not give the lines asked for"},
      {"無限の待機はできません[Sleep]", "Sleep was asked to wait forever"},
      {"実行を中断しました", "the run was stopped before the template ended"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ErrorNote(C.Message), C.Note) << C.Message;
}

// A note the reading makes where it raised the error is led by what the message means when the
// message names a token, and not when that would say the same twice.
TEST(ErrorNotes, ContextNotesSayWhatTheMessageMeans) {
  const struct {
    std::string Message, Context, Note;
  } Cases[] = {
      {"文法エラーです[1]", "a string expression goes on with a number; write IntToStr(1) or '1'",
       "syntax error at '1': a string expression goes on with a number; write IntToStr(1) or '1'"},
      {"文法エラーです[]", "the expression ends where an operand should follow",
       "syntax error at the end of the statement: the expression ends where an operand should follow"},
      {"文法エラーです[for]", "FOR is written FOR v := start TO (or DOWNTO) limit DO statement",
       "syntax error in this FOR statement: FOR is written FOR v := start TO (or DOWNTO) limit DO statement"},
      {"読取専用オブジェクトには代入できません[True]", "'True' is a constant",
       "'True' cannot be assigned to: 'True' is a constant"},
      {"変数または関数は定義されていません[Foo]", "'Foo' is neither a variable nor a function: check the spelling",
       "'Foo' is neither a variable nor a function: check the spelling"},
      // Messages that name no token: the context says it all.
      {"右括弧がありません", "a '(' is not closed where the expression ends",
       "a '(' is not closed where the expression ends"},
      {"ofがありません[case]", "CASE needs OF after its selector", "CASE needs OF after its selector"},
      {"文法エラーです[1]", "", "syntax error at '1': the statement cannot be read from there on"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ErrorNote(C.Message, C.Context), C.Note) << C.Message;
}

// Where the text between the catalogue's marker lines starts and ends; false without the markers.
bool FindCatalogue(const std::string& Manual, std::size_t& From, std::size_t& To) {
  From = Manual.find(kCatalogueBegin);
  To = Manual.find(kCatalogueEnd);
  if (From == std::string::npos || To == std::string::npos || To < From) return false;
  From = Manual.find('\n', From) + 1;
  return From <= To;
}

// VESK_UPDATE_MANUAL=1 writes the table into the manuals instead of failing.
TEST(Manual, ErrorCataloguesAreTheTable) {
  const bool Update = std::getenv("VESK_UPDATE_MANUAL") != nullptr;
  for (const char* Name : kManuals) {
    const TManualLanguage Language =
        std::string_view(Name).find("/ja/") != std::string_view::npos ? TManualLanguage::Japanese
                                                                       : TManualLanguage::English;
    std::string Manual = Slurp(Source(Name));
    std::size_t From = 0, To = 0;
    ASSERT_TRUE(FindCatalogue(Manual, From, To)) << Name << " lacks the catalogue's markers";
    const std::string Shown = Manual.substr(From, To - From);
    const std::string Made = ErrorCatalogueMarkdown(Language) + "\n";
    if (Shown != Made && Update) {
      Manual.replace(From, To - From, Made);
      std::ofstream(Source(Name), std::ios::binary) << Manual;
      continue;
    }
    EXPECT_EQ(Shown, Made) << Name << " differs from host/error_notes.cpp; VESK_UPDATE_MANUAL=1 rewrites it";
  }
}

struct Result {
  std::string Out, Err;
  int Status = -1;
};

// vesk run in Dir with stdin from /dev/null.
Result RunVesk(const fs::path& Dir, const std::vector<std::string>& Args) {
  const fs::path Out = Dir / "stdout", Err = Dir / "stderr";
  std::vector<std::string> Command{VESK_BINARY};
  Command.insert(Command.end(), Args.begin(), Args.end());
  const pid_t Pid = fork();
  if (Pid == 0) {
    if (chdir(Dir.c_str()) != 0) _exit(127);
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    std::vector<char*> Argv;
    for (std::string& A : Command) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    execv(Argv[0], Argv.data());
    _exit(127);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return {Slurp(Out), Slurp(Err), WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status)};
}

struct Block {
  std::string Info, Text, Above;  // Above: the line right above the opening fence
  int Line = 0;                   // of the opening fence, from 1
};

std::vector<Block> FencedBlocks(const std::string& Manual) {
  std::vector<Block> Blocks;
  std::istringstream In(Manual);
  std::string Line, Previous;
  Block* Open = nullptr;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    if (Line.starts_with("```")) {
      if (Open) {
        Open = nullptr;
      } else {
        Blocks.push_back({Line.substr(3), "", Previous, Number});
        Open = &Blocks.back();
      }
    } else if (Open) {
      Open->Text += Line + "\n";
    }
    Previous = Line;
  }
  return Blocks;
}

std::vector<std::string> Words(std::string_view Comment) {
  std::vector<std::string> Out;
  std::istringstream In{std::string(Comment)};
  for (std::string W; In >> W;) Out.push_back(W);
  return Out;
}

TEST(Manual, ExamplesRunAsShown) {
  const fs::path Dir = fs::temp_directory_path() / ("vesk-manual-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  int Examples = 0;
  for (const char* Name : kManuals) {
    const std::vector<Block> Blocks = FencedBlocks(Slurp(Source(Name)));
    for (std::size_t I = 0; I < Blocks.size(); ++I) {
      const Block& B = Blocks[I];
      if (B.Info != "pascal" || B.Text.substr(0, B.Text.find('\n')).find("BEGIN_VESK") == std::string::npos ||
          B.Above.starts_with(kFile)) {
        continue;
      }
      ++Examples;
      const std::string Where = std::string(Name) + ":" + std::to_string(B.Line);
      const bool Check = B.Above == "<!-- vesk check -->";
      std::vector<std::string> Args{"run", "example.vesk", "--timeout", "20"};
      if (Check) Args = {"check", "example.vesk"};
      bool HasNow = Check;
      constexpr std::string_view kOptions = "<!-- vesk run ";
      if (B.Above.starts_with(kOptions) && B.Above.ends_with(" -->")) {
        const std::vector<std::string> Given =
            Words(std::string_view(B.Above).substr(kOptions.size(), B.Above.size() - kOptions.size() - 4));
        for (std::size_t K = 0; K < Given.size(); ++K) {
          Args.push_back(Given[K]);
          HasNow = HasNow || Given[K] == "--now";
          if ((Given[K] == "--ref" || Given[K] == "--data-dir") && K + 1 < Given.size()) {
            Args.push_back(Source(Given[++K]).string());
          }
        }
      }
      if (!HasNow) Args.insert(Args.end(), {"--now", "2026-12-11T09:30:00"});
      std::ofstream(Dir / "example.vesk", std::ios::binary) << B.Text;
      const Result R = RunVesk(Dir, Args);

      const Block* Out = nullptr;
      const Block* Err = nullptr;
      for (std::size_t K = I + 1; K < Blocks.size() && K <= I + 2; ++K) {
        if (Blocks[K].Info == "text" && !Out && !Err) {
          Out = &Blocks[K];
        } else if (Blocks[K].Info == "console" && !Err) {
          Err = &Blocks[K];
        } else {
          break;
        }
      }
      const bool Fails = Err && Err->Text.find(": error: ") != std::string::npos;
      EXPECT_EQ(R.Status, Fails ? 1 : 0) << Where << "\n" << R.Err;
      if (Out) {
        EXPECT_EQ(R.Out, Out->Text) << Where;
      }
      if (Err) {
        EXPECT_NE(R.Err.find(Err->Text), std::string::npos) << Where << "\nstderr:\n" << R.Err;
      } else {
        EXPECT_EQ(R.Err.find(": error: "), std::string::npos) << Where << "\n" << R.Err;
      }
      // What runs without an error checks without one (a trap it shows may draw a warning), unless
      // the manual shows the check of the same template too.
      const bool CheckShown = std::any_of(Blocks.begin(), Blocks.end(), [&](const Block& Other) {
        return Other.Above == "<!-- vesk check -->" && Other.Text == B.Text;
      });
      if (!Check && !Fails && !CheckShown) {
        const Result Checked = RunVesk(Dir, {"check", "example.vesk"});
        EXPECT_EQ(Checked.Status, 0) << Where << "\n" << Checked.Err;
      }
    }
  }
  fs::remove_all(Dir);
  EXPECT_GT(Examples, 0);
}

TEST(Manual, QuotedFilesAreTheFiles) {
  for (const char* Name : kManuals) {
    for (const Block& B : FencedBlocks(Slurp(Source(Name)))) {
      if (!B.Above.starts_with(kFile) || !B.Above.ends_with(" -->")) continue;
      const std::string Path = B.Above.substr(kFile.size(), B.Above.size() - kFile.size() - 4);
      EXPECT_EQ(B.Text, Slurp(Source(Path))) << Name << ":" << B.Line << " quotes " << Path;
    }
  }
}

TEST(Manual, HelpNamesIt) {
  const fs::path Dir = fs::temp_directory_path() / ("vesk-manual-help-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"--help"}, {"run", "--help"}}) {
    const Result R = RunVesk(Dir, Args);
    EXPECT_NE(R.Out.find("docs/manual.md (Japanese: docs/ja/manual.md)"), std::string::npos) << Args.front();
  }
  fs::remove_all(Dir);
}

}  // namespace

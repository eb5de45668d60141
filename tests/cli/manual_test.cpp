// The table of error explanations and the notes vesk makes from it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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


std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}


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
  };
  for (const auto& C : Cases) EXPECT_EQ(ErrorNote(C.Message), C.Note) << C.Message;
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

// vesk: the command line of the headless host. `vesk run` runs a template exactly as the mail
// client does when a compose window opens; `vesk check` reads templates for errors without running
// them; `vesk test` runs a library of such runs against their expected output.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/answers.h"
#include "host/check_command.h"
#include "host/golden_tests.h"
#include "host/input_file.h"
#include "host/report.h"
#include "host/run_command.h"
#include "host/run_options.h"

namespace {

using vesk::Bad;

// Written after a usage error when vesk was given no arguments, and used as the top-level help's
// opening.
constexpr const char* kUsage =
    "usage: vesk run TEMPLATE [options]\n"
    "       vesk check [options] TEMPLATE...\n"
    "       vesk test [--update] DIR...\n"
    "       vesk --help | --version\n";

constexpr const char* kRunUsage = "usage: vesk run TEMPLATE [options]\n";
constexpr const char* kCheckUsage = "usage: vesk check [options] TEMPLATE...\n";
constexpr const char* kTestUsage = "usage: vesk test [--update] DIR...\n";
constexpr const char* kManual = "The manual: docs/manual.md (Japanese: docs/ja/manual.md), also in the release zip.";

// Help texts that open with the usage lines, as the rest of the tool's messages do.
class HelpFormat : public CLI::Formatter {
 public:
  // Picks the usage text by the subcommand's name, so each help text opens with its own usage line
  // and then its description.
  std::string make_description(const CLI::App* App) const override {
    const std::string Name = App->get_name();
    const char* Usage = Name == "run"     ? kRunUsage
                        : Name == "check" ? kCheckUsage
                        : Name == "test"  ? kTestUsage
                                          : kUsage;
    return std::string(Usage) + "\n" + App->get_description() + "\n";
  }
  // Empty, so that CLI11's own usage line is not printed besides the one the description already
  // opens with.
  std::string make_usage(const CLI::App*, std::string) const override { return {}; }
  // `vesk --help` shows every subcommand's options too.
  std::string make_subcommands(const CLI::App* App, CLI::AppFormatMode) const override {
    // All mode lists each subcommand's options under the top-level help as well, not just its
    // name.
    return CLI::Formatter::make_subcommands(App, CLI::AppFormatMode::All);
  }
};

std::string RunFooter() {
  std::string Modes;
  for (const auto& [Number, Name] : vesk::NamedModes()) {
    // Numbers below 10 get three spaces and the others two, so the names line up for the numbers 0
    // to 63 that NamedModes yields.
    Modes += "  " + std::to_string(Number) + (Number < 10 ? "   " : "  ") + Name + "\n";
  }
  return std::string(
             "--answer: the values are taken in order by the dialogs that ask something. An input box\n"
             "takes the value as its text (--answer= gives an empty text); a message box with more than\n"
             "one button takes the name of a button: ") +
         vesk::kButtonNames +
         ".\n"
         "A box with only OK takes no value. With no value left an input box is cancelled and a\n"
         "message box gets its default button.\n"
         "\n"
         "--interactive: an input box takes the line typed; Enter alone keeps the preset text, \"\"\n"
         "gives an empty text, the end of input cancels.\n"
         "\n"
         "Compose modes (--mode takes the number or the name; any other number is COMP_MODE_ERR):\n" +
         Modes +
         "\n"
         "Templates and message files must be regular files of at most " + host::kMaxInputText +
         ".\n"
         "\n"
         "exit status: 0 run completed or no template, 1 run ended in an error, 2 bad usage or input\n"
         "\n" +
         kManual;
}

void AddRunOptions(CLI::App& Run, vesk::RunArguments& A) {
  Run.add_option("TEMPLATE", A.Template, "the template, UTF-8 text")->type_name("");
  // TakeLast lets a repeated option keep its last value: "--mode 1 --mode 2" gives 2. The each
  // callback sets Given for any value, an empty one included. That is why RunArguments keeps Has
  // flags instead of testing whether the text is empty.
  auto Single = [&](const char* Name, std::string& Value, bool& Given, const char* Type, const char* Help) {
    Run.add_option(Name, Value, Help)
        ->type_name(Type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->each([&Given](const std::string&) { Given = true; });
  };
  // With expected(1) and no extra arguments, each --answer or --signature takes exactly one word.
  // Repeating the option collects every word in order.
  auto Many = [&](const char* Name, std::vector<std::string>& Values, const char* Type, const char* Help) {
    Run.add_option(Name, Values, Help)
        ->type_name(Type)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  Single("--ref", A.Ref, A.HasRef, "FILE", "the message replied to or forwarded (RFC 5322 .eml)");
  Single("--mode", A.Mode, A.HasMode, "MODE", "compose mode, a number or a name (default COMP_REPLY with --ref, else COMP_NEW)");
  Single("--now", A.Now, A.HasNow, "YYYY-MM-DDTHH:MM:SS", "the local clock (default the real one)");
  Single("--locale", A.Locale, A.HasLocale, "ja-JP|en-US", "system locale (default ja-JP)");
  Single("--data-dir", A.DataDir, A.HasDataDir, "DIR", "the client's data folder (default the current directory)");
  Many("--signature", A.Signatures, "NAME", "a signature entry; repeatable (default one entry Default)");
  Many("--answer", A.Answers, "TEXT", "the next dialog's answer; repeatable (see below)");
  Single("--timeout", A.Timeout, A.HasTimeout, "SECONDS", "end the run after that long, reading included");
  Single("--color", A.Color, A.HasColor, "auto|always|never",
         "colour diagnostics (auto: on a terminal, unless TERM is unset or dumb)");
  Run.add_flag("--interactive", A.Interactive, "ask dialogs on the terminal (the default when stdin is one)");
  Run.add_flag("--trace", A.Trace, "print each statement and assignment on stderr as it runs");
}

// The help or version text for E, written as vesk's other output is: a failure to write it is an
// error, not a silent success.
int ExitWith(const CLI::App& App, const CLI::Error& E) {
  std::ostringstream Out, Err;
  // App.exit writes into string streams, so that a failed write to stdout is found by WriteAll.
  // With SIGPIPE ignored, a closed stdout shows up there as an error rather than ending the
  // process. Otherwise the status is the one App.exit gives.
  const int Status = App.exit(E, Out, Err);
  int Error = 0;
  if (!vesk::WriteAll(STDOUT_FILENO, Out.str(), Error)) {
    std::fprintf(stderr, "vesk: error: cannot write to stdout: %s\n", std::strerror(Error));
    return 1;
  }
  std::fputs(Err.str().c_str(), stderr);
  return Status;
}

// The first word that no option or argument took, as a message: "unknown option '--x'", or
// NonOption (such as "unexpected argument") for any other word.
void RefuseExtras(const std::vector<std::string>& Extras, const char* NonOption) {
  if (Extras.empty()) return;
  const std::string& First = Extras.front();
  // Only the first extra word is named. A lone "-" is not taken as an option and gets the
  // NonOption text.
  if (First.size() > 1 && First[0] == '-') Bad("unknown option '" + First + "'");
  Bad(NonOption + (" '" + First + "'"));
}

int Main(int Argc, char** Argv) {
  CLI::App App("Runs templates of the Veskera plug-in without the mail client.", "vesk");
  App.formatter(std::make_shared<HelpFormat>());
  // With extras allowed at every level, CLI11 collects unknown words instead of throwing.
  // RefuseExtras then words them in vesk's own form after parsing.
  App.allow_extras();
  App.set_version_flag("--version", "vesk " VESK_VERSION);
  App.footer(std::string("vesk run --help also lists the compose modes, the --answer values and the input limits.\n") +
             kManual);

  vesk::RunArguments RunArgs;
  CLI::App* Run = App.add_subcommand(
      "run",
      "Puts TEMPLATE (UTF-8) into a compose window and runs it as the mail client would.\n"
      "stdout: the compose text after the run. stderr: each dialog as one line [Title] text,\n"
      "diagnostics, then header:, attach:, signature: and caret: lines. In dialog and effect lines\n"
      "control characters are written as \\r, \\n, \\t or \\xNN and a backslash as \\\\; in a\n"
      "dialog's title and text a line break (CR LF, LF CR or LF) is \\n.");
  Run->allow_extras();
  Run->footer(RunFooter());
  AddRunOptions(*Run, RunArgs);

  std::vector<std::string> TestDirs;
  bool Update = false;
  CLI::App* Test = App.add_subcommand(
      "test",
      "Runs every case under each DIR and compares its output with the expected output beside it.\n"
      "A case is a folder holding exactly one *.vesk template, optionally message.eml (the --ref),\n"
      "optionally options (vesk run arguments, one option per line, paths relative to the case\n"
      "folder), and expected.stdout and expected.stderr (--update writes them). Each case runs in\n"
      "its own process with the case folder as working directory, a scratch copy of it (or of the\n"
      "folder its --data-dir names) as data folder, so that what a run writes stays out of the\n"
      "library, and --now 2026-12-11T09:30:00 and --locale ja-JP unless its options say otherwise.\n"
      "A folder with no template of its own is a case when its options have a line\n"
      "--template PATH, so that several cases share one template; subfolders of a case are\n"
      "searched for cases too.");
  Test->allow_extras();
  Test->footer(
      "Case files must be regular files of at most " + std::string(host::kMaxInputText) +
      ".\n"
      "\n"
      "exit status: 0 every case passed, 1 a case failed (or the output could not be written), 2 bad\n"
      "usage or a DIR that holds no case");
  // An empty type name keeps a type tag off the positional argument in the help text.
  Test->add_option("DIR", TestDirs, "a folder of cases, or a case")->type_name("");
  Test->add_flag("--update", Update, "write the expected files from the current output");

  std::vector<std::string> CheckFiles;
  std::string CheckLocale, CheckColor;
  bool Werror = false;
  CLI::App* Check = App.add_subcommand(
      "check",
      "Reads each TEMPLATE (UTF-8) as a run reads it, without running anything: every branch of\n"
      "every IF and CASE and every loop body, whether or not a run would reach it. Reports each\n"
      "error a run raises on reaching a text, and warnings for texts the language accepts but that\n"
      "seldom mean what they say, on stderr in the form of vesk run's diagnostics.");
  Check->allow_extras();
  Check->footer(
      "exit status: 0 no error found (warnings allowed, unless --Werror), 1 an error found, 2 bad\n"
      "usage or a template that cannot be read\n"
      "\n" +
      std::string(kManual));
  Check->add_option("TEMPLATE", CheckFiles, "a template, UTF-8 text")->type_name("");
  Check->add_option("--locale", CheckLocale, "system locale, which decides the code page (default ja-JP)")
      ->type_name("ja-JP|en-US")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  Check->add_option("--color", CheckColor, "colour diagnostics (auto: on a terminal, unless TERM is unset or dumb)")
      ->type_name("auto|always|never")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  Check->add_flag("--Werror", Werror, "a warning makes the exit status 1 too");

  // CLI11 takes "--answer=" for a missing value; it is an empty one, as "--answer ''" is.
  std::vector<std::string> Args;
  for (int I = 1; I < Argc; ++I) {
    const std::string A = Argv[I];
    // Only a word that starts with "--", has a name, and has its one '=' as the last character is
    // split. "--answer=" becomes "--answer" followed by an empty word, while "--answer=a=" passes
    // whole.
    if (A.size() > 3 && A.compare(0, 2, "--") == 0 && A.back() == '=' && A.find('=') == A.size() - 1) {
      Args.push_back(A.substr(0, A.size() - 1));
      Args.emplace_back();
    } else {
      Args.push_back(A);
    }
  }
  std::reverse(Args.begin(), Args.end());  // CLI11 takes the words last first
  try {
    App.parse(Args);
  } catch (const CLI::CallForHelp& E) {
    return ExitWith(App, E);
  } catch (const CLI::CallForVersion& E) {
    return ExitWith(App, E);
  } catch (const CLI::ArgumentMismatch& E) {
    // "--ref: 1 required TEXT missing"
    const std::string What = E.what();
    // The text before the first colon is the option's name, so the message becomes "option --ref
    // needs a value".
    Bad("option " + What.substr(0, What.find(':')) + " needs a value");
  } catch (const CLI::ParseError& E) {
    Bad(E.what());
  }

  // The subcommands are tried in the order run, check, test. With none parsed, the leftover words
  // at the top level are reported as an unknown command.
  if (Run->parsed()) {
    RefuseExtras(Run->remaining(), "unexpected argument");
    vesk::RunOptions O = vesk::CheckRunArguments(RunArgs);
    // Interactive is switched on when stdin is a terminal, but only after the arguments have been
    // checked, so --interactive itself needs no terminal.
    if (!O.Interactive) O.Interactive = isatty(STDIN_FILENO) != 0;
    return vesk::RunCommand(O);
  }
  if (Check->parsed()) {
    RefuseExtras(Check->remaining(), "unexpected argument");
    // Checked before the options, so a check with no template fails with this message whatever
    // else was given.
    if (CheckFiles.empty()) Bad("check needs a TEMPLATE file");
    vesk::CheckOptions O;
    O.Templates = CheckFiles;
    // count tells whether the option was given at all. Without it, CheckOptions' defaults stand;
    // with it, even an empty value goes to ParseLocale, which refuses it.
    if (Check->count("--locale") > 0) O.Locale = vesk::ParseLocale(CheckLocale);
    if (Check->count("--color") > 0) O.Color = vesk::ParseColor(CheckColor);
    O.WarningsAreErrors = Werror;
    return vesk::CheckCommand(O);
  }
  if (Test->parsed()) {
    RefuseExtras(Test->remaining(), "unexpected argument");
    if (TestDirs.empty()) Bad("test needs a DIR");
    return vesk::TestCommand(TestDirs, Update);
  }
  RefuseExtras(App.remaining(), "unknown command");
  // Bad never returns, so Main needs no return statement after it.
  Bad("no command given");
}

}  // namespace

int main(int Argc, char** Argv) {
  // A run copies the message from stage to stage, freeing one large text and then allocating
  // the next: kept in the heap rather than returned to the system, the memory is not mapped and
  // cleared again each time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // Free memory at the top of the heap is kept up to 256 MiB. Allocations below the 64 MiB mmap
  // threshold set just above come from the heap.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // A closed stdout is then a write error that vesk reports, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Main(Argc, Argv);
  } catch (const vesk::UsageError& E) {
    std::fprintf(stderr, "vesk: %s\n", E.Text.c_str());
    if (Argc < 2) std::fputs(kUsage, stderr);
    return 2;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "vesk: error: %s\n", E.what());
    return 1;
  }
}

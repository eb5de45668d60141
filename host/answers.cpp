// Dialog answers from the command line and from the terminal.
#include "host/answers.h"

#include <cstdio>
#include <iostream>

#include "host/input_file.h"
#include "host/report.h"

namespace vesk {

namespace desk = platform::desktop;

namespace {

// One button of a message box: Name is what an --answer value and a typed first letter are matched
// against, Label is printed in the terminal prompt after the bracketed first letter, and Id is the
// result put in DialogAnswer::Button.
struct Button {
  const char* Name;  // lower case, as --answer takes it
  const char* Label;
  int Id;
};

// The buttons of each MessageBoxA type (the low four bits of the flags), in their order on the box.
std::vector<Button> ButtonsOf(std::uint32_t Flags) {
  // Only the low four bits choose the set. For example, flags 0x24 give 4, which is Yes and No.
  // The values 0 and 7 to 15 fall to OK alone.
  switch (Flags & 0xF) {
    case 1: return {{"ok", "OK", 1}, {"cancel", "Cancel", 2}};
    case 2: return {{"abort", "Abort", 3}, {"retry", "Retry", 4}, {"ignore", "Ignore", 5}};
    case 3: return {{"yes", "Yes", 6}, {"no", "No", 7}, {"cancel", "Cancel", 2}};
    case 4: return {{"yes", "Yes", 6}, {"no", "No", 7}};
    case 5: return {{"retry", "Retry", 4}, {"cancel", "Cancel", 2}};
    case 6: return {{"cancel", "Cancel", 2}, {"try", "Try Again", 10}, {"continue", "Continue", 11}};
    default: return {{"ok", "OK", 1}};
  }
}

// Folds ASCII letters only. Every other byte, including each byte of a UTF-8 sequence, passes
// through unchanged, so "YES" matches "yes".
std::string Lower(std::string S) {
  for (char& C : S) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  }
  return S;
}

// Joins the names with ", ". Yes and No give "yes, no", which the warning lists as the choices.
std::string Names(const std::vector<Button>& Buttons) {
  std::string Out;
  for (const Button& B : Buttons) Out += (Out.empty() ? "" : ", ") + std::string(B.Name);
  return Out;
}

}  // namespace

// The values become a queue. Each dialog that takes a value pops it from the front, so the values
// answer the dialogs in the order they appear.
QueuedAnswers::QueuedAnswers(std::vector<std::string> Values) : Values_(Values.begin(), Values.end()) {}

desk::DialogAnswer QueuedAnswers::operator()(const desk::DialogRequest& R) {
  desk::DialogAnswer A;
  if (R.Type == desk::DialogRequest::Kind::InputBox) {
    // An input box with no value left is cancelled, not given an empty text.
    if (Values_.empty()) {
      A.Button = platform::IDCANCEL;
      return A;
    }
    A.Button = platform::IDOK;
    A.Input = platform::FromUtf8(Values_.front());
    Values_.pop_front();
    return A;
  }
  // The default is set first, so every return below that finds no match still gives the box its
  // default button.
  A.Button = desk::DefaultButton(R.Flags);
  const std::vector<Button> Buttons = ButtonsOf(R.Flags);
  // An OK-only box has fewer than two buttons, so it takes no value and leaves the queue for the
  // next dialog that asks something.
  if (Buttons.size() < 2 || Values_.empty()) return A;
  // The front is copied before the pop because the reference would not survive it.
  const std::string Value = Values_.front();
  Values_.pop_front();
  // The lowered value is compared with each Name. "Retry" on an abort/retry/ignore box becomes
  // "retry" and gives Id 4.
  for (const Button& B : Buttons) {
    if (Lower(Value) == B.Name) {
      A.Button = B.Id;
      return A;
    }
  }
  // An unmatched value is still consumed and the box gets its default, so later dialogs keep
  // receiving their own values.
  std::fprintf(stderr, "vesk: warning: --answer '%s' is no button of the message box [%s] (%s): it gets its default\n",
               EscapeEffect(Value).c_str(), EscapeDialog(Utf8(R.Caption)).c_str(), Names(Buttons).c_str());
  return A;
}

desk::DialogAnswer AskOnTerminal(const desk::DialogRequest& R) {
  std::fputs(DialogLine(R).c_str(), stderr);
  desk::DialogAnswer A;
  std::string Line;
  if (R.Type == desk::DialogRequest::Kind::InputBox) {
    std::fprintf(stderr, "  answer [%s] (Enter keeps it, \"\" for an empty text, end of input cancels): ",
                 EscapeDialog(Utf8(R.Default)).c_str());
    std::fflush(stderr);
    // End of input, or a failed read, cancels the input box.
    if (!std::getline(std::cin, Line)) {
      A.Button = platform::IDCANCEL;
      return A;
    }
    A.Button = platform::IDOK;
    // Two typed quotes are the only way to ask for an empty text, because a bare Enter keeps the
    // preset.
    if (Line == "\"\"") {
      A.Input = std::string();
    } else if (Line.empty()) {
      A.Input = std::string(R.Default);
    } else {
      A.Input = platform::FromUtf8(Line);
      // A nonzero result from comparing the typed line with its conversion brings the warning, but
      // the answer stays OK with the converted text.
      if (host::FirstLossyLine(Line, *A.Input) != 0) {
        std::fprintf(stderr, "vesk: warning: the answer typed: characters that code page %d lacks became '?'\n",
                     platform::CodePage());
      }
    }
    return A;
  }
  const std::vector<Button> Buttons = ButtonsOf(R.Flags);
  const int Default = desk::DefaultButton(R.Flags);
  std::string Prompt = " ";
  // Builds the prompt from each button's first letter and the rest of its Label. Yes/No/Cancel
  // gives "  [y]es [n]o [c]ancel".
  for (const Button& B : Buttons) Prompt += std::string(" [") + B.Name[0] + "]" + (B.Label + 1);
  // The prompt repeats until the first character of a line matches a button. Only that character
  // counts, so "yes please" gives 'y'.
  for (;;) {
    std::fputs((Prompt + " (Enter: default) ").c_str(), stderr);
    std::fflush(stderr);
    // An empty line or end of input gives the default, so the loop cannot spin forever once stdin
    // is exhausted.
    if (!std::getline(std::cin, Line) || Line.empty()) {
      A.Button = Default;
      return A;
    }
    // The first button in box order whose name starts with the lowered letter wins.
    const char K = Lower(Line.substr(0, 1))[0];
    for (const Button& B : Buttons) {
      if (B.Name[0] == K) {
        A.Button = B.Id;
        return A;
      }
    }
  }
}

}  // namespace vesk

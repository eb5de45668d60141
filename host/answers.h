// Answering dialogs in place of the user: from the --answer values, or on the terminal.
//
// --answer values are taken in order by the dialogs that ask something: input boxes (the value is
// the text typed) and message boxes with more than one button (the value names the button: ok,
// cancel, yes, no, abort, retry, ignore, try, continue; any letter case). A message box with only
// OK takes no value. An input box with no value left is cancelled; a message box gets its default
// button.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/posix/desktop.h"

namespace vesk {

class QueuedAnswers {
 public:
  // Values in UTF-8.
  explicit QueuedAnswers(std::vector<std::string> Values);
  platform::desktop::DialogAnswer operator()(const platform::desktop::DialogRequest& R);

 private:
  std::deque<std::string> Values_;
};

// Shows the dialog on stderr and reads the answer from stdin. An input box takes the line typed;
// Enter alone keeps the preset text, "" (two double quotes) gives an empty text, and the end of
// input cancels. A message box takes the first letter of a button; Enter gives the default.
platform::desktop::DialogAnswer AskOnTerminal(const platform::desktop::DialogRequest& R);

// "yes, no" for the help text.
inline constexpr const char* kButtonNames = "ok, cancel, yes, no, abort, retry, ignore, try, continue";

}  // namespace vesk

// --trace: each statement on stderr as it is about to run, and each assignment's new value.
//
//   reply.vesk:9: Println(s + 1);
//     s := 'Dear'
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The lines of a template's UTF-8 text, split as the plug-in splits the compose text.
std::vector<std::string_view> SourceLines(std::string_view Text);
// Line from its Column-th character (counted from 1) on.
std::string_view FromColumn(std::string_view Line, int Column);

class Tracer {
 public:
  // The most characters of a statement's text or a value shown; the rest is cut, the cut marked
  // with "...". A loop that assigns a 10 MB string is traced in short lines.
  static constexpr std::size_t kWidth = 120;

  Tracer(std::string File, std::FILE* Out) : File_(std::move(File)), Out_(Out) {}

  // TextUtf8 is the statement as written; only its first line is shown, control characters as '?'.
  void Statement(int Line, std::string_view TextUtf8);
  // The name and the value (written as a literal) as the interpreter gives them, in the code page;
  // control characters in the value are written as in effect lines.
  void Assignment(std::string_view Name, std::string_view Value);

 private:
  std::string File_;
  std::FILE* Out_;
};

}  // namespace vesk

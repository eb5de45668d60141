// --trace: each statement on stderr as it is about to run, and each assignment's new value.
//
//   reply.vesk:9: Println(s + 1);
//     s := 'Dear'
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vesk {

class Tracer {
 public:
  Tracer(std::string File, std::FILE* Out) : File_(std::move(File)), Out_(Out) {}

  // TextUtf8 is the statement as written; only its first line is shown.
  void Statement(int Line, std::string_view TextUtf8);
  void Assignment(std::string_view NameUtf8, std::string_view ValueUtf8);

 private:
  std::string File_;
  std::FILE* Out_;
};

}  // namespace vesk

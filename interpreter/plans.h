// Plans: what reading a text once found out, kept so that the text can run again without being read.
//
// A plan is what the reader records when it reads a text with the recording action: for an
// expression, its operations in the order they run, with the records its names found; for a
// statement, its form and the texts it cut out. A plan holds while the tables stand as they stood
// (TPPACore::TablesStamp): every use checks that first. It is made only when the reading raised no
// error, and an expression's plan may call the owner only as its last step that looks anything up,
// since the owner may change the tables. So a plan does what the reading would do, in the same
// order, with the same errors. Internal to the interpreter.
#pragma once

#include <cstdint>

struct TPPAPlan {
  virtual ~TPPAPlan() = default;
  // Whether it was made under the tables of that stamp, ready or not.
  bool MadeUnder(std::uint64_t TablesStamp) const { return Stamp == TablesStamp; }
  // Whether it holds under the tables of that stamp: made under them, and ready to run. Every use
  // of a plan asks this first: what a plan keeps is valid only while it holds.
  bool Holds(std::uint64_t TablesStamp) const { return Ready && Stamp == TablesStamp; }

  std::uint64_t Stamp = 0;    // the tables' stamp the plan was made against
  std::uint8_t Attempts = 0;  // plans made for this use of the text so far
  bool Ready = false;         // false: the text cannot be planned under Stamp
  mutable int Running = 0;    // runs in progress that may reach the owner (such a plan is never replaced)
};

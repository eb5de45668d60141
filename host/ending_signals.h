// The signals that end vesk from outside, for the commands that must end what they started first:
// `vesk run` the program a template waits for, which leads a process group of its own that the
// terminal's Ctrl-C does not reach, and `vesk test` the run of its case and the case's scratch
// folder.
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace vesk {

inline constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

sigset_t EndingSignals();

// Sets Handler for each of the ending signals that is not ignored; while it runs, all of them wait.
void HandleEndingSignals(void (*Handler)(int));

// Gives each ending signal that has a handler its default action back, as exec does: for a child
// between fork and exec.
void DefaultEndingSignals();

// Ends the process as the default action of Signal does, so that a shell reports 128 + Signal (130
// for SIGINT, 143 for SIGTERM). Safe in a signal handler.
[[noreturn]] void EndBySignal(int Signal) noexcept;

// A thread that holds the ending signals back, so that their handler runs on the thread that
// starts and waits for programs (which holds them back itself only while one starts).
template <typename Fn>
std::thread ThreadWithoutEndingSignals(Fn&& F) {
  const sigset_t Ending = EndingSignals();
  sigset_t Before;
  pthread_sigmask(SIG_BLOCK, &Ending, &Before);
  std::thread T(std::forward<Fn>(F));
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  return T;
}

}  // namespace vesk

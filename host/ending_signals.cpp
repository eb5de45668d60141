#include "host/ending_signals.h"

#include <pthread.h>
#include <unistd.h>

namespace vesk {

sigset_t EndingSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int S : kEndingSignals) sigaddset(&Set, S);
  return Set;
}

void HandleEndingSignals(void (*Handler)(int)) {
  struct sigaction Action {};
  Action.sa_handler = Handler;
  Action.sa_mask = EndingSignals();
  for (int S : kEndingSignals) {
    // One that vesk was started to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction Old {};
    if (sigaction(S, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN) sigaction(S, &Action, nullptr);
  }
}

void DefaultEndingSignals() {
  for (int S : kEndingSignals) {
    struct sigaction Old {};
    if (sigaction(S, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN) std::signal(S, SIG_DFL);
  }
}

void EndBySignal(int Signal) noexcept {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  // A handler runs with the signal held back: let through, it ends the process as it is raised.
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  pthread_sigmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Signal);
  _exit(128 + Signal);
}

}  // namespace vesk

/*
 * Tests the desktop message pump. ProcessMessages delivers posted messages to window handlers in
 * order, and timers tick from the pump. WaitMessage blocks until something is queued or due, but
 * never forever. Sleep waits without delivering anything. Instant waits skip real time. Reset
 * discards the queue and the timers. Reset runs before and after each test because windows, queue
 * and timers outlive a single test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/posix/desktop.h"

namespace {

namespace desktop = platform::desktop;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pump : public ::testing::Test {
 protected:
  void SetUp() override { desktop::Reset(); }
  void TearDown() override { desktop::Reset(); }

  // A window that records the messages it gets.
  platform::WindowHandle Recorder(std::vector<std::uint32_t>& Got) {
    desktop::WindowInit Init;
    Init.ClassName = "Recorder";
    Init.Handler = [&Got](platform::WindowHandle, std::uint32_t M, std::uintptr_t, std::intptr_t) {
      Got.push_back(M);
      if (M == 666) throw std::runtime_error("handler failure");
      return std::intptr_t{0};
    };
    return desktop::CreateWindow(std::move(Init));
  }
};

TEST_F(Pump, DeliversWhatIsQueuedInOrderAndDropsExceptions) {
  std::vector<std::uint32_t> Got;
  const auto W = Recorder(Got);
  EXPECT_FALSE(platform::MessagePending());
  desktop::PostMessage(W, 1, 0, 0);
  desktop::PostMessage(W, 666, 0, 0);
  desktop::PostMessage(W, 2, 0, 0);
  desktop::PostMessage(0x1234, 3, 0, 0);  // no such window: dropped
  EXPECT_TRUE(platform::MessagePending());
  platform::ProcessMessages();
  // Message 2 arrives after 666 threw, so a failing handler does not end the round.
  EXPECT_EQ(Got, (std::vector<std::uint32_t>{1, 666, 2}));
  EXPECT_FALSE(platform::MessagePending());
}

TEST_F(Pump, AMessagePostedByAHandlerWaitsForTheNextRound) {
  int Rounds = 0;
  desktop::WindowInit Init;
  Init.Handler = [&Rounds](platform::WindowHandle Self, std::uint32_t M, std::uintptr_t, std::intptr_t) {
    ++Rounds;
    // Reposting from inside the handler would loop forever if a round drained until the queue was
    // empty. Rounds going 1 and then 2 shows each call delivers only what was queued before it.
    desktop::PostMessage(Self, M, 0, 0);
    return std::intptr_t{0};
  };
  const auto W = desktop::CreateWindow(std::move(Init));
  desktop::PostMessage(W, 7, 0, 0);
  platform::ProcessMessages();
  EXPECT_EQ(Rounds, 1);
  platform::ProcessMessages();
  EXPECT_EQ(Rounds, 2);
}

TEST_F(Pump, TimersTickFromThePumpAndWakeWaitMessage) {
  int Ticks = 0;
  // Long enough that a busy machine does not make it due before the first checks.
  const auto Id = desktop::SetTimer(200ms, [&Ticks] { ++Ticks; });
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 0);  // not due yet
  EXPECT_FALSE(platform::MessagePending());

  const auto Start = Clock::now();
  platform::WaitMessage();
  // 100ms is a lower bound with margin below the 200ms period. It shows the wait really blocked
  // until the timer was due.
  EXPECT_GE(Clock::now() - Start, 100ms);
  // A timer that has come due counts as a pending message.
  EXPECT_TRUE(platform::MessagePending());
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 1);

  desktop::KillTimer(Id);
  platform::Sleep(250);
  platform::ProcessMessages();
  // Sleeping 250ms, past another full period, brings no tick after KillTimer.
  EXPECT_EQ(Ticks, 1);
}

TEST_F(Pump, ATickMayKillItsOwnTimerAndThrow) {
  int Ticks = 0;
  std::uintptr_t Id = 0;
  // Id is captured by reference and assigned before the first pump, so the callback kills its own
  // timer. The second ProcessMessages shows the timer stays dead and the throw did not escape.
  Id = desktop::SetTimer(0ms, [&] {
    ++Ticks;
    desktop::KillTimer(Id);
    throw std::runtime_error("tick failure");
  });
  platform::ProcessMessages();
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 1);
}

TEST_F(Pump, WaitMessageNeverHangs) {
  std::vector<std::uint32_t> Got;
  const auto W = Recorder(Got);

  desktop::PostMessage(W, 1, 0, 0);
  auto Start = Clock::now();
  platform::WaitMessage();  // a queued message ends it at once
  EXPECT_LT(Clock::now() - Start, 1s);

  platform::ProcessMessages();
  Start = Clock::now();
  platform::WaitMessage();  // nothing that could ever wake it: returns after a short wait
  EXPECT_LT(Clock::now() - Start, 1s);

  // A message posted by another thread wakes a waiting pump.
  std::thread Poster([W] {
    // The short delay lets the post arrive while WaitMessage is already blocking.
    std::this_thread::sleep_for(5ms);
    desktop::PostMessage(W, 2, 0, 0);
  });
  // A far-off timer gives the wait something to wait for, so returning well under 5s shows that
  // the other thread's post woke it.
  desktop::SetTimer(10s, [] {});
  Start = Clock::now();
  platform::WaitMessage();
  EXPECT_LT(Clock::now() - Start, 5s);
  Poster.join();
  EXPECT_TRUE(platform::MessagePending());
}

TEST_F(Pump, SleepWaitsWithoutPumping) {
  std::vector<std::uint32_t> Got;
  desktop::PostMessage(Recorder(Got), 1, 0, 0);
  const auto Start = Clock::now();
  platform::Sleep(20);
  EXPECT_GE(Clock::now() - Start, 20ms);
  // Sleep delivered nothing, although a message was queued.
  EXPECT_TRUE(Got.empty());
}

TEST_F(Pump, InstantWaitsMakeDueWhatWouldHaveComeDue) {
  int Ticks = 0;
  desktop::SetTimer(3s, [&Ticks] { ++Ticks; });
  desktop::SetInstantWaits(true);
  const auto Start = Clock::now();
  // With instant waits, waits count toward timers without taking real time. After one second the
  // 3s timer is not due. WaitMessage runs on to 3s. Sleeping 5000 more carries past 6s, so exactly
  // one more tick comes. All of this takes under 2s of real time.
  platform::Sleep(1000);  // the timer would not have come due within a second
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 0);
  platform::WaitMessage();  // but a wait lasts until it does
  EXPECT_TRUE(platform::MessagePending());
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 1);
  platform::Sleep(5000);
  platform::ProcessMessages();
  EXPECT_EQ(Ticks, 2);
  EXPECT_LT(Clock::now() - Start, 2s);

  // Reset turns instant waits off again, so the next Sleep takes real time.
  desktop::Reset();
  const auto Slept = Clock::now();
  platform::Sleep(20);
  EXPECT_GE(Clock::now() - Slept, 20ms);
}

TEST_F(Pump, ResetForgetsQueueAndTimers) {
  std::vector<std::uint32_t> Got;
  desktop::PostMessage(Recorder(Got), 1, 0, 0);
  int Ticks = 0;
  desktop::SetTimer(0ms, [&Ticks] { ++Ticks; });
  // Reset drops both the queued message and the 0ms timer before either can run.
  desktop::Reset();
  EXPECT_FALSE(platform::MessagePending());
  platform::ProcessMessages();
  EXPECT_TRUE(Got.empty());
  EXPECT_EQ(Ticks, 0);
}

}  // namespace

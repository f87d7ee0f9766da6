/*
 * Checks the win:: time functions against the system's own sources: elapsed time against
 * steady_clock, calendar fields against localtime_r and process ids against getpid. Millisecond
 * readings are compared by unsigned subtraction, which stays right when the counter wraps between
 * them. Tests that need a second process fork one with ChildProcess and learn its answer from the
 * exit code or through a PipeSignal. The tick offset and the number of open timer periods are read
 * before a test changes them and must be the same again afterwards.
 */
#include "Clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <time.h>
#include <vector>

#include "ChildProcess.h"
#include "PipeSignal.h"

namespace {

using namespace std::chrono_literals;

TEST(Clock, TimeGetTimeCountsMillisecondsAcrossSleeps) {
  const auto start = std::chrono::steady_clock::now();
  const win::DWORD before = win::timeGetTime();
  win::Sleep(30);
  const win::DWORD after = win::timeGetTime();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // Unsigned subtraction gives the true distance across a wrap too: before 0xFFFFFFF0 and after
  // 0x10 give 32.
  EXPECT_GE(after - before, 30u);
  // Loose, because a sleep may overrun on a busy machine, yet it still catches a wrong unit: 30 ms
  // counted in microseconds would give 30000.
  EXPECT_LT(after - before, 5000u);
}

TEST(Clock, TimeGetTimeIsTheSameClockInEveryProcess) {
  testing_support::PipeSignal fromChild;
  const win::DWORD before = win::timeGetTime();
  testing_support::ChildProcess child([&] {
    const win::DWORD value = win::timeGetTime();
    // The value travels as four chars, lowest byte first; the receiving loop has to use the same
    // shifts in the same order.
    for (int shift = 0; shift < 32; shift += 8) fromChild.Send(static_cast<char>(value >> shift));
    return 0;
  });
  win::DWORD childValue = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = fromChild.Receive();
    ASSERT_TRUE(byte);
    // The step through unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be extended with ones and spoil the higher bytes.
    childValue |= static_cast<win::DWORD>(static_cast<unsigned char>(*byte)) << shift;
  }
  const win::DWORD after = win::timeGetTime();
  // Tests before <= childValue <= after in a way that survives a wrap. A child value one below
  // before would give 0xFFFFFFFF, far more than after - before.
  EXPECT_LE(childValue - before, after - before);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(Clock, TickCountSeamWrapsAndIsRestored) {
  const win::DWORD offsetBefore = win::TickOffset();
  {
    // Puts the counter 21 steps before zero, so the wrap comes after about 21 ms of real time.
    win::ScopedTickCount nearWrap(0xFFFFFFFFu - 20);
    const win::DWORD start = win::timeGetTime();
    EXPECT_GE(start, 0xFFFFFFFFu - 20);
    // Wait until the counter wrapped; the unsigned difference stays small.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // A reading below start is the sign of the wrap; the deadline ends the loop if the counter
    // stands still.
    win::DWORD now = start;
    while (now >= start && std::chrono::steady_clock::now() < deadline) now = win::timeGetTime();
    ASSERT_LT(now, start) << "the counter did not wrap";
    // With start 0xFFFFFFEB and now 3, the difference is 24.
    EXPECT_LT(now - start, 1000u);
  }
  // nearWrap has left its scope, so its destructor must have put the old offset back.
  EXPECT_EQ(win::TickOffset(), offsetBefore);
  {
    // A machine that started a second ago.
    win::ScopedTickCount justStarted(1000);
    const win::DWORD now = win::timeGetTime();
    EXPECT_GE(now, 1000u);
    EXPECT_LT(now, 60000u);
  }
}

TEST(Clock, TimerPeriodsAreCheckedAndBalanced) {
  win::TIMECAPS caps{};
  ASSERT_EQ(win::timeGetDevCaps(&caps, sizeof caps), win::TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_EQ(win::timeGetDevCaps(nullptr, sizeof caps), win::TIMERR_NOCANDO);
  EXPECT_EQ(win::timeGetDevCaps(&caps, sizeof caps - 1), win::TIMERR_NOCANDO);

  const int outstanding = win::OutstandingTimerPeriods();
  // The steps depend on their order. Period 1 is begun twice and 5 once, so ending 2 fails, and so
  // do the second end of 5 and the third end of 1, whose begins are used up. Three begins and
  // three ends succeed, which brings the count back to where it started.
  struct Step {
    bool begin;
    win::UINT period;
    win::MMRESULT expected;
  } steps[] = {
      {true, 0, win::TIMERR_NOCANDO},       {true, 1000001, win::TIMERR_NOCANDO},
      {true, 1, win::TIMERR_NOERROR},       {true, 1, win::TIMERR_NOERROR},
      {true, 5, win::TIMERR_NOERROR},       {false, 2, win::TIMERR_NOCANDO},
      {false, 1, win::TIMERR_NOERROR},      {false, 5, win::TIMERR_NOERROR},
      {false, 5, win::TIMERR_NOCANDO},      {false, 1, win::TIMERR_NOERROR},
      {false, 1, win::TIMERR_NOCANDO},
  };
  // Counts from the value found at the start, so the test does not need it to be zero.
  int expectedOutstanding = outstanding;
  for (const auto& step : steps) {
    const auto result = step.begin ? win::timeBeginPeriod(step.period) : win::timeEndPeriod(step.period);
    EXPECT_EQ(result, step.expected) << (step.begin ? "begin " : "end ") << step.period;
    if (result == win::TIMERR_NOERROR) expectedOutstanding += step.begin ? 1 : -1;
    EXPECT_EQ(win::OutstandingTimerPeriods(), expectedOutstanding);
  }
  EXPECT_EQ(win::OutstandingTimerPeriods(), outstanding);
  EXPECT_EQ(win::OutstandingTimerPeriods(1), 0);
}

TEST(Clock, PerformanceCounterRunsInNanoseconds) {
  win::LARGE_INTEGER frequency{}, first{}, second{};
  ASSERT_TRUE(win::QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
  ASSERT_TRUE(win::QueryPerformanceCounter(&first));
  win::Sleep(5);
  ASSERT_TRUE(win::QueryPerformanceCounter(&second));
  // At 1'000'000'000 counts a second, 5 ms are 5'000'000 counts.
  EXPECT_GE(second.QuadPart - first.QuadPart, 5'000'000);
  EXPECT_FALSE(win::QueryPerformanceCounter(nullptr));
  EXPECT_FALSE(win::QueryPerformanceFrequency(nullptr));
}

TEST(Clock, LocalTimeMatchesTheCalendar) {
  win::SYSTEMTIME now{};
  auto wallSecond = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  std::time_t second = 0;
  // Read until no second boundary fell between the two readings.
  for (;;) {
    second = wallSecond();
    win::GetLocalTime(&now);
    // The same second on both sides means that the reading between them belongs to it. Otherwise a
    // time taken at 11:59:59 could be compared with 12:00:00.
    if (wallSecond() == second) break;
  }
  std::tm expected{};
  ::localtime_r(&second, &expected);
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 is 124 and 2 there, but 2024 and 3
  // in SYSTEMTIME.
  EXPECT_EQ(now.wYear, expected.tm_year + 1900);
  EXPECT_EQ(now.wMonth, expected.tm_mon + 1);
  EXPECT_EQ(now.wDay, expected.tm_mday);
  EXPECT_EQ(now.wDayOfWeek, expected.tm_wday);
  EXPECT_EQ(now.wHour, expected.tm_hour);
  EXPECT_EQ(now.wMinute, expected.tm_min);
  EXPECT_EQ(now.wSecond, expected.tm_sec);
  EXPECT_LT(now.wMilliseconds, 1000);
  win::GetLocalTime(nullptr);  // ignored, no crash
}

TEST(Clock, EpochSecondsConvertAsTheCalendarDoes) {
  // The dates are in UTC, but the expected fields come from localtime_r, so the test holds in any
  // time zone. The last value is above 2147483647 and would not survive a signed 32-bit variable.
  const std::int64_t cases[] = {
      0,            // the epoch
      951782400,    // 2000-02-29, a leap day
      1711846800,   // 2024-03-31, the night many zones change to summer time
      4102444799,   // the last second of 2099
  };
  for (const std::int64_t seconds : cases) {
    win::SYSTEMTIME converted{};
    ASSERT_TRUE(win::EpochSecondsToLocalTime(seconds, &converted)) << seconds;
    const std::time_t wanted = static_cast<std::time_t>(seconds);
    std::tm expected{};
    ::localtime_r(&wanted, &expected);
    EXPECT_EQ(converted.wYear, expected.tm_year + 1900) << seconds;
    EXPECT_EQ(converted.wMonth, expected.tm_mon + 1) << seconds;
    EXPECT_EQ(converted.wDay, expected.tm_mday) << seconds;
    EXPECT_EQ(converted.wDayOfWeek, expected.tm_wday) << seconds;
    EXPECT_EQ(converted.wHour, expected.tm_hour) << seconds;
    EXPECT_EQ(converted.wMinute, expected.tm_min) << seconds;
    EXPECT_EQ(converted.wSecond, expected.tm_sec) << seconds;
    EXPECT_EQ(converted.wMilliseconds, 0) << seconds;
  }
  EXPECT_FALSE(win::EpochSecondsToLocalTime(0, nullptr));
}

// The C library converts to local time under a lock of its own, which a
// forked child inherits as it stood. Children forked while other threads keep
// converting each convert at once; a child that has not ended by the (far
// too generous) limit waits on that lock for good.
TEST(Clock, ChildrenForkedWhileThreadsConvertToLocalTimeConvertToo) {
  std::atomic<bool> stop{false};
  // Declared after stop, so the threads are joined before the flag they read is destroyed. The
  // join only ends because stop is set first.
  std::vector<std::jthread> converters;
  for (int t = 0; t < 3; ++t) {
    converters.emplace_back([&stop, t] {
      win::SYSTEMTIME time{};
      while (!stop.load(std::memory_order_relaxed)) {
        // One thread converts a fixed time and two the current time, so both functions are at work
        // when a fork happens.
        if (t == 0) {
          win::EpochSecondsToLocalTime(t, &time);
        } else {
          win::GetLocalTime(&time);
        }
      }
    });
  }
  // A single fork may miss the moment at which the lock is held; many forks make a hit likely.
  constexpr int kChildren = 40;
  int ended = 0;
  for (int c = 0; c < kChildren; ++c) {
    testing_support::ChildProcess child([] {
      win::SYSTEMTIME time{};
      win::GetLocalTime(&time);
      return win::EpochSecondsToLocalTime(0, &time) ? 0 : 1;
    });
    const std::optional<int> code = child.Wait(30s);
    if (!code) break;  // killed with the child object
    EXPECT_EQ(code, 0);
    ++ended;
  }
  stop = true;
  // The loop leaves at the first child that hangs, so ended is also the index of that child.
  EXPECT_EQ(ended, kChildren) << "child " << ended << " hung converting to local time";
}

TEST(Clock, ProcessIdIsThisProcesses) {
  EXPECT_EQ(win::GetCurrentProcessId(), static_cast<win::DWORD>(::getpid()));
  const win::DWORD parent = win::GetCurrentProcessId();
  // The child asks anew after the fork. An id remembered from the parent would compare equal and
  // give exit code 1.
  testing_support::ChildProcess child([&] { return win::GetCurrentProcessId() != parent ? 0 : 1; });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace

// Telling whether another process has ended by its id: a running one has
// not, one that ended has (before and after it is waited for); a process
// of another user runs as far as the caller can tell.

#include "Processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "ChildProcess.h"
#include "PipeSignal.h"

namespace {

TEST(Processes, ARunningProcessHasNotEndedAnEndedOneHasWaitedForOrNot) {
  EXPECT_FALSE(win::HasProcessEnded(static_cast<win::DWORD>(::getpid())));
  EXPECT_FALSE(win::HasProcessEnded(1)) << "the first process of the machine";
  EXPECT_FALSE(win::HasProcessEnded(0)) << "no process id";

  testing_support::PipeSignal started;
  testing_support::PipeSignal leave;
  testing_support::ChildProcess child([&] {
    started.Send();
    return leave.Receive(std::chrono::seconds(60)) ? 0 : 1;
  });
  ASSERT_TRUE(started.Receive());
  const auto id = static_cast<win::DWORD>(child.Pid());
  EXPECT_FALSE(win::HasProcessEnded(id)) << "running";
  leave.Send();
  // Ended, not yet waited for.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(win::HasProcessEnded(id)) << "ended, not waited for";
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_TRUE(win::HasProcessEnded(id)) << "ended and waited for";
}

}  // namespace

// The host's log: lines of one client user beyond a few per second are
// counted and summed up in one line once their second has passed, other
// users' lines and the host's own are not held back, the client a thread
// serves is the one its lines count for, and lines written by many threads
// at once come out whole.

#include "HostLog.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OwnedFd.h"

namespace hosttest {
namespace {

using Clock = host::HostLog::Clock;

class HostLogTest : public ::testing::Test {
 protected:
  // The lines written so far.
  std::vector<std::string> Lines() const {
    std::string text(static_cast<std::size_t>(::lseek(file_.Get(), 0, SEEK_END)), '\0');
    if (::pread(file_.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  host::OwnedFd file_{::memfd_create("host-log", MFD_CLOEXEC)};
  Clock::time_point now_ = Clock::now();
  host::HostLog log_{file_.Get(), [this] { return now_; }};
};

TEST_F(HostLogTest, AClientUsersLinesBeyondAFewASecondAreSummedUpOnceTheSecondHasPassed) {
  for (int i = 0; i < 12; ++i) log_.WriteForClient(1000, "flood " + std::to_string(i));
  log_.WriteForClient(1001, "another user");
  log_.Write("the host's own");
  const std::vector<std::string> first{"flood 0", "flood 1", "flood 2", "flood 3", "flood 4", "another user",
                                       "the host's own"};
  EXPECT_EQ(Lines(), first);
  log_.Flush();
  EXPECT_EQ(Lines(), first) << "the second has not passed";

  now_ += host::HostLog::kWindow;
  log_.Flush();
  auto expected = first;
  expected.push_back("vexoecatd: left out 7 more line(s) brought about by clients of user 1000");
  EXPECT_EQ(Lines(), expected);
  log_.WriteForClient(1000, "a new second");
  expected.push_back("a new second");
  EXPECT_EQ(Lines(), expected);

  // Without a flush, the user's next line after the second says it first;
  // a stop says what is left at once.
  for (int i = 0; i < 6; ++i) log_.WriteForClient(1000, "more");
  now_ += host::HostLog::kWindow;
  log_.WriteForClient(1000, "later");
  for (int i = 0; i < 7; ++i) log_.WriteForClient(1000, "last");
  log_.Flush(true);
  const std::vector<std::string> tail{
      "more", "more", "more", "more", "vexoecatd: left out 2 more line(s) brought about by clients of user 1000",
      "later", "last", "last", "last", "last", "vexoecatd: left out 3 more line(s) brought about by clients of user 1000"};
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Lines(), expected);
}

TEST_F(HostLogTest, LinesCountForTheClientTheThreadServes) {
  for (int i = 0; i < 7; ++i) log_.WriteForCurrent("host");
  {
    const host::HostLog::ClientScope serving(1000);
    for (int i = 0; i < 7; ++i) log_.WriteForCurrent("client");
    {
      const host::HostLog::ClientScope nested(1001);
      log_.WriteForCurrent("other client");
    }
    log_.WriteForCurrent("client again");
  }
  log_.WriteForCurrent("host again");
  log_.Flush(true);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"host", "host", "host", "host", "host", "host", "host", "client", "client",
                                                "client", "client", "client", "other client", "host again",
                                                "vexoecatd: left out 3 more line(s) brought about by clients of user 1000"}));
}

TEST_F(HostLogTest, LinesOfManyThreadsAtOnceComeOutWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Longer than what one write of a pipe keeps together.
      const std::string line = "thread " + std::to_string(t) + " " + std::string(6000, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) log_.Write(line);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  for (const std::string& line : lines) {
    ASSERT_GT(line.size(), 9u);
    const int t = line[7] - '0';
    EXPECT_EQ(line, "thread " + std::to_string(t) + " " + std::string(6000, static_cast<char>('a' + t)));
  }
}

}  // namespace
}  // namespace hosttest

/*
 * Sends texts with OutputDebugStringA and reads them back through a DebugOutputListener, from this
 * process and from forked ones. Each test sets up a ScopedInstanceRoot before its first listener,
 * whose socket is a file at DebugOutputSocketPath. Some tests check which texts arrive and in what
 * order, others how long a sender is held up when nobody reads, and the last one how a new
 * listener follows an old one.
 */
#include "DebugOutput.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "PipeSignal.h"
#include "TestRoot.h"

namespace {

using namespace std::chrono_literals;

TEST(DebugOutput, ListenerCollectsTextsOfAllProcesses) {
  testing_support::ScopedInstanceRoot root;
  win::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  win::OutputDebugStringA("first line\n");
  win::OutputDebugStringA(nullptr);  // sends nothing
  win::OutputDebugStringA("");
  testing_support::ChildProcess child([] {
    win::OutputDebugStringA("from the child");
    return 0;
  });
  // The child has sent its text before anything is read, so the order of the three texts is fixed.
  ASSERT_EQ(child.Wait(), 0);
  // The null call leaves no entry, while the empty text arrives as an entry of its own.
  EXPECT_EQ(listener.ReceiveCount(3, 5s), (std::vector<std::string>{"first line\n", "", "from the child"}));

  const std::string huge(win::kMaxDebugTextBytes + 100, 'h');
  win::OutputDebugStringA(huge.c_str());
  EXPECT_EQ(listener.Receive(5s), huge.substr(0, win::kMaxDebugTextBytes));
  // The 100 bytes beyond the limit are dropped and do not follow as a second text.
  EXPECT_FALSE(listener.Receive(0ms));
}

// A listener gets every text of a burst that it reads only afterwards, from
// this process and from another one: far more texts than the kernel queues
// for one datagram socket.
TEST(DebugOutput, AListenerGetsEveryTextOfABurst) {
  testing_support::ScopedInstanceRoot root;
  win::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  constexpr int kTexts = 300;
  const auto numbered = [](const char* from, int i) { return std::string(from) + " " + std::to_string(i); };
  for (int i = 0; i < kTexts; ++i) win::OutputDebugStringA(numbered("parent", i).c_str());
  testing_support::ChildProcess child([&] {
    for (int i = 0; i < kTexts; ++i) win::OutputDebugStringA(numbered("child", i).c_str());
    return 0;
  });
  // Nothing has been received up to here, so all 600 texts are pending at once. The parent's come
  // first because its loop ended before the fork.
  ASSERT_EQ(child.Wait(), 0);

  std::vector<std::string> expected;
  for (const char* from : {"parent", "child"}) {
    for (int i = 0; i < kTexts; ++i) expected.push_back(numbered(from, i));
  }
  EXPECT_EQ(listener.ReceiveCount(expected.size(), 10s), expected);
  EXPECT_FALSE(listener.Receive(0ms));
}

TEST(DebugOutput, SendingNeverBlocksWithoutOrWithAFullListener) {
  testing_support::ScopedInstanceRoot root;
  // One limit covers all three phases: no listener, a listener that does not read, and a listener
  // that is gone.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) win::OutputDebugStringA("nobody listens");
  {
    win::DebugOutputListener listener;
    ASSERT_TRUE(listener.IsListening());
    const std::string text(4000, 'q');
    for (int i = 0; i < 5000; ++i) win::OutputDebugStringA(text.c_str());  // far beyond the socket's queue
    // Asks for one text only; how many of the 5000 got through is left open.
    EXPECT_TRUE(listener.Receive(5s));
  }
  win::OutputDebugStringA("listener gone");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// A listener whose process is stopped costs a sender one bounded wait, not
// one per text; once it runs again its texts come through again.
TEST(DebugOutput, AStoppedListenerCostsASenderOneWaitOnly) {
  testing_support::ScopedInstanceRoot root;
  testing_support::PipeSignal listening;
  testing_support::ChildProcess listenerProcess([&] {
    win::DebugOutputListener listener;
    listening.Send(listener.IsListening() ? 1 : 0);
    // Texts from the time of the stop may come first and are passed over. The marker text ends the
    // process with 0, a minute of silence with 1.
    while (auto text = listener.Receive(60s)) {
      if (*text == "after resume") return 0;
    }
    return 1;
  });
  // The child has to be listening before it is stopped, or the texts below would meet no listener
  // at all.
  ASSERT_EQ(listening.Receive(), 1);
  ASSERT_EQ(::kill(listenerProcess.Pid(), SIGSTOP), 0);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) win::OutputDebugStringA("while stopped");
  // If each text waited, the loop would take up to 2000 times kDebugSendWait; ten times leaves
  // room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10 * win::kDebugSendWait);
  ASSERT_EQ(::kill(listenerProcess.Pid(), SIGCONT), 0);
  std::optional<int> ended;
  // The marker is sent anew in each round, so the test does not hang on one text getting through.
  // 600 rounds of up to 100 ms give about a minute.
  for (int tries = 0; !ended && tries < 600; ++tries) {
    win::OutputDebugStringA("after resume");
    ended = listenerProcess.Wait(100ms);
  }
  EXPECT_EQ(ended, 0);
}

TEST(DebugOutput, ASecondListenerWaitsForTheFirstButTakesOverAStaleSocket) {
  testing_support::ScopedInstanceRoot root;
  {
    win::DebugOutputListener first;
    ASSERT_TRUE(first.IsListening());
    win::DebugOutputListener second;
    EXPECT_FALSE(second.IsListening());
    EXPECT_FALSE(second.Receive(0ms));
  }
  // A listener that died leaves its socket file behind.
  testing_support::ChildProcess dead([] {
    // Leaving through _exit skips this object's destructor, as a crash would.
    win::DebugOutputListener listener;
    ::_exit(listener.IsListening() ? 0 : 1);
    // Never reached; it gives the lambda its int result.
    return 1;
  });
  ASSERT_EQ(dead.Wait(), 0);
  // Makes sure that there is a stale file to take over, without which the rest would prove
  // nothing.
  ASSERT_TRUE(std::filesystem::exists(win::DebugOutputSocketPath().value()));
  win::DebugOutputListener next;
  ASSERT_TRUE(next.IsListening());
  win::OutputDebugStringA("after takeover");
  EXPECT_EQ(next.Receive(5s), "after takeover");
}

}  // namespace

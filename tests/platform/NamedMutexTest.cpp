/*
 * Exercises a mutex that is found by its name through several handles, threads and processes. Each
 * test declares its instance root before its mutexes, so the handles are destroyed before the root
 * they depend on. Child processes open the name themselves and report by exit code. Where a child
 * has to own the mutex first, the parent waits for a PipeSignal before it tries its own handle.
 */
#include "NamedMutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>
#include <thread>

#include "ChildProcess.h"
#include "FileMapping.h"
#include "PipeSignal.h"
#include "TestRoot.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using win::NamedMutex;
using Result = NamedMutex::WaitResult;

constexpr const char* kName = "VexoECATSDK_DO_MUTEX_00";

// Create returns an error that is false on success. A failure is only recorded here, so the caller
// still receives the unopened mutex and carries on.
NamedMutex OpenMutex(const char* name = kName) {
  NamedMutex mutex;
  const auto error = mutex.Create(name);
  EXPECT_FALSE(error) << error.message();
  return mutex;
}

// Runs body on another thread and returns its result.
template <typename Body>
auto OnOtherThread(Body body) {
  // The join comes before the read, so result needs no lock. The thread has ended by then too: a
  // mutex that body obtains and does not release is left without a living owner.
  decltype(body()) result{};
  std::thread([&] { result = body(); }).join();
  return result;
}

TEST(NamedMutex, NameExistsWhileSomeoneHoldsIt) {
  testing_support::ScopedInstanceRoot root;
  NamedMutex first = OpenMutex();
  EXPECT_FALSE(first.AlreadyExisted());
  NamedMutex second = OpenMutex();
  EXPECT_TRUE(second.AlreadyExisted());

  ChildProcess child([] {
    NamedMutex inChild;
    return !inChild.Create(kName) && inChild.AlreadyExisted() ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);

  first.Close();
  // The temporary handle closes at the end of this statement, so it does not keep the name alive
  // for the last check.
  EXPECT_TRUE(OpenMutex().AlreadyExisted());  // `second` still holds it
  second.Close();
  EXPECT_FALSE(OpenMutex().AlreadyExisted());
}

TEST(NamedMutex, RejectsBadNamesAndUnopenedUse) {
  testing_support::ScopedInstanceRoot root;
  for (const std::string& name : {std::string(), std::string("a/b"), std::string("Global\\x"),
                                 std::string(".."), std::string(300, 'n')}) {
    NamedMutex mutex;
    EXPECT_EQ(mutex.Create(name), std::errc::invalid_argument) << name;
    EXPECT_FALSE(mutex.IsOpen());
  }
  NamedMutex unopened;
  EXPECT_EQ(unopened.Wait(0), Result::Failed);
  EXPECT_FALSE(unopened.Release());
}

TEST(NamedMutex, IsRecursiveForItsOwnerAndExcludesOtherThreads) {
  testing_support::ScopedInstanceRoot root;
  NamedMutex mutex = OpenMutex();
  NamedMutex otherHandle = OpenMutex();
  // Ownership is counted per thread and not per handle: these three waits through two handles
  // bring the count to 3. Two releases leave 1, so another thread still times out; the third frees
  // the mutex and a fourth fails.
  ASSERT_EQ(mutex.Wait(0), Result::Obtained);
  ASSERT_EQ(mutex.Wait(100), Result::Obtained);
  ASSERT_EQ(otherHandle.Wait(NamedMutex::kWaitForever), Result::Obtained);  // same thread, other handle

  EXPECT_EQ(OnOtherThread([&] { return otherHandle.Wait(20); }), Result::TimedOut);
  EXPECT_FALSE(OnOtherThread([&] { return mutex.Release(); })) << "a non-owner released it";

  EXPECT_TRUE(mutex.Release());
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(OnOtherThread([&] { return otherHandle.Wait(0); }), Result::TimedOut);
  EXPECT_TRUE(otherHandle.Release());
  EXPECT_FALSE(mutex.Release()) << "released more often than obtained";

  EXPECT_EQ(OnOtherThread([&] {
              const Result result = otherHandle.Wait(0);
              otherHandle.Release();
              return result;
            }),
            Result::Obtained);
}

TEST(NamedMutex, WaitTimesOutWhileAnotherProcessHoldsIt) {
  testing_support::ScopedInstanceRoot root;
  NamedMutex mutex = OpenMutex();
  testing_support::PipeSignal held, letGo;
  ChildProcess child([&]() -> int {
    NamedMutex inChild;
    if (inChild.Create(kName) || inChild.Wait(0) != Result::Obtained) return 1;
    held.Send();
    if (!letGo.Receive()) return 2;
    return inChild.Release() ? 0 : 3;
  });
  // Without this signal the parent could take the mutex first, and the child's Wait(0) would fail
  // with exit code 1.
  ASSERT_TRUE(held.Receive());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mutex.Wait(100), Result::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(mutex.Wait(0), Result::TimedOut);

  letGo.Send();
  EXPECT_EQ(mutex.Wait(10000), Result::Obtained);
  EXPECT_TRUE(mutex.Release());
  EXPECT_EQ(child.Wait(), 0);
}

TEST(NamedMutex, OwnerThatDiesLeavesItAbandonedToTheWaiter) {
  testing_support::ScopedInstanceRoot root;
  NamedMutex mutex = OpenMutex();

  // A process killed while holding it.
  testing_support::PipeSignal held;
  ChildProcess child([&]() -> int {
    NamedMutex inChild;
    if (inChild.Create(kName) || inChild.Wait(0) != Result::Obtained) return 1;
    inChild.Wait(0);  // held twice: abandonment must not depend on the count
    held.Send();
    for (;;) ::pause();
  });
  ASSERT_TRUE(held.Receive());
  // Killing from a second thread lets the wait below already be blocked when the owner dies.
  // Abandoned is expected whichever comes first.
  std::thread killer([&] { child.Kill(); });
  EXPECT_EQ(mutex.Wait(10000), Result::Abandoned);
  killer.join();
  // Abandoned also makes the waiter the owner, with a count of one: the first release succeeds and
  // the second fails, although the dead owner held it twice.
  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release());

  // A thread of this process that ends holding it, after closing its handle.
  std::thread([] {
    // Closing the handle does not give up ownership, which stays with the thread until it ends;
    // `mutex` keeps the name in existence meanwhile.
    NamedMutex own = OpenMutex();
    ASSERT_EQ(own.Wait(0), Result::Obtained);
    own.Close();
  }).join();
  EXPECT_EQ(mutex.Wait(10000), Result::Abandoned);
  EXPECT_TRUE(mutex.Release());

  // Usable as before afterwards.
  EXPECT_EQ(mutex.Wait(0), Result::Obtained);
  EXPECT_TRUE(mutex.Release());
}

TEST(NamedMutex, SerialisesReadModifyWriteAcrossProcesses) {
  testing_support::ScopedInstanceRoot root;
  win::FileMapping shared;
  ASSERT_FALSE(shared.Create("counter", sizeof(int)));
  std::error_code error;
  win::MappedView view = shared.Map(error);
  ASSERT_TRUE(view.IsMapped()) << error.message();
  volatile int* counter = reinterpret_cast<volatile int*>(view.Data());
  NamedMutex keepsTheName = OpenMutex();

  constexpr int kProcesses = 4;
  constexpr int kRounds = 500;
  auto worker = [&] {
    NamedMutex mutex;
    if (mutex.Create(kName)) return 1;
    for (int i = 0; i < kRounds; ++i) {
      if (mutex.Wait(10000) != Result::Obtained) return 2;
      const int value = *counter;
      // Yielding between the read and the write invites another process in, so missing exclusion
      // would show as lost increments: 4 processes of 500 rounds must give exactly 2000.
      std::this_thread::yield();
      *counter = value + 1;
      if (!mutex.Release()) return 3;
    }
    return 0;
  };
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) children.push_back(std::make_unique<ChildProcess>(worker));
  for (auto& child : children) EXPECT_EQ(child->Wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(*counter, kProcesses * kRounds);
}

}  // namespace

#include "GlobalElection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "OwnedFd.h"
#include "PipeSignal.h"
#include "TestRoot.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

constexpr const char* kName = "VexoECATSDK_HouseKeep_Global";

TEST(GlobalElection, ElectsExactlyOneProcess) {
  testing_support::ScopedInstanceRoot root;
  testing_support::PipeSignal results, finish;
  constexpr int kProcesses = 5;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<ChildProcess>([&] {
      win::GlobalElection election(kName);
      results.Send(election.TryAcquire() ? 'W' : 'L');
      return finish.Receive() ? 0 : 1;  // keep what was won until all have tried
    }));
  }
  int winners = 0;
  for (int i = 0; i < kProcesses; ++i) {
    auto result = results.Receive();
    ASSERT_TRUE(result);
    winners += *result == 'W';
  }
  EXPECT_EQ(winners, 1);
  win::GlobalElection parent(kName);
  EXPECT_FALSE(parent.TryAcquire());
  EXPECT_EQ(parent.LastError(), std::errc::resource_unavailable_try_again);
  for (int i = 0; i < kProcesses; ++i) finish.Send();
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
  EXPECT_TRUE(parent.TryAcquire());
}

TEST(GlobalElection, NameFreesWhenTheWinnerReleasesFromAnyThread) {
  testing_support::ScopedInstanceRoot root;
  win::GlobalElection winner(kName), other(kName);
  ASSERT_TRUE(winner.TryAcquire());
  EXPECT_TRUE(winner.TryAcquire());  // holding it already
  EXPECT_FALSE(other.TryAcquire());
  std::thread([&] { winner.Release(); }).join();
  EXPECT_FALSE(winner.IsHeld());
  EXPECT_TRUE(other.TryAcquire());
  {
    win::GlobalElection scoped(std::move(other));
    EXPECT_TRUE(scoped.IsHeld());
  }
  EXPECT_TRUE(winner.TryAcquire()) << "the destructor did not release it";
}

TEST(GlobalElection, NameFreesWhenTheWinnerDies) {
  testing_support::ScopedInstanceRoot root;
  testing_support::PipeSignal won;
  ChildProcess child([&]() -> int {
    win::GlobalElection election(kName);
    won.Send(election.TryAcquire() ? 'W' : 'L');
    for (;;) ::pause();
  });
  ASSERT_EQ(won.Receive(), 'W');
  win::GlobalElection parent(kName);
  EXPECT_FALSE(parent.TryAcquire());
  child.Kill();
  EXPECT_TRUE(parent.TryAcquire());
}

// The thread that holds the name is not in a forked child: the child holds
// nothing, and the name frees when its holder gives it up, the child alive.
TEST(GlobalElection, AForkedChildDoesNotKeepItsParentsName) {
  testing_support::ScopedInstanceRoot root;
  win::GlobalElection winner(kName);
  ASSERT_TRUE(winner.TryAcquire());
  testing_support::PipeSignal looked, done;
  ChildProcess child([&] {
    looked.Send(winner.IsHeld() ? 'H' : 'N');
    return done.Receive() ? 0 : 1;
  });
  EXPECT_EQ(looked.Receive(), 'N');
  win::GlobalElection other(kName);
  EXPECT_FALSE(other.TryAcquire()) << "the parent still holds it";
  winner.Release();
  EXPECT_TRUE(other.TryAcquire()) << "the child kept the name its parent gave up";
  done.Send();
  EXPECT_EQ(child.Wait(), 0);
}

// The descriptor of this process open on `file`; -1 when there is none.
int DescriptorOn(const std::filesystem::path& file) {
  const auto wanted = std::filesystem::canonical(file);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == wanted) return std::stoi(entry.path().filename());
  }
  return -1;
}

// A child forked just as the name changes hands keeps a copy of the holder's
// descriptor that the fork did not close (a duplicate stands for it here):
// the name frees all the same when its holder gives it up.
TEST(GlobalElection, NameFreesWhileACopyOfTheHoldersDescriptorLivesOn) {
  testing_support::ScopedInstanceRoot root;
  win::GlobalElection winner(kName), other(kName);
  ASSERT_TRUE(winner.TryAcquire());
  const int held = DescriptorOn(root.Path() / "ipc" / (std::string(kName) + ".lock"));
  ASSERT_GE(held, 0);
  const win::OwnedFd copy(::fcntl(held, F_DUPFD_CLOEXEC, 0));
  ASSERT_TRUE(copy.Valid());
  winner.Release();
  EXPECT_TRUE(other.TryAcquire()) << "the copy kept the name its holder gave up";
}

TEST(GlobalElection, BadNameIsNeverElected) {
  testing_support::ScopedInstanceRoot root;
  win::GlobalElection election("a/b");
  EXPECT_FALSE(election.TryAcquire());
  EXPECT_EQ(election.LastError(), std::errc::invalid_argument);
}

}  // namespace

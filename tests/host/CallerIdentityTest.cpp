// A request reaches the memory of the process that sent it and no other:
// a handle inherited by a forked child serves none of the child's requests
// and the opener's handle goes on; a process other than the opener that
// speaks on the handle's socket is dropped; and once the opener has ended,
// its handle closes, so that the process that gets its pid next is never
// reached.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HostFixture.h"
#include "PipeSignal.h"
#include "RawClient.h"
#include "UniqueFd.h"

namespace hosttest {
namespace {

using testing_support::RawClient;

using devproto::MakeHeader;
using devproto::MessageKind;
using testing_support::ChildProcess;
using testing_support::PipeSignal;

// At the same address in every process forked from this one.
char canary[32];

// The input of kCopyOut: the address, then the bytes to write there.
std::string CopyOutInput(const void* address, std::string_view bytes) {
  const std::uint64_t target = reinterpret_cast<std::uintptr_t>(address);
  return std::string(reinterpret_cast<const char*>(&target), sizeof target) + std::string(bytes);
}

// Sends the request in one piece; a host that hangs up on it may refuse it.
void SendCopyOut(RawClient& client, const void* address, std::string_view bytes) {
  const auto input = CopyOutInput(address, bytes);
  const auto header = MakeHeader(MessageKind::DeviceControl, 7, static_cast<std::uint32_t>(input.size()), kCopyOut, 0);
  const std::string message = std::string(reinterpret_cast<const char*>(&header), sizeof header) + input;
  client.Send(message.data(), message.size());
}

std::optional<long> ReadNumber(const char* path) {
  std::ifstream file(path);
  long value = 0;
  if (!(file >> value)) return std::nullopt;
  return value;
}

// Takes one pid from the allocator with a child that ends at once (kept
// apart so that the vfork shares no locals with its caller).
[[gnu::noinline]] void BurnOnePid() {
  const pid_t burner = ::vfork();
  if (burner == 0) ::_exit(0);
  if (burner > 0) ::waitpid(burner, nullptr, 0);
}

// Whether a process other than this one's reaped children has `pid` now.
bool Taken(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Two test processes that each steer the pid allocator to a pid of their
// own undo each other's steps: one steers at a time. The lock is let go
// explicitly, as a child forked meanwhile keeps a copy of its descriptor.
class SteeringLock {
 public:
  SteeringLock() : fd_(::open("/proc/sys/kernel/ns_last_pid", O_RDONLY | O_CLOEXEC)) {
    if (fd_.Get() >= 0) ::flock(fd_.Get(), LOCK_EX);
  }
  ~SteeringLock() {
    if (fd_.Get() >= 0) ::flock(fd_.Get(), LOCK_UN);
  }
  SteeringLock(const SteeringLock&) = delete;
  SteeringLock& operator=(const SteeringLock&) = delete;

 private:
  vexo::UniqueFd fd_;
};

// A child of this process with pid `wanted` (running `body`), brought
// about by letting the pid allocator come round to it: a privileged
// process names the next pid, any other burns pids with children that end
// at once, up to twice the pid space. Null when it could not be had,
// among others when another process took the pid and kept it.
std::unique_ptr<ChildProcess> ChildWithPid(pid_t wanted, const std::function<int()>& body) {
  const SteeringLock steering;
  const long pidSpace = ReadNumber("/proc/sys/kernel/pid_max").value_or(4194304);
  // Another process that took the pid meanwhile is waited for a while.
  const auto givenUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (long attempt = 0; attempt < 2 * pidSpace; ++attempt) {
    if (Taken(wanted)) {
      if (std::chrono::steady_clock::now() > givenUpAt) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (ReadNumber("/proc/sys/kernel/ns_last_pid") != wanted - 1) {
      std::ofstream("/proc/sys/kernel/ns_last_pid") << wanted - 1;
    }
    if (ReadNumber("/proc/sys/kernel/ns_last_pid") != wanted - 1) {
      BurnOnePid();
      continue;
    }
    auto child = std::make_unique<ChildProcess>([wanted, &body] { return ::getpid() == wanted ? body() : 0; });
    if (child->Pid() == wanted) return child;
    child->Wait();
  }
  return nullptr;
}

using CallerIdentity = HostFixture;

TEST_F(CallerIdentity, AHelloWhoseHandlesAreNotTheSendersOwnIsRefused) {
  // Another live process, whose handles this one may open.
  PipeSignal stop;
  ChildProcess other([&] { return stop.Receive(std::chrono::seconds(60)) ? 0 : 1; });
  const std::string otherProc = "/proc/" + std::to_string(other.Pid());
  vexo::UniqueFd otherPid(static_cast<int>(::syscall(SYS_pidfd_open, other.Pid(), 0)));
  vexo::UniqueFd otherMemory(::open((otherProc + "/mem").c_str(), O_RDWR | O_CLOEXEC));
  vexo::UniqueFd otherMappings(::open((otherProc + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
  vexo::UniqueFd ownPid(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
  vexo::UniqueFd ownMemory(::open("/proc/self/mem", O_RDWR | O_CLOEXEC));
  vexo::UniqueFd ownMemoryReadOnly(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC));
  vexo::UniqueFd ownMappings(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(otherPid.Valid() && ownPid.Valid() && ownMemory.Valid() && ownMappings.Valid());
  const bool mayOpenOther = otherMemory.Valid() && otherMappings.Valid();

  const struct {
    const char* what;
    int fds[devproto::kHelloFdCount];
    std::uint64_t regionShift;
  } cases[] = {
      {"another process's pidfd", {otherPid.Get(), ownMemory.Get(), ownMappings.Get()}, 0},
      {"another process's memory", {ownPid.Get(), mayOpenOther ? otherMemory.Get() : ownPid.Get(), ownMappings.Get()}, 0},
      {"another process's mappings",
       {ownPid.Get(), ownMemory.Get(), mayOpenOther ? otherMappings.Get() : ownPid.Get()}, 0},
      {"memory open for reading only", {ownPid.Get(), ownMemoryReadOnly.Get(), ownMappings.Get()}, 0},
      {"handles in the wrong order", {ownMemory.Get(), ownPid.Get(), ownMappings.Get()}, 0},
      {"a view region off its pages", {ownPid.Get(), ownMemory.Get(), ownMappings.Get()}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(DevicePath());
    const auto status = client.Open(c.fds, c.regionShift);
    ASSERT_TRUE(status);
    EXPECT_EQ(static_cast<std::uint32_t>(*status), 0xC0000022u);  // access denied
    EXPECT_TRUE(client.HostHangsUp());
  }
  EXPECT_TRUE(device_.Handles().empty());
  {
    RawClient client(DevicePath());
    EXPECT_TRUE(client.Handshake());  // the same client with its own handles
  }
  stop.Send();
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(CallerIdentity, AForkedChildGetsAClearErrorAndTheOpenersHandleGoesOn) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  std::strcpy(canary, "untouched");

  ChildProcess child([&] {
    const auto input = CopyOutInput(canary, "child");
    const auto done = handle->IoControl(kCopyOut, input.data(), static_cast<win::DWORD>(input.size()), nullptr, 0);
    if (done.error != win::IoError::kInvalidHandle) return 1;
    handle.reset();  // lets go of the child's copy only, without waiting
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);

  // The child's request reached no memory (the driver would have written
  // the opener's), and the opener's handle is as it was.
  EXPECT_STREQ(canary, "untouched");
  char reply[8] = {};
  EXPECT_EQ(handle->IoControl(kEcho, "still", 6, reply, sizeof reply).error, win::IoError::kSuccess);
  EXPECT_STREQ(reply, "still");
  ASSERT_EQ(device_.Handles().size(), 1u);
  EXPECT_FALSE(device_.Handles()[0].cleanedUp);
}

TEST_F(CallerIdentity, AnotherProcessSpeakingOnTheHandleIsDroppedAndReachesNoMemory) {
  std::strcpy(canary, "untouched");
  ChildProcess opener([&] {
    RawClient client(DevicePath());
    if (!client.Handshake()) return 1;
    // A child shares the socket and sends a request of its own.
    ChildProcess intruder([&] {
      SendCopyOut(client, canary, "intruder");
      return client.HostHangsUp() ? 0 : 2;
    });
    const int result = intruder.Wait(std::chrono::seconds(30)).value_or(3);
    if (result != 0) return 10 + result;
    return std::strcmp(canary, "untouched") == 0 ? 0 : 4;
  });
  EXPECT_EQ(opener.Wait(std::chrono::seconds(40)), 0);
  EXPECT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.Handles().size() == 1 && d.Handles()[0].closed; }));
}

TEST_F(CallerIdentity, TheOpenersEndClosesItsHandleAndItsReusedPidIsNeverReached) {
  // Orphans of this test's children come back to it, so that they can be
  // waited for.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::strcpy(canary, "untouched");
  PipeSignal holderReady;
  PipeSignal go;
  PipeSignal holderPid;
  ChildProcess opener([&] {
    RawClient client(DevicePath());
    if (!client.Handshake()) return 1;
    const pid_t holder = ::fork();
    if (holder == 0) {
      // Keeps the socket after the opener has gone; speaks when told to.
      holderReady.Send();
      if (!go.Receive(std::chrono::seconds(120))) ::_exit(5);
      SendCopyOut(client, canary, "intruder");
      ::_exit(client.HostHangsUp() ? 0 : 1);
    }
    if (holder < 0 || !holderReady.Receive()) return 2;
    for (std::size_t i = 0; i < sizeof holder; ++i) holderPid.Send(reinterpret_cast<const char*>(&holder)[i]);
    return 0;
  });
  ASSERT_EQ(opener.Wait(), 0);
  const pid_t openerPid = opener.Pid();  // reaped: free for reuse
  pid_t holder = 0;
  for (std::size_t i = 0; i < sizeof holder; ++i) {
    const auto byte = holderPid.Receive();
    ASSERT_TRUE(byte);
    reinterpret_cast<char*>(&holder)[i] = *byte;
  }

  // The handle closes with its opener although another process holds its socket.
  EXPECT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.Handles().size() == 1 && d.Handles()[0].closed; }));

  PipeSignal reuserReady;
  PipeSignal report;
  auto reuser = ChildWithPid(openerPid, [&] {
    reuserReady.Send();
    if (!report.Receive(std::chrono::seconds(120))) return 5;
    return std::strcmp(canary, "untouched") == 0 ? 0 : 1;
  });
  if (!reuser) {
    go.Send();
    ::waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "pid " << openerPid << " did not come round again";
  }
  ASSERT_TRUE(reuserReady.Receive());

  // The holder speaks now that another process has the opener's pid.
  go.Send();
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(holder, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    ::usleep(1000);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the holder did not end";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the host did not end the holder's connection";
  report.Send();
  EXPECT_EQ(reuser->Wait(), 0) << "the process with the opener's pid was written to";
}

}  // namespace
}  // namespace hosttest

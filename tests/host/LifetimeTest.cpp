// A handle ends when its process closes it or dies; the host ending fails
// what is in flight.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>

#include "ChildProcess.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

using Lifetime = HostFixture;

// Two processes each hold a handle with a request pending on the same device, so the pending count
// goes from 1 to 2, and back to 1 when the child's handle alone is cleaned up.
TEST_F(Lifetime, AClientThatDiesGetsOnlyItsOwnHandleCleanedUpAndClosed) {
  auto mine = Open();
  ASSERT_NE(mine, nullptr);
  win::IoRequest minePending;
  ASSERT_EQ(mine->StartIoControl(kPend, nullptr, 0, nullptr, 0, minePending), win::IoError::kIoPending);
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));

  testing_support::ChildProcess child([path = DevicePath()] {
    win::DWORD error = 0;
    auto handle = win::DeviceHandle::Open(path, error);
    if (!handle) return 1;
    win::IoRequest io;
    handle->StartIoControl(kPend, nullptr, 0, nullptr, 0, io);
    for (;;) ::pause();  // killed by the test with its request pending
  });
  // The child's request must have reached the device before the kill, or pendingAtCleanup could be
  // 0.
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 2; }));
  child.Kill();

  // Nothing here signals when the host notices the death, so the test waits on the handle log; a
  // child without a record counts as not closed.
  ASSERT_TRUE(device_.WaitUntil([&](const FakeDevice& d) {
    for (const auto& h : d.Handles()) {
      if (h.pid == child.Pid()) return h.closed;
    }
    return false;
  }));
  for (const auto& h : device_.Handles()) {
    if (h.pid == child.Pid()) {
      EXPECT_TRUE(h.cleanedUp);
      EXPECT_EQ(h.pendingAtCleanup, 1);  // its pending request was still there for clean-up to cancel
    } else {
      EXPECT_FALSE(h.cleanedUp);
      EXPECT_FALSE(h.closed);
    }
  }
  // This process's handle and its pending request live on.
  EXPECT_EQ(device_.PendingCount(), 1u);
  EXPECT_EQ(mine->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
  device_.CompletePending(wdm::STATUS_SUCCESS);
  EXPECT_EQ(mine->Wait(minePending).error, win::IoError::kSuccess);
}

TEST_F(Lifetime, ClosingWithARequestPendingCancelsIt) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  win::IoRequest io;
  ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, nullptr, 0, io), win::IoError::kIoPending);
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));
  // Wait blocks while the request is pending, so it runs on its own thread and Close ends it from
  // this one.
  auto waiter = std::async(std::launch::async, [&] { return handle->Wait(io); });
  handle->Close();
  const auto done = waiter.get();
  EXPECT_NE(done.error, win::IoError::kSuccess);
  // The log is read without waiting, so clean-up and close must have reached the device by the
  // time Close and the waiter have returned.
  ASSERT_EQ(device_.Handles().size(), 1u);
  EXPECT_EQ(device_.Handles()[0].pendingAtCleanup, 1);
  EXPECT_TRUE(device_.Handles()[0].closed);
  EXPECT_EQ(device_.PendingCount(), 0u);
}

TEST_F(Lifetime, AbandonedRequestsAreNotWrittenLater) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  {
    std::uint32_t reply = 0;
    win::IoRequest io;
    ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, &reply, 4, io), win::IoError::kIoPending);
    ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));
  }  // the record and its buffer are gone
  // The device still lists the request and completes it with 4 bytes, as many as the vanished
  // reply held. The echo on the same handle then shows that the connection outlived the late
  // completion.
  device_.CompletePending(wdm::STATUS_SUCCESS, 4);
  EXPECT_EQ(handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
}

TEST_F(Lifetime, AHostThatStopsFailsRequestsInFlightAndLaterOnes) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  win::IoRequest io;
  ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, nullptr, 0, io), win::IoError::kIoPending);
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));
  auto waiter = std::async(std::launch::async, [&] { return handle->Wait(io); });

  host_.Stop();
  EXPECT_NE(waiter.get().error, win::IoError::kSuccess);
  // Stopping the host closes the handle in the device although the client has not called Close.
  EXPECT_TRUE(device_.Handles().at(0).closed);
  EXPECT_FALSE(std::filesystem::exists(DevicePath()));
  win::IoRequest later;
  // The request fails at its start instead of returning kIoPending, so there is nothing to wait
  // for.
  EXPECT_EQ(handle->StartIoControl(kEcho, nullptr, 0, nullptr, 0, later), win::IoError::kBrokenPipe);
}

}  // namespace
}  // namespace hosttest

// Opening maps the device's blocks into the process; closing runs the
// driver's clean-up and close before it returns and retires the views.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "ChildProcess.h"
#include "HostFixture.h"
#include "OwnedFd.h"

namespace hosttest {
namespace {

using OpenClose = HostFixture;

TEST_F(OpenClose, OpenMapsEveryBlockSharedWithTheDriverAndOtherProcesses) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  const auto views = handle->Views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_GE(views[0].Size(), device_.Block(0).Size());

  // The driver recorded the addresses the process mapped.
  std::uint64_t recorded[2] = {};
  const auto done = handle->IoControl(kViewAddresses, nullptr, 0, recorded, sizeof recorded);
  ASSERT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_EQ(done.bytes, sizeof recorded);
  EXPECT_EQ(recorded[0], views[0].Address());
  EXPECT_EQ(recorded[1], views[1].Address());

  // One memory: this process, the driver and another process.
  views[1].Data()[4999] = 0x5A;
  EXPECT_EQ(device_.Block(1).Data()[4999], 0x5A);
  testing_support::ChildProcess child([path = DevicePath()] {
    win::DWORD error = 0;
    auto other = win::DeviceHandle::Open(path, error);
    if (!other || other->Views().size() != 2) return 1;
    if (other->Views()[1].Data()[4999] != 0x5A) return 2;
    other->Views()[0].Data()[7] = 0x33;
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(views[0].Data()[7], 0x33);
}

TEST_F(OpenClose, CloseRunsCleanUpAndCloseBeforeReturningAndLeavesZeroPages) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  const std::uint8_t* view = handle->Views()[0].Data();
  device_.Block(0).Data()[0] = 0x77;
  ASSERT_EQ(view[0], 0x77);

  handle->Close();
  const auto handles = device_.Handles();
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_TRUE(handles[0].cleanedUp);
  EXPECT_TRUE(handles[0].closed);
  EXPECT_EQ(view[0], 0);  // a late reader reads zeros, it does not fault

  win::IoRequest io;
  EXPECT_EQ(handle->StartIoControl(kEcho, nullptr, 0, nullptr, 0, io), win::IoError::kInvalidHandle);
  handle->Close();  // again: nothing happens
}

TEST_F(OpenClose, RepeatedOpenAndCloseReusesTheRetiredAddresses) {
  std::uint64_t first = 0;
  for (int round = 0; round < 20; ++round) {
    auto handle = Open();
    ASSERT_NE(handle, nullptr);
    if (round == 0) first = handle->Views()[0].Address();
    if (round > 0) {
      // Same-sized views land in the ranges retired by earlier handles.
      EXPECT_TRUE(handle->Views()[0].Address() == first || handle->Views()[1].Address() == first);
    }
  }
  EXPECT_TRUE(device_.WaitUntil([](const FakeDevice& d) {
    for (const auto& h : d.Handles()) {
      if (!h.closed) return false;
    }
    return d.Handles().size() == 20;
  }));
}

TEST_F(OpenClose, FailedOpensReportASystemErrorCode) {
  win::DWORD error = 0;
  EXPECT_EQ(win::DeviceHandle::Open((host_.InterfaceFolder() / "VexoECATMaster9").string(), error), nullptr);
  EXPECT_EQ(error, static_cast<win::DWORD>(ENOENT));

  device_.FailOpens(true);
  EXPECT_EQ(win::DeviceHandle::Open(DevicePath(), error), nullptr);
  EXPECT_EQ(error, static_cast<win::DWORD>(ENOMEM));
  device_.FailOpens(false);

  // A listener that hangs up without the handshake.
  const auto fakePath = host_.InterfaceFolder() / "VexoECATMaster5";
  win::OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, fakePath.c_str());
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.Get(), 1), 0);
  std::thread hangUp([&] { win::OwnedFd accepted(::accept(listener.Get(), nullptr, nullptr)); });
  EXPECT_EQ(win::DeviceHandle::Open(fakePath.string(), error), nullptr);
  hangUp.join();
  EXPECT_EQ(error, static_cast<win::DWORD>(ECONNRESET));

  // None of these left a handle open in the driver.
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(device_.Handles().size(), 1u);
}

}  // namespace
}  // namespace hosttest

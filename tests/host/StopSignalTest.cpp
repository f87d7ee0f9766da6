// The host process stops on SIGTERM or SIGINT: it closes its handles and
// removes its sockets.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "DeviceClient.h"
#include "DeviceHost.h"
#include "FakeDevice.h"
#include "HostFixture.h"
#include "StopSignals.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

// The parameter is the signal number, so the same test runs once for each signal.
class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, StopsTheHostAndRemovesItsSockets) {
  testing_support::ScopedInstanceRoot root;
  // This host object only supplies the folder's path. The one that serves lives in the child
  // process.
  const auto socketPath = host::DeviceHost(root.Path()).InterfaceFolder() / "VexoECATMaster0";
  testing_support::ChildProcess hostProcess([&root] {
    host::StopSignals signals;  // before the host's threads start
    FakeDevice device("VexoECATMaster0");
    host::DeviceHost deviceHost(root.Path());
    deviceHost.Serve(device);
    signals.Wait();
    deviceHost.Stop();
    // The exit code reports whether the socket was still there after Stop, so a 0 below means both
    // a normal end and a removed socket.
    return std::filesystem::exists(deviceHost.InterfaceFolder() / device.Name()) ? 1 : 0;
  });
  ASSERT_TRUE(Eventually([&] { return std::filesystem::is_socket(socketPath); }));

  win::DWORD error = 0;
  auto handle = win::DeviceHandle::Open(socketPath.string(), error);
  ASSERT_NE(handle, nullptr) << error;
  win::IoRequest io;
  // Left pending on purpose, so that the host has to stop with a request still open.
  ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, nullptr, 0, io), win::IoError::kIoPending);

  ASSERT_EQ(::kill(hostProcess.Pid(), GetParam()), 0);
  // Waiting for the exit first keeps the check of the socket from coming too early.
  EXPECT_EQ(hostProcess.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(socketPath));
  // The pending request must end with an error and not leave its caller waiting.
  EXPECT_NE(handle->Wait(io).error, win::IoError::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
}  // namespace hosttest

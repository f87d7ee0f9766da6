// The same path with the driver host in its own process: vexoecatd serving
// its built-in board, reached by this process's device client.

#include <gtest/gtest.h>

#include <filesystem>

#include "DriverRequests.h"
#include "EcErrCode.h"
#include "SpawnedHost.h"
#include "TestRoot.h"

namespace e2e_driver {
namespace {

// The handle must report the spawned process as its host, answer requests that write into this
// process's variables, and stay usable as an object after that process has ended.
TEST(SpawnedHost, ServesTheDriverAcrossProcessesAndStopsCleanly) {
  testing_support::ScopedInstanceRoot root;
  // Declared after the root it works in, so it is destroyed first.
  fixtures::SpawnedHost host(root.Path());
  win::DWORD error = 0;
  auto handle = win::DeviceHandle::Open(host.DevicePath(0).string(), error);
  ASSERT_NE(handle, nullptr) << error;
  EXPECT_EQ(handle->HostProcessId(), host.Pid());
  ASSERT_EQ(handle->Views().size(), 6u);

  // Neither start value is the expected one, so both must really be written.
  std::uint16_t boardNumber = 0xFFFF, subsystemId = 0;
  EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetBoardId), Addr(&boardNumber), Addr(&subsystemId)}).Result(), 0);
  EXPECT_EQ(boardNumber, 0);
  EXPECT_EQ(subsystemId, 0xA552);
  EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetAlState), 1}).bytes.size(), 5u);
  EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetAlState), 2}).Result(), ecErr_DrvBadPort);
  // Three views per network: the input image of network 1 is 3 * 1 + 1 = 4.
  EXPECT_EQ(RequestViewAddress(*handle, WdmReqCode::GetInPDOAddr, 1).address, handle->Views()[4].Address());

  EXPECT_EQ(host.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(host.DevicePath(0)));
  // The handle outlives its host: a request then ends with an error.
  EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetVersion)}).done.error, win::IoError::kBrokenPipe);
}

}  // namespace
}  // namespace e2e_driver

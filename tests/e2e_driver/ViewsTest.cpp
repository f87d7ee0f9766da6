// The shared blocks of each network as a client sees them: mapped at open,
// their addresses written back by requests 25-27, the same memory the driver
// and every other process use.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "ChildProcess.h"
#include "DriverRequests.h"
#include "EcErrCode.h"
#include "EmbeddedHost.h"

namespace e2e_driver {
namespace {

constexpr std::array kViewRequests = {WdmReqCode::GetNetCtxtAddr, WdmReqCode::GetInPDOAddr, WdmReqCode::GetOutPDOAddr};

// The driver's own memory behind view `kind` (0 context, 1 input, 2 output) of `net`.
std::uint8_t* DriverBlock(vexo::VexoECATDevice& device, std::size_t kind, unsigned net) {
  switch (kind) {
    case 0: return reinterpret_cast<std::uint8_t*>(&device.NetCtxt(net));
    case 1: return device.InPDOImage(net);
    default: return device.OutPDOImage(net);
  }
}

TEST(Views, AddressesWrittenBackAreTheViewsOfEachNetworkOverTheDriversBlocks) {
  // Stepped: no cycle rewrites the images while the test compares them.
  fixtures::EmbeddedHost host({sim::DefaultBoardDescription()}, fixtures::Cycling::Stepped);
  auto handle = host.Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(handle->Views().size(), 6u);  // context, input and output image of both networks

  for (unsigned net = 0; net < 2; ++net) {
    for (std::size_t kind = 0; kind < kViewRequests.size(); ++kind) {
      SCOPED_TRACE("network " + std::to_string(net) + ", request " + std::to_string(Code(kViewRequests[kind])));
      const win::DeviceView& view = handle->Views()[3 * net + kind];

      // Flag 0: answered, nothing written.
      std::uint64_t untouched = 0x5A5A5A5A5A5A5A5A;
      const Reply quiet = Request(*handle, {Code(kViewRequests[kind]), net, 0, Addr(&untouched)});
      ASSERT_TRUE(quiet.Completed());
      EXPECT_EQ(quiet.Result(), 0);
      EXPECT_EQ(untouched, 0x5A5A5A5A5A5A5A5Au);

      const ViewAddress written = RequestViewAddress(*handle, kViewRequests[kind], net);
      EXPECT_EQ(written.result, 0);
      EXPECT_EQ(written.address, view.Address());

      // Both ways between the view and the driver's block.
      std::uint8_t* driverSide = DriverBlock(host.Device(0), kind, net);
      view.Data()[100] = static_cast<std::uint8_t>(0x40 + 3 * net + kind);
      EXPECT_EQ(driverSide[100], view.Data()[100]);
      driverSide[200] = static_cast<std::uint8_t>(0x80 + 3 * net + kind);
      EXPECT_EQ(view.Data()[200], driverSide[200]);
    }
  }
}

TEST(Views, OnePortBoardMapsOnlyNetworkZero) {
  fixtures::EmbeddedHost host({fixtures::DescribeBoard(0, 1)});
  auto handle = host.Open();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Views().size(), 3u);
  for (const WdmReqCode which : kViewRequests) {
    EXPECT_EQ(RequestViewAddress(*handle, which, 0).result, 0);
    std::uint64_t untouched = 7;
    const Reply reply = Request(*handle, {Code(which), 1, 1, Addr(&untouched)});
    EXPECT_EQ(reply.Result(), ecErr_DrvBadPort);
    EXPECT_EQ(untouched, 7u);
  }
}

// A second process writes the output image through its own handle and view;
// this process sees it, and the other way round.
TEST(Views, OutputImageWritesCrossProcesses) {
  fixtures::EmbeddedHost host;
  auto handle = host.Open();
  ASSERT_NE(handle, nullptr);
  const std::string devicePath = host.DevicePath(0);
  constexpr std::uint32_t kOffset = 0x123;
  const std::array<std::uint8_t, 8> fromChild = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<std::uint8_t, 8> fromParent = {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88};

  // The child opens its own handle, finds its view of network 1's output
  // image through request 27, and either writes or checks the pattern.
  const auto childBody = [&devicePath](const std::array<std::uint8_t, 8>& pattern, bool write) {
    return [&devicePath, &pattern, write] {
      win::DWORD error = 0;
      auto own = win::DeviceHandle::Open(devicePath, error);
      if (!own) return 10;
      const ViewAddress view = RequestViewAddress(*own, WdmReqCode::GetOutPDOAddr, 1);
      if (view.result != 0 || view.address == 0) return 11;
      auto* image = reinterpret_cast<std::uint8_t*>(view.address);
      if (write) std::memcpy(image + kOffset, pattern.data(), pattern.size());
      return std::memcmp(image + kOffset, pattern.data(), pattern.size()) == 0 ? 0 : 12;
    };
  };

  testing_support::ChildProcess writer(childBody(fromChild, true));
  ASSERT_EQ(writer.Wait(), 0);
  const std::uint8_t* ownView = handle->Views()[3 * 1 + 2].Data();
  EXPECT_EQ(std::memcmp(ownView + kOffset, fromChild.data(), fromChild.size()), 0);
  EXPECT_EQ(std::memcmp(host.Device(0).OutPDOImage(1) + kOffset, fromChild.data(), fromChild.size()), 0);

  std::memcpy(handle->Views()[3 * 1 + 2].Data() + kOffset, fromParent.data(), fromParent.size());
  testing_support::ChildProcess reader(childBody(fromParent, false));
  EXPECT_EQ(reader.Wait(), 0);
}

}  // namespace
}  // namespace e2e_driver

// Handles of several processes on one board: each process's objects live
// and go with its own handle, whether it closes or dies; the last close
// leaves the state the next first open starts from.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DriverRequests.h"
#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "OwnedFd.h"
#include "WaitUntil.h"
#include "WdmNetCtxt.h"

namespace e2e_driver {
namespace {

constexpr std::array kViewRequests = {WdmReqCode::GetNetCtxtAddr, WdmReqCode::GetInPDOAddr, WdmReqCode::GetOutPDOAddr};

std::vector<std::uint64_t> ViewAddresses(win::DeviceHandle& handle) {
  std::vector<std::uint64_t> addresses;
  for (std::uint32_t net = 0; net < 2; ++net) {
    for (const WdmReqCode which : kViewRequests) addresses.push_back(RequestViewAddress(handle, which, net).address);
  }
  return addresses;
}

// One direction of a pipe between this process and a child.
struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      readEnd = host::OwnedFd(ends[0]);
      writeEnd = host::OwnedFd(ends[1]);
    }
  }
  bool Send(char byte) const { return ::write(writeEnd.Get(), &byte, 1) == 1; }
  char Receive() const {
    char byte = 0;
    return ::read(readEnd.Get(), &byte, 1) == 1 ? byte : '\0';
  }
  host::OwnedFd readEnd;
  host::OwnedFd writeEnd;
};

// A child that opens its own handle on the board, reports, and holds the
// handle until told to close it (or is killed).
class HandleHolder {
 public:
  explicit HandleHolder(const std::string& devicePath)
      : child_([this, &devicePath] {
          win::DWORD error = 0;
          auto handle = win::DeviceHandle::Open(devicePath, error);
          ready_.Send(handle ? 'o' : 'x');
          if (!handle) return 1;
          if (command_.Receive() == 'c') handle->Close();
          return 0;
        }) {}

  bool Opened() const { return ready_.Receive() == 'o'; }
  pid_t Pid() const { return child_.Pid(); }
  void CloseAndExit() {
    command_.Send('c');
    exitCode_ = child_.Wait();
  }
  void Kill() { child_.Kill(); }
  std::optional<int> ExitCode() const { return exitCode_; }

 private:
  Pipe ready_;
  Pipe command_;
  testing_support::ChildProcess child_;  // last: starts once the pipes exist
  std::optional<int> exitCode_;
};

TEST(HandleLifetime, AProcessThatClosesOrDiesTakesOnlyItsOwnHandle) {
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killed" : "closed");
    fixtures::EmbeddedHost host;
    auto mine = host.Open();
    ASSERT_NE(mine, nullptr);
    const std::vector<std::uint64_t> myViews = ViewAddresses(*mine);

    HandleHolder other(host.DevicePath(0));
    ASSERT_TRUE(other.Opened());
    using Handles = std::vector<fixtures::OpenHandleInfo>;
    EXPECT_EQ(host.OpenHandles(0), (Handles{{::getpid(), 1}, {other.Pid(), 2}}));
    EXPECT_EQ(host.Device(0).AppCount(), 2);

    if (kill) {
      other.Kill();
    } else {
      other.CloseAndExit();
      EXPECT_EQ(other.ExitCode(), 0);
    }
    // The ledger forgets a handle just before the driver's close has run.
    ASSERT_TRUE(fixtures::WaitUntil(
        [&] { return host.OpenHandles(0).size() == 1 && host.Device(0).AppCount() == 1; }));
    EXPECT_EQ(host.OpenHandles(0), (Handles{{::getpid(), 1}}));
    EXPECT_EQ(host.Device(0).AppCount(), 1);

    // This process's views are where they were and still the driver's blocks.
    EXPECT_EQ(ViewAddresses(*mine), myViews);
    for (std::uint32_t net = 0; net < 2; ++net) {
      auto* image = reinterpret_cast<std::uint8_t*>(myViews[3 * net + 2]);
      image[9] = static_cast<std::uint8_t>(0x30 + net);
      EXPECT_EQ(host.Device(0).OutPDOImage(net)[9], 0x30 + net);
    }
    // Application numbers go on counting.
    auto next = host.Open();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(host.OpenHandles(0).back().appNumber, 3);
  }
}

// An interrupted configuration download (NetFlags 0x40) is forgotten by the
// first open after the last close, not by the close itself nor by an open
// while another handle is open; application numbers continue across.
TEST(HandleLifetime, LastCloseLeavesTheFlagForTheNextFirstOpen) {
  fixtures::EmbeddedHost host;
  vexo::VexoECATDevice& device = host.Device(0);
  const auto loading = [&device](unsigned net) {
    return vexo::TestBits(device.NetCtxt(net).NetFlags, vexo::NetFlags::CfgFileLoading);
  };
  auto first = host.Open();
  auto second = host.Open();
  ASSERT_TRUE(first && second);
  for (unsigned net = 0; net < 2; ++net) {
    auto& context = *reinterpret_cast<WdmNetCtxt*>(first->Views()[3 * net].Data());
    vexo::SetBits(context.NetFlags, vexo::NetFlags::CfgFileLoading);
  }
  second->Close();
  auto third = host.Open();
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(loading(0) && loading(1)) << "cleared by an open beside another handle";

  first->Close();
  third->Close();
  ASSERT_TRUE(fixtures::WaitUntil([&] { return device.AppCount() == 0; }));
  EXPECT_TRUE(loading(0) && loading(1)) << "cleared by the last close";

  auto fresh = host.Open();
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(loading(0));
  EXPECT_FALSE(loading(1));
  ASSERT_EQ(host.OpenHandles(0).size(), 1u);
  EXPECT_EQ(host.OpenHandles(0).front().appNumber, 4);
  // The fresh handle's context view shows the same state.
  const auto& context = *reinterpret_cast<const WdmNetCtxt*>(fresh->Views()[0].Data());
  EXPECT_FALSE(vexo::TestBits(context.NetFlags, vexo::NetFlags::CfgFileLoading));
}

}  // namespace
}  // namespace e2e_driver

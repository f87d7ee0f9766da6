#pragma once
// One simulated board (hardware, firmware, cycle sources) with the driver
// loaded on it, served by an embedded host in the test's own instance root,
// and a device handle of this process on it. Board commands go out as the
// library sends them: a request block whose header and payload addresses
// are in the calling process.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "BoardBusLink.h"
#include "DeviceClient.h"
#include "DeviceHost.h"
#include "PhysicalDevice.h"
#include "SimulatedBoard.h"
#include "TestRoot.h"
#include "WdmNetCtxt.h"
#include "vexoecatdevice.h"
#include "vexoecatdriver.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

struct CommandResult {
  win::DWORD error = 0;  // transport: kSuccess when the driver completed it
  std::int32_t result = 0;
  Bytes data;
};

struct CommandSpec {
  int net = 0;
  std::uint16_t code = 0;
  std::uint16_t flags = 0;
  std::uint16_t param = 1000;
  Bytes payload;
};

// One request 500 on `handle`; waits for its completion.
CommandResult SendCommand(win::DeviceHandle& handle, const CommandSpec& command);

// A request 500 in flight, for tests that keep many of them open.
class CommandInFlight {
 public:
  CommandInFlight(win::DeviceHandle& handle, const CommandSpec& command);
  CommandResult Wait();

 private:
  win::DeviceHandle& handle_;
  std::uint8_t header_[24] = {};
  Bytes payload_;
  std::uint64_t block_[16] = {};
  std::uint8_t reply_[4 + 492] = {};
  win::IoRequest io_;
  win::DWORD started_;
};

// The driver's millisecond clock stands still (wdm::Clock::FreezeMilliseconds);
// tests move it with the offset.
class HostedSimBoard : public ::testing::Test {
 protected:
  void SetUp() override { Build(2); }
  void TearDown() override;
  void Build(int networks);
  std::unique_ptr<win::DeviceHandle> OpenHandle();

  // Request 3: requests of network 0 waiting for a deferred answer. It
  // queues behind a board command still in the mailbox.
  std::uint32_t PendingCount();
  // The network's context as this process sees it through its mapped view.
  const WdmNetCtxt& Ctx(int net) const;
  std::vector<std::uint16_t> Published(int net) const;

  std::unique_ptr<testing_support::ScopedInstanceRoot> root_;
  std::unique_ptr<sim::SimulatedBoard> board_;
  std::unique_ptr<wdm::PhysicalDevice> pdo_;
  std::unique_ptr<vexo::VexoECATDriver> driver_;
  vexo::VexoECATDevice* device_ = nullptr;
  std::unique_ptr<host::DeviceHost> host_;
  std::unique_ptr<win::DeviceHandle> handle_;
};

}  // namespace e2e

#pragma once
// An embedded host serving one fake device in the test's own instance root,
// and small helpers shared by the transport tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DeviceClient.h"
#include "DeviceHost.h"
#include "FakeDevice.h"
#include "TestRoot.h"

namespace hosttest {

// Polls `condition` until it holds or the deadline passes.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override { host_.Serve(device_); }

  std::string DevicePath() const { return (host_.InterfaceFolder() / device_.Name()).string(); }

  std::unique_ptr<win::DeviceHandle> Open() {
    win::DWORD error = 0;
    auto handle = win::DeviceHandle::Open(DevicePath(), error);
    EXPECT_NE(handle, nullptr) << "open failed with errno " << error;
    return handle;
  }

  testing_support::ScopedInstanceRoot root_;
  FakeDevice device_{"VexoECATMaster0"};
  host::DeviceHost host_{root_.Path()};
};

}  // namespace hosttest

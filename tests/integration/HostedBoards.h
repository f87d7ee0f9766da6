#pragma once
// Simulated boards with the driver loaded on them, served by an embedded
// host in the test's own instance root, and the process's board manager
// pointed at the platform's device access.

#include <cstdint>
#include <memory>
#include <vector>

#include "BoardDescription.h"
#include "DeviceHost.h"
#include "PhysicalDevice.h"
#include "TestRoot.h"
#include "vexoecatdriver.h"

namespace integration_test {

struct HostedBoard {
    int boardNum;  // 0-15, as the driver reads it from the ID switch
    int networks;  // 1 or 2
};

class HostedBoards {
 public:
    explicit HostedBoards(const std::vector<HostedBoard>& boards);
    ~HostedBoards();
    HostedBoards(const HostedBoards&) = delete;
    HostedBoards& operator=(const HostedBoards&) = delete;

 private:
    testing_support::ScopedInstanceRoot root_;
    vexo::VexoECATDriver driver_;
    std::vector<std::unique_ptr<wdm::PhysicalDevice>> physicalDevices_;
    std::unique_ptr<host::DeviceHost> host_;
};

}  // namespace integration_test

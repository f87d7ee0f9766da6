/*
 * Brings simulated boards up under the driver and connects the process's board manager to them.
 * The constructor loads the driver before adding a physical device per board, then starts and
 * serves the resulting devices. The destructor goes the other way: the manager closes its devices
 * while the host still runs, and the driver is unloaded last.
 */
#include "HostedBoards.h"

#include <gtest/gtest.h>

#include "hw/Board.h"
#include "WdmMgr.h"

namespace integration_test {
namespace {

// The switch reports the board number with its four bits in reverse order.
std::uint8_t IdSwitchFor(int boardNum) {
    // Bit 0 moves to bit 3 and bit 1 to bit 2, so board 5 (0101) becomes 10 (1010).
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (boardNum & (1 << bit)) reversed |= static_cast<std::uint8_t>(1 << (3 - bit));
    return reversed;
}

}  // namespace

HostedBoards::HostedBoards(const std::vector<HostedBoard>& boards) {
    EXPECT_TRUE(wdm::NT_SUCCESS(driver_.DriverEntry()));
    for (const HostedBoard& board : boards) {
        sim::BoardDescription description;
        description.idSwitch = IdSwitchFor(board.boardNum);
        description.networkCount = board.networks;
        physicalDevices_.push_back(std::make_unique<wdm::PhysicalDevice>(std::make_unique<sim::Board>(description)));
        EXPECT_TRUE(wdm::NT_SUCCESS(driver_.AddDevice(*physicalDevices_.back())));
    }
    host_ = std::make_unique<host::DeviceHost>(root_.Path());
    for (wdm::PnpDevice* device : driver_.Devices()) {
        EXPECT_TRUE(wdm::NT_SUCCESS(device->Start()));
        host_->Serve(*device);
    }
    EXPECT_TRUE(vexo::WdmMgr().SetDeviceAccess(vexo::PlatformDeviceAccess()));
}

HostedBoards::~HostedBoards() {
    vexo::WdmMgr().CloseDevices();
    host_->Stop();
    driver_.Unload();
}

}  // namespace integration_test

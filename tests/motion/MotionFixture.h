#pragma once
// The library against the real driver on simulated boards served in this
// process, network 0 configured from its saved configuration and in OP, its
// cycles running free: axes that move while the test watches them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "EmbeddedHost.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"

namespace motion_test {

using namespace std::chrono_literals;

class MotionTest : public ::testing::Test {
 protected:
    // Serves the boards, opens them, downloads network 0's configuration
    // and brings the network to OP.
    void Start(const std::vector<sim::BoardDescription>& boards = {sim::DefaultBoardDescription()});
    // Start's two halves: the boards served and opened, network 0 cycling;
    // then its configuration downloaded and every slave in OP.
    void Serve(const std::vector<sim::BoardDescription>& boards);
    void BringToOp(const sim::NetworkDescription& network);
    void TearDown() override;

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    sim::NetworkEngine& Engine() { return Board().Network(0); }
    // Switches the axis's servo on (and checks it is on).
    void ServoOn(int axis);
    // Sets the axis's units and a straight-ramp pattern (user units).
    void Pattern(int axis, double work, double acc, double dec, std::uint32_t mode = 0);
    // The axis's command position, in user units.
    double Position(int axis) { return ecmSxSt_GetPosition(0, axis, 0, nullptr); }
    // An object entry of network 0's slave as its dictionary holds it.
    template <class Value>
    std::optional<Value> DriveObject(std::size_t slave, std::uint16_t index, std::uint8_t sub = 0) {
        return Engine().Inspect([&](sim::NetworkView view) {
            return view.network.Slave(slave).Coe().Dictionary().Get<Value>(index, sub);
        });
    }
    // The codes of the board commands taken for network 0 since the last clear.
    std::vector<std::uint16_t> CommandCodes();
    std::vector<std::vector<std::uint8_t>> Payloads(std::uint16_t code);

    std::unique_ptr<fixtures::EmbeddedHost> host_;
};

}  // namespace motion_test

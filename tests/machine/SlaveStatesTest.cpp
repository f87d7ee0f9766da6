// Slaves that leave OP, drop off and come back while the rest of the
// network runs, as an application sees it: vexoecatd serving its built-in
// board, the library in this process, and vexoecat-sim cutting links and
// scripting refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <string>

#include "SimToolFixture.h"

namespace machine_test {
namespace {

constexpr int kAnalogInputModule = 4;
constexpr int kOutputModule = 3;     // digital output 5 is global channel 5
constexpr int kInit = 1;
constexpr int kOp = 8;
constexpr int kRefusedBit = 0x10;
constexpr int kDriveLost = -2;  // a move ended because its drive left operation
// Bounds for blocking calls: generous, never reached when they return as they should.
constexpr auto kBlockingBound = std::chrono::seconds(30);

using SlaveStates = SimTool;

// Runs a blocking call on a thread of its own; when it has not returned
// within kBlockingBound, `release` makes it return (so the test ends) and the
// result is empty.
template <class Result>
std::optional<Result> Bounded(std::function<Result()> call, const std::function<void()>& release) {
    auto running = std::async(std::launch::async, std::move(call));
    if (running.wait_for(kBlockingBound) == std::future_status::ready) return running.get();
    release();
    running.wait();
    return std::nullopt;
}

TEST_F(SlaveStates, ASlaveLeftInInitKeepsEveryOtherSlavesProcessDataMoving) {
    StartVelocityMove(0);
    int err = -1;

    ASSERT_EQ(ecSlv_SetAlState_A(0, kAnalogInputModule, kInit, &err), 1) << err;
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, kAnalogInputModule, nullptr) == kInit; }));
    EXPECT_EQ(ecNet_GetAlState(0, &err), kInit) << "the network reads as far as its lowest slave";

    const double before = ecmSxSt_GetPosition(0, 0, 1, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(ecmSxSt_GetPosition(0, 0, 1, nullptr) - before) > 10.0; }))
        << "the axis's position goes on changing: " << ecmSxSt_GetPosition(0, 0, 1, nullptr);
    ASSERT_EQ(ecdoPutOne(0, 5, 1, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([&] {
        return Tool({"outputs", std::to_string(kOutputModule)}).out.find("digital-outputs=0x00000020") !=
               std::string::npos;
    })) << "the output reaches its module";
    ASSERT_EQ(Tool({"di", "2", "0", "on"}).status, 0);
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 0, nullptr) == 1; })) << "the input change is seen";

    int stopErr = -1;
    const auto stopped = Bounded<int>([&] { return ecmSxMot_Stop(0, 0, 0, 1, &stopErr); },
                                      [] { ecSlv_SetAlState_A(0, kAnalogInputModule, kOp, nullptr); });
    ASSERT_TRUE(stopped) << "the stop's wait ends only once the module is back in OP";
    EXPECT_GT(*stopped, 0) << stopErr;
    EXPECT_EQ(stopErr, 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);

    ASSERT_EQ(ecSlv_SetAlState_A(0, kAnalogInputModule, kOp, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == kOp; }));
}

TEST_F(SlaveStates, SlavesBehindARestoredLinkReturnToTheNetworksStateAndARefusalShows) {
    const Outcome refuse = Tool({"refuse", "5", "0x1D"});
    ASSERT_EQ(refuse.status, 0) << refuse.err;
    ASSERT_EQ(Tool({"link", "3", "down"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 3, nullptr) == 0 && ecSlv_GetAlState_A(0, 5, nullptr) == 0; }));

    ASSERT_EQ(Tool({"link", "3", "up"}).status, 0);
    EXPECT_TRUE(WaitUntil([] {
        return ecSlv_GetAlState_A(0, 3, nullptr) == kOp && ecSlv_GetAlState_A(0, 4, nullptr) == kOp;
    })) << "back in OP without a new request: " << int{ecSlv_GetAlState_A(0, 3, nullptr)} << " "
        << int{ecSlv_GetAlState_A(0, 4, nullptr)};
    EXPECT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 5, nullptr) == (kInit | kRefusedBit); }))
        << "the slave that refused stays in INIT with its error bit: " << int{ecSlv_GetAlState_A(0, 5, nullptr)};
    EXPECT_EQ(ecNet_GetAlState(0, nullptr), kInit);
    int err = -1;
    ASSERT_EQ(ecdoPutOne(0, 5, 1, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([&] {
        return Tool({"outputs", std::to_string(kOutputModule)}).out.find("digital-outputs=0x00000020") !=
               std::string::npos;
    })) << "the module that came back takes outputs again";

    BringToOp();  // the refusal was for one change only
}

TEST_F(SlaveStates, ANetworkWithEverySlaveCutOffIsNotInOpUntilTheyComeBack) {
    ASSERT_EQ(Tool({"link", "0", "down"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return AllSlavesIn(0); }));
    EXPECT_EQ(ecNet_GetAlState(0, nullptr), kInit);
    int err = 0;
    EXPECT_EQ(ecNet_SetAlState(0, kOp, &err), 0) << "nothing answers: OP cannot be reached";
    EXPECT_EQ(err, ecErr_BoardNoSlaveAnswered);
    EXPECT_EQ(ecNet_GetAlState(0, nullptr), kInit);

    ASSERT_EQ(Tool({"link", "0", "up"}).status, 0);
    EXPECT_TRUE(WaitUntil([] { return AllSlavesIn(kOp) && ecNet_GetAlState(0, nullptr) == kOp; }))
        << "the slaves come back to the state the network was asked for: " << int{ecNet_GetAlState(0, nullptr)};
}

// What the network reads, each of its slaves reads at least, from the moment
// a request returns: up to OP, where a slave's mailbox answers at once, and
// back down to PRE-OP or INIT.
TEST_F(SlaveStates, WhenTheNetworkReadsAStateEachOfItsSlavesReadsAtLeastThatState) {
    constexpr int kPreOp = 2;
    constexpr int kDrive = 0;
    constexpr int kRounds = 10;
    const auto lowestSlave = [] {
        int lowest = kOp;
        for (int slave = 0; slave < kSlaves; ++slave) lowest = std::min(lowest, ecSlv_GetAlState_A(0, slave, nullptr) & 0x0F);
        return lowest;
    };
    for (int round = 0; round < kRounds; ++round) {
        for (const int lower : {kPreOp, kInit}) {
            for (const int target : {lower, kOp}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", to " + std::to_string(target));
                int err = -1;
                ASSERT_GT(ecNet_SetAlState(0, static_cast<std::uint8_t>(target), &err), 0) << err;
                ASSERT_EQ(ecNet_GetAlState(0, &err), target) << err;
                EXPECT_GE(lowestSlave(), target) << "a slave still reads a lower state";
                if (target != kOp) continue;
                std::uint32_t vendor = 0;
                EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive, 0x1018, 1, 0, sizeof vendor, &vendor, &err), 4)
                    << "the drive's mailbox answers at the first try: " << err;
            }
        }
    }
}

// Axis 2 runs on the second drive (slave 1); the cable in front of it cuts
// off slaves 1 to 5 and leaves axes 0 and 1 on the network.
TEST_F(SlaveStates, AMoveWhoseDriveIsCutOffEndsInAnErrorItsWaitsReport) {
    constexpr int kAxis = 2;
    constexpr double kDistance = 1e6;
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "link restored" : "link left down");
        ServoOn(kAxis);
        int err = -1;
        ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, kAxis, 0, 0.0, 0.0, 2000.0, 100000.0, 100000.0, &err), 0) << err;
        const double start = ecmSxSt_GetPosition(0, kAxis, 0, nullptr);
        ASSERT_GT(ecmSxMot_MoveStart(0, kAxis, kDistance, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, kAxis, nullptr) > 0; }));

        ASSERT_EQ(Tool({"link", "1", "down"}).status, 0);
        const auto restore = [&] { Tool({"link", "1", "up"}); };
        // Whatever happens, the slaves back in OP and the axis stopped: a wait on it ends.
        const auto release = [&] {
            restore();
            ecNet_SetAlState(0, kOp, nullptr);
            ecmSxMot_Stop(0, kAxis, 1, 0, nullptr);
        };
        int waitErr = 0;
        const auto waited = Bounded<int>([&] { return ecmSxSt_WaitCompt(0, kAxis, &waitErr); }, release);
        ASSERT_TRUE(waited) << "the wait ends";
        EXPECT_EQ(*waited, 0) << "the move did not happen";
        EXPECT_EQ(waitErr, kDriveLost);
        const double command = ecmSxSt_GetPosition(0, kAxis, 0, nullptr);
        EXPECT_LT(command, start + kDistance / 2) << "the command stands where the drive was cut off";
        const auto machine = MachinePosition(kAxis);
        ASSERT_TRUE(machine);
        EXPECT_NEAR(static_cast<double>(*machine), command, 1.0) << "the motor stands there too";

        if (restored) {
            restore();
            ASSERT_TRUE(WaitUntil([] { return AllSlavesIn(kOp); }));
        }
        int stopErr = 0;
        const auto stopped = Bounded<int>([&] { return ecmSxMot_Stop(0, kAxis, 0, 1, &stopErr); }, release);
        ASSERT_TRUE(stopped) << "a stop with wait returns";
        EXPECT_EQ(stopErr, kDriveLost) << "and reports how the move ended";
        EXPECT_EQ(ecmSxSt_GetMotState(0, kAxis, nullptr), kDriveLost) << "the axis is not busy";
        if (!restored) {
            restore();
            ASSERT_TRUE(WaitUntil([] { return AllSlavesIn(kOp); }));
        }
    }
    // The drive back, a move runs on it again.
    ServoOn(kAxis);
    int err = -1;
    const double from = ecmSxSt_GetPosition(0, kAxis, 0, nullptr);
    const auto moved = Bounded<int>([&] { return ecmSxMot_Move(0, kAxis, 100.0, &err); },
                                    [] { ecmSxMot_Stop(0, kAxis, 1, 0, nullptr); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, 1) << err;
    EXPECT_EQ(ecmSxSt_GetPosition(0, kAxis, 0, nullptr), from + 100.0);
    EXPECT_TRUE(WaitUntil([&] { return ecmSxSt_GetPosition(0, kAxis, 1, nullptr) == from + 100.0; }));
}

}  // namespace
}  // namespace machine_test

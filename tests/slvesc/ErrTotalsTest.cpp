// The ESC error-counter poll of the house-keeping thread: counters raised
// on the simulated slaves reach the shared totals, where a second
// application process reads and clears them; with the poll switched off
// nothing is read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EmbeddedHost.h"
#include "HouseKeep.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "firmware/SlaveCommands.h"
#include "vxc/VxcFromNetwork.h"

namespace slvesc_test {
namespace {

using fixtures::WaitUntil;
using sim::EscErrorCounter;

// A second application process: slvesc_peer in one of its modes.
std::string RunPeer(const std::string& mode, int slave, const std::filesystem::path& report) {
    // The strings are built before the child exists and are owned jointly with the lambda, so the
    // pointers placed in argv stay valid up to the exec.
    auto args = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{SLVESC_PEER_PATH, mode, report.string(), std::to_string(slave)});
    testing_support::ChildProcess peer([args] {
        std::vector<char*> argv;
        for (std::string& arg : *args) argv.push_back(arg.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv fails. The status 127 then fails the check for 0 in the parent.
        return 127;
    });
    // A failed or late peer is recorded but doesn't stop here, so the caller's comparison still
    // shows what the report contains.
    const auto status = peer.Wait(std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << "peer " << mode;
    return testing_support::ReadFile(report);
}

// The fixture runs the library in this process as house-keeper over one simulated board. The tests
// raise counters on the slaves through Net() and read the results in Totals(), which the
// house-keeping thread fills in between.
class ErrTotals : public ::testing::Test {
 protected:
    // The order is fixed: the board must be cycling and the saved configuration on disk before the
    // device is loaded, because loading is what leads to the download.
    void SetUp() override {
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{sim::DefaultBoardDescription()},
                                                         fixtures::Cycling::FreeRunning);
        ASSERT_TRUE(host_->AwaitCycling());
        // The saved configuration the house-keeping thread downloads at load.
        sim::WriteVxcFile(host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0),
                          sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
        // The poll belongs to the house-keeper, and the pass count the tests wait on must move in
        // this process.
        ASSERT_TRUE(vexo::_ecGn_IsHouseKeeper());
        // A slave that isn't there yet answers state 0. The tests begin only when all six answer
        // something else, so that counters are raised on slaves the library can reach.
        ASSERT_TRUE(WaitUntil([] {
            for (int slave = 0; slave < 6; ++slave)
                if (ecSlv_GetAlState_A(0, slave, nullptr) == 0) return false;
            return true;
        }));
    }
    void TearDown() override {
        int err = -1;
        // The library lets go of the device before the host that simulates it is destroyed.
        ecGn_UnloadDevices(&err);
        host_.reset();
    }

    sim::NetworkEngine& Net() { return host_->Board(0).Network(0); }
    // These totals are shared with other processes and written by the house-keeping thread, which
    // is why waiting code reads them through LoadShared.
    TEcSlvErrCnt& Totals() { return vexo::WdmMgr().GetNetCtxt(0, nullptr)->SlvErrCnt; }
    std::uint16_t Register16(std::size_t slave, std::uint16_t address) { return *Net().SlaveRegister16(slave, address); }
    std::filesystem::path Report(const char* name) const { return host_->Root() / name; }

    // Switches the poll off and lets a poll that was under way finish.
    void PollOff() {
        int err = -1;
        ASSERT_EQ(ecNet_SlvComErrSum_SetEnable(0, 0, &err), 1);
        // Clearing the flag doesn't stop a pass that has already looked at it. Three more passes
        // make sure that such a pass has ended and later ones have seen the poll switched off.
        const std::uint64_t until = vexo::_ecGn_HouseKeepPassCount() + 3;
        ASSERT_TRUE(WaitUntil([&] { return vexo::_ecGn_HouseKeepPassCount() >= until; }));
    }
    void PollOn() { ASSERT_EQ(ecNet_SlvComErrSum_SetEnable(0, 1, nullptr), 1); }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
};

TEST_F(ErrTotals, CountersRaisedOnASlaveReachTheTotalsAnotherProcessReadsAndClears) {
    // With the poll off, the counters below can be raised at leisure without being fetched and
    // cleared halfway through.
    PollOff();
    // Slave 2 sits in the middle of the line: both its ports count.
    ASSERT_TRUE(Net().RaiseErrorCounter(2, EscErrorCounter::InvalidFrame, 0, 3));
    // The expected sum of 9 is made of the 3 invalid frames and the receive errors 4 and 2 of the
    // two ports. The 5 forwarded errors and the 6 PDI errors are kept in totals of their own.
    ASSERT_TRUE(Net().RaiseErrorCounter(2, EscErrorCounter::RxError, 0, 4));
    ASSERT_TRUE(Net().RaiseErrorCounter(2, EscErrorCounter::RxError, 1, 2));
    ASSERT_TRUE(Net().RaiseErrorCounter(2, EscErrorCounter::ForwardedRxError, 1, 5));
    ASSERT_TRUE(Net().RaiseErrorCounter(2, EscErrorCounter::Pdi, 0, 6));
    // The link between slaves 3 and 4 goes down and comes back.
    ASSERT_TRUE(Net().SetSlaveLink(3, 1, false));
    // One interruption is noticed at both ends of the cable, so port 1 of slave 3 and port 0 of
    // slave 4 each count 1.
    ASSERT_TRUE(Net().SetSlaveLink(3, 1, true));
    PollOn();

    // The totals are waited for together, since they may be updated at different moments of a
    // poll.
    ASSERT_TRUE(WaitUntil([&] {
        return vexo::LoadShared(Totals().ComErrSum[2]) == 9 && vexo::LoadShared(Totals().PdiErrCnt[2]) == 6 &&
               vexo::LoadShared(Totals().LostLinkCnt[3][1]) == 1 && vexo::LoadShared(Totals().LostLinkCnt[4][0]) == 1;
    })) << "sum " << Totals().ComErrSum[2];
    // The poll cleared what it added on the slaves.
    EXPECT_TRUE(WaitUntil([&] {
        // Each 16-bit read covers two neighbouring 8-bit counters: 0x0300 holds the invalid frames
        // of port 0 in its low byte and the receive errors in its high byte, and 0x0302 does the
        // same for port 1.
        return Register16(2, 0x0300) == 0 && Register16(2, 0x0302) == 0 && Register16(2, 0x0308) == 0 &&
               Register16(2, 0x030C) == 0 && Register16(3, 0x0310) == 0 && Register16(4, 0x0310) == 0;
    }));

    const std::string seen = RunPeer("totals", 2, Report("totals.txt"));
    // The figures match what was raised: 9 is the sum 3 + 4 + 2, the 4 and 2 behind 10 and 11 are
    // the receive errors of ports 0 and 1, and 3, 5 and 6 are the other kinds.
    EXPECT_EQ(seen, "30=9/0 10=4/0 11=2/0 14=3/0 15=0/0 18=0/0 19=5/0 24=0/0 25=0/0 22=0/0 23=6/0 \n");

    EXPECT_EQ(RunPeer("clear", 2, Report("clear.txt")), "1/0\n");
    // The other process did the clearing, yet this one reads 0, because both look at the same
    // shared total. Total 10 still has its 4, so only the sum was reset.
    EXPECT_EQ(ecSlv_GetComErrSum_A(0, 2, nullptr), 0) << "cleared for every process";
    EXPECT_EQ(ecSlv_GetInfo_A(0, 2, 10, nullptr), 4) << "the other totals stay";
}

TEST_F(ErrTotals, WithThePollSwitchedOffNothingIsRead) {
    PollOff();
    // The record is emptied only after the last poll has ended; otherwise its register reads would
    // be counted against the switched-off poll.
    host_->Board(0).Script().ClearRecord();
    ASSERT_TRUE(Net().RaiseErrorCounter(1, EscErrorCounter::RxError, 0, 8));
    ASSERT_TRUE(Net().RaiseErrorCounter(1, EscErrorCounter::ProcessingUnit, 0, 2));
    // Sixty passes give the thread ample opportunity to poll. Waiting on passes instead of time
    // keeps the test independent of the machine's speed.
    const std::uint64_t until = vexo::_ecGn_HouseKeepPassCount() + 60;
    ASSERT_TRUE(WaitUntil([&] { return vexo::_ecGn_HouseKeepPassCount() >= until; }));
    EXPECT_EQ(ecNet_SlvComErrSum_GetEnable(0, nullptr), 0);
    for (const auto& command : host_->Board(0).Script().Commands())
        EXPECT_NE(command.code, sim::command::kEscRead) << "no register read";
    EXPECT_EQ(Totals().ComErrSum[1], 0);
    EXPECT_EQ(Totals().EpuErrCnt[1], 0);
    // Receive errors of port 0 sit in the high byte, so 8 of them read as 0x0800 while the low
    // byte stays 0.
    EXPECT_EQ(Register16(1, 0x0300), 0x0800) << "the slave keeps its counts";

    // The counts that waited on the slave are picked up once the poll is on again. The sum becomes
    // 8, not 10, as the 2 processing unit errors go to their own total.
    PollOn();
    EXPECT_TRUE(WaitUntil([&] {
        return vexo::LoadShared(Totals().ComErrSum[1]) == 8 && vexo::LoadShared(Totals().EpuErrCnt[1]) == 2;
    }));
}

}  // namespace
}  // namespace slvesc_test

// Slaves connected in reverse: found from the receive times, marked in the
// slave table and the network's flags, listed in the warning, and set up by
// the house-keeping measurement with the delays spread evenly.

#include <string>

#include "DcFixture.h"
#include "MessageBox.h"
#include "network/DcSetupPasses.h"
#include "network/ReverseConnections.h"

namespace dc_test {
namespace {

// Four modules; the cable of slave 2 enters its port 1, and slave 3 hangs
// on its port 0.
sim::BoardDescription WithReversedSlave() {
    std::vector<sim::SlaveDescription> slaves{Module(), Module(), Module(), Module()};
    slaves[2].inPort = 1;
    return OneNetwork(slaves);
}

bool Marked(int slave) { return ecSlv_IsReverseConnected_A(0, slave, nullptr) == 1; }

TEST_F(DcTest, AReversedSlaveIsFoundMarkedAndListed) {
    Start(WithReversedSlave());
    vexo::SetBits(Ctxt().SlvTbl[1].Info, vexo::SlvInfo::kReversed);  // from an earlier check
    int scanned = -1, err = -1;
    EXPECT_EQ(ecNet_CheckReverseConnections(0, &scanned, &err), 1);
    EXPECT_EQ(scanned, 4);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(Marked(2));
    EXPECT_FALSE(Marked(1)) << "found in order this time";
    EXPECT_FALSE(Marked(3));
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::ReverseSlvFound));

    std::string caption, text;
    win::SetMessageBoxHook([&](std::string_view c, std::string_view t) {
        caption = c;
        text = t;
    });
    EXPECT_EQ(ecNet_CheckReverseConnections(0, nullptr, nullptr), 1);
    EXPECT_TRUE(text.empty()) << "the export never shows the warning";
    EXPECT_EQ(vexo::_ecNet_CheckReverseConnections(0, nullptr, true), 1);
    win::SetMessageBoxHook({});
    EXPECT_EQ(caption, "VexoECAT Warning");
    EXPECT_EQ(text, "Reverse connection is detected!\n[0x" + std::string("1003") + "(2)]");
}

TEST_F(DcTest, TheHouseKeepersMeasurementSpreadsTheDelaysAcrossAReversedSlave) {
    Start(WithReversedSlave());
    SetUpDelay(0);
    vexo::DcPassPlainWaits waits;
    EXPECT_TRUE(vexo::_ecNet_DCSetup_Measure(0, waits));
    EXPECT_TRUE(Marked(2));
    EXPECT_TRUE(Net().DcReady());
    // Every cable and slave alike: the even spread is each slave's truth.
    const auto truth = Truth();
    for (int slave = 1; slave < SlaveCount(); ++slave)
        EXPECT_EQ(DelayRegister(slave), truth[static_cast<std::size_t>(slave)]) << "slave " << slave;
    EXPECT_EQ(ClockErrors(), (std::vector<std::int64_t>(4, 0)));
}

TEST_F(DcTest, ALineInOrderClearsTheMarksAndASingleSlaveKeepsThem) {
    Start(OneNetwork({Module(), Module(), Module()}));
    vexo::SetBits(Ctxt().NetFlags, vexo::NetFlags::ReverseSlvFound);
    vexo::SetBits(Ctxt().SlvTbl[0].Info, vexo::SlvInfo::kReversed);
    EXPECT_EQ(ecNet_CheckReverseConnections(0, nullptr, nullptr), 0);
    EXPECT_FALSE(Marked(0));
    EXPECT_FALSE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::ReverseSlvFound));
    vexo::WdmMgr().CloseDevices();
    host_.reset();

    Start(OneNetwork({Module()}));
    vexo::SetBits(Ctxt().NetFlags, vexo::NetFlags::ReverseSlvFound);
    int scanned = -1;
    EXPECT_EQ(ecNet_CheckReverseConnections(0, &scanned, nullptr), 0);
    EXPECT_EQ(scanned, 1);
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::ReverseSlvFound)) << "no test: the mark stays";
}

}  // namespace
}  // namespace dc_test

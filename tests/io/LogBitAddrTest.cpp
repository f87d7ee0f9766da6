// Digital channel addresses: LogBitAddr of global, slave-local and on-board
// channels and back, the slave holding a channel, the channel counts, and
// the frame every one of these exports runs in.

#include "IoFixture.h"

namespace io_test {
namespace {

class LogBitAddr : public IoTest {};

TEST_F(LogBitAddr, GlobalChannelsRunOnAcrossBytesFromTheirMapsStartBit) {
    DiMap(0, 2, 0, 10004, 5, 12);  // inputs: image byte 4, from bit 5
    DoMap(0, 3, 0, 4, 0, 16);      // outputs: plain image byte 4
    struct Case {
        bool input;
        std::uint32_t chan;
        std::uint32_t address;
    };
    for (const Case c : {Case{true, 0, 0x00050004}, Case{true, 3, 0x00000005}, Case{true, 11, 0x00000006},
                         Case{false, 9, 0x00010005}, Case{false, 15, 0x00070005}}) {
        SCOPED_TRACE(c.chan);
        int err = -1;
        EXPECT_EQ(c.input ? ecdiGetLogicAddr(kNet, c.chan, &err) : ecdoGetLogMemAddrOfChan(kNet, c.chan, &err),
                  c.address);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(c.input ? ecdiLogBitAddr_FromGlobalChannel(kNet, c.chan, &err)
                          : ecdoLogBitAddr_FromGlobalChannel(kNet, c.chan, &err),
                  c.address);
        // And back: the same channel from the address, of either kind 0 or 1.
        EXPECT_EQ(c.input ? ecdiLogBitAddr_ToGlobalChannel(kNet, c.address, &err)
                          : ecdoLogBitAddr_ToGlobalChannel(kNet, c.address | 0x4000, &err),
                  static_cast<int32_t>(c.chan));
        EXPECT_EQ(err, 0);
    }

    int err = 0;
    EXPECT_EQ(ecdiGetLogicAddr(kNet, 12, &err), 0u);
    EXPECT_EQ(err, ecErr_BadAxis) << "no map holds channel 12";
    EXPECT_EQ(ecdiLogBitAddr_ToGlobalChannel(kNet, 0x00040004, &err), -1) << "bit 4 of byte 4 lies before the map";
    EXPECT_EQ(err, 0);

    // A later map that also holds the channel wins.
    DiMap(1, 5, 8, 10100, 0, 8);
    EXPECT_EQ(ecdiGetLogicAddr(kNet, 9, &err), 0x00010064u);
    EXPECT_EQ(ecdiGetSlaveIndex(kNet, 9, &err), 2) << "the slave lookup takes the first map";
}

TEST_F(LogBitAddr, SlaveLookupsAndCountsBoundTheSharedMapCount) {
    Slave(0, 0x1001, {});
    Slave(1, 0x1002, {});
    DiMap(0, 0, 0, 10000, 0, 8);
    DiMap(1, 1, 12, 10002, 0, 8);  // channels 8-11 lie in no map
    int err = -1;
    EXPECT_EQ(ecdiGetNumChannels(kNet, &err), 16u);
    EXPECT_EQ(ecdiGetSlaveIndex(kNet, 13, &err), 1);
    EXPECT_EQ(ecdiGetSlaveID(kNet, 13, &err), 0x1002);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdiGetSlaveIndex(kNet, 10, &err), 0);
    EXPECT_EQ(err, 0) << "a gap below the total count is no error";
    EXPECT_EQ(ecdiGetSlaveIndex(kNet, 16, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis) << "not below the total count, though a map holds it";
    EXPECT_EQ(ecdiGetSlaveID(kNet, 20, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecdoGetNumChannels(kNet, &err), 0u);

    // A count beyond the table reads as 256 and is stored back so.
    for (int i = 0; i < 256; ++i) DoMap(i, 0, static_cast<std::uint16_t>(i), 0, 0, 1);
    Ctxt().NumDoChMap = 300;
    EXPECT_EQ(ecdoGetNumChannels(kNet, &err), 256u);
    EXPECT_EQ(Ctxt().NumDoChMap, 256);
}

TEST_F(LogBitAddr, SlaveLocalChannelsCountFromTheSlavesFirstSection) {
    // Slave 0x1001: inputs in two sections at image bytes 20 (2 bytes) and 30
    // (1 byte), outputs at 6; slave 0x1002 without outputs.
    Slave(0, 0x1001, {Unit(kBias + 20, 2, 1), Unit(6, 1, 2), Unit(kBias + 30, 1, 1)});
    Slave(1, 0x1002, {Unit(kBias + 40, 1, 1), Unit(kBias + 50, 1, 1, false)});
    struct Case {
        bool input;
        std::uint16_t slave;
        std::int32_t chan;
        std::uint32_t address;
        int err;
    };
    const Case cases[] = {
        {true, 0x1001, 0, 0x00004014, 0},       {true, 0x1001, 11, 0x00034015, 0},
        {true, 0x1001, -1, 0xFFFF4014, 0},      {false, 0x1001, 5, 0x00054006, 0},
        {true, 0x1001, 82, 0x0002401E, 0},      // in the second section
        {true, 0x1001, 16, 0, ecErr_BadAxis},   // between the sections
        {true, 0x1001, 100, 0, ecErr_BadAxis},  // past the last section
        {true, 0x1003, 0, 0, ecErr_BadSlave},   {false, 0x1002, 3, 0x00034000, ecErr_OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chan);
        int err = 99;
        EXPECT_EQ(c.input ? ecdiLogBitAddr_FromLocalChannel(kNet, c.slave, c.chan, &err)
                          : ecdoLogBitAddr_FromLocalChannel(kNet, c.slave, c.chan, &err),
                  c.address);
        EXPECT_EQ(err, c.err);
    }

    // Back: a byte of the second input section counts from the first one's start.
    std::uint16_t slave = 0;
    int err = -1;
    EXPECT_EQ(ecdiLogBitAddr_ToLocalChannel(kNet, 0x0002001E, &slave, &err), 8 * 10 + 2);
    EXPECT_EQ(slave, 0x1001);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdiLogBitAddr_ToLocalChannel(kNet, 0x00014028, &slave, &err), 1);
    EXPECT_EQ(slave, 0x1002);
    EXPECT_EQ(ecdiLogBitAddr_ToLocalChannel(kNet, 0x00000032, &slave, &err), -1) << "an inactive section holds nothing";
    EXPECT_EQ(slave, 0xFFFF);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdoLogBitAddr_ToLocalChannel(kNet, 0x00070006, &slave, &err), 7);
    EXPECT_EQ(ecdoLogBitAddr_ToLocalChannel(kNet, 0x00038000, &slave, &err), 3);
    EXPECT_EQ(err, ecErr_WrongAddrKind);
    EXPECT_EQ(slave, 0xFFFF);
}

TEST_F(LogBitAddr, OnboardChannelsAndTheKindOfAnAddress) {
    struct Case {
        bool input;
        std::int32_t chan;
        std::uint32_t address;
        int err;
    };
    for (const Case c : {Case{true, 8, 0x00088000, 0}, Case{true, 9, 0x00098000, ecErr_BadAxis},
                         Case{false, 4, 0x00048000, 0}, Case{false, 5, 0x00058000, ecErr_BadAxis},
                         Case{true, -1, 0xFFFF8000, 0}, Case{false, -1, 0xFFFF8000, 0}}) {
        SCOPED_TRACE(c.chan);
        int err = 99;
        EXPECT_EQ(c.input ? ecdiLogBitAddr_FromOnboardChannel(kNet, c.chan, &err)
                          : ecdoLogBitAddr_FromOnboardChannel(kNet, c.chan, &err),
                  c.address);
        EXPECT_EQ(err, c.err);
    }

    int err = 0;
    EXPECT_EQ(ecdiLogBitAddr_ToGlobalChannel(kNet, 0x00038000, &err), 3);
    EXPECT_EQ(err, ecErr_WrongAddrKind);
    EXPECT_EQ(ecdiLogBitAddr_ToOnboardChannel(kNet, 0x00038000, &err), 3);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdoLogBitAddr_ToOnboardChannel(kNet, 0x00034005, &err), 3);
    EXPECT_EQ(err, ecErr_WrongAddrKind);
    EXPECT_EQ(ecdiLogBitAddr_GetChanType(kNet, 0x00038000, &err), 2);
    EXPECT_EQ(ecdoLogBitAddr_GetChanType(kNet, 0xFFFF4014, &err), 1);
    EXPECT_EQ(err, 0);
}

TEST_F(LogBitAddr, TheFrameRefusesBadAndStillNetworksWithEachExportsOwnResult) {
    DiMap(0, 0, 0, 10000, 0, 8);
    int err = 0;
    EXPECT_EQ(ecdiLogBitAddr_GetChanType(3, 0, &err), 3);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_EQ(ecdoLogBitAddr_ToLocalChannel(3, 0, nullptr, &err), -1);
    EXPECT_EQ(err, ecErr_BadNet);
    Driver().SetCycling(false);
    EXPECT_EQ(ecdiLogBitAddr_ToGlobalChannel(kNet, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(ecdiGetNumChannels(kNet, &err), 0u);
    EXPECT_EQ(err, ecErr_NetNotCycling);

    // While host tables are built the cycling test is skipped; a missing
    // context view is then the conversion's -70.
    vexo::g_bBuildingHostTables = true;
    EXPECT_EQ(ecdiGetNumChannels(kNet, &err), 8u);
    EXPECT_EQ(err, 0);
    WdmNetCtxt* const view = std::exchange(Entry().NetCtxt, nullptr);
    EXPECT_EQ(ecdiLogBitAddr_ToGlobalChannel(kNet, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(ecdoGetLogMemAddrOfChan(kNet, 0, &err), 0u);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    Entry().NetCtxt = view;
}

}  // namespace
}  // namespace io_test

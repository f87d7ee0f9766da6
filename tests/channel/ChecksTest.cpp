// The common checks every export makes, and the unit conversions.

#include "AxisUnits.h"
#include "ChannelFixture.h"
#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "NetFlags.h"
#include "SlaveChecks.h"

namespace channel_test {
namespace {

using namespace vexo;

constexpr std::uint16_t kOnePort = 0xA550;

using ChecksTest = ChannelTest;

TEST_F(ChecksTest, NetworkPrecheck) {
    FakeDriver& driver = Open({{0, kOnePort}});
    struct Case {
        int net;
        bool cycling;
        bool building;
        int err;
    };
    // The network index is judged first: -1 gives ecErr_BadNet although both flags are on. For
    // network 0 the building flag stands in for cycling, so the fourth case passes with cycling
    // off.
    for (const Case c : {Case{0, true, false, 0}, Case{1, true, false, ecErr_BadNet},
                         Case{0, false, false, ecErr_NetNotCycling}, Case{0, false, true, 0},
                         Case{-1, true, true, ecErr_BadNet}}) {
        driver.SetCycling(c.cycling);
        g_bBuildingHostTables = c.building;
        // Starting from 77 shows that success writes 0 rather than leaving the variable alone.
        int err = 77;
        EXPECT_EQ(NetPrecheck(c.net, &err), c.err == 0);
        EXPECT_EQ(err, c.err) << c.net << c.cycling << c.building;
    }
    // The flag is global and outlives this case; left on, it could let the check below pass
    // without cycling.
    g_bBuildingHostTables = false;
    // Flag 0 drops the mapped context. The cycling bit set next sits in memory the manager no
    // longer holds, so the precheck reports the network as not cycling.
    Mgr().MapNetCtxt(0, 0, nullptr);
    driver.SetCycling(true);
    int err = 0;
    EXPECT_FALSE(NetPrecheck(0, &err));
    EXPECT_EQ(err, ecErr_NetNotCycling);
}

TEST_F(ChecksTest, SlaveIndexAndAddressChecks) {
    FakeDriver& driver = Open({{0, kOnePort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 0).ctxt;
    ctxt.NumSlvs = 3;
    // A slave's station address is the upper half of Info: 0x03E90000 >> 16 is 0x03E9, or 1001.
    ctxt.SlvTbl[0].Info = 0x03E90000;  // 1001
    ctxt.SlvTbl[1].Info = 0x03EA0000;  // 1002
    ctxt.SlvTbl[2].Info = 0x03EA0000;  // 1002 again
    ctxt.SlvTbl[3].Info = 0x03EB0000;  // 1003, beyond the count

    int err = 1;
    EXPECT_TRUE(_ecSlv_IsValidIndex(0, 2, &err));
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(_ecSlv_IsValidIndex(0, 3, &err));
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_FALSE(_ecSlv_IsValidIndex(1, 0, &err));
    EXPECT_EQ(err, ecErr_BadNet);

    // Address 1002 stands at indexes 1 and 2 and resolves to the lower one. Entry 3 is not found
    // because the count is 3.
    EXPECT_EQ(_ecSlv_AddrToIndex(0, 1002, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(_ecSlv_AddrToIndex(0, 1003, &err), -1);
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_TRUE(_ecSlv_IsValidAddr(0, 1001, &err));
    EXPECT_FALSE(_ecSlv_IsValidAddr(0, 1003, &err));
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(_ecSlv_IndexToAddr(0, 1, &err), 1002u);
    EXPECT_EQ(_ecSlv_IndexToAddr(0, 3, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, ecErr_BadSlave);

    // A count beyond the table is cut to it, in the shared context too.
    ctxt.NumSlvs = 1200;
    EXPECT_TRUE(_ecSlv_IsValidIndex(0, 999, &err));
    EXPECT_FALSE(_ecSlv_IsValidIndex(0, 1000, &err));
    EXPECT_EQ(ctxt.NumSlvs, 1000);

    Mgr().MapNetCtxt(0, 0, nullptr);
    EXPECT_FALSE(_ecSlv_IsValidAddr(0, 1001, &err));
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(_ecSlv_AddrToIndex(0, 1001, &err), -1);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
}

TEST_F(ChecksTest, AxisMapAndChannelIndexes) {
    FakeDriver& driver = Open({{0, kOnePort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 0).ctxt;
    ctxt.AxisTbl[5].Flags = AxisFlags::kConfigured;
    struct Case {
        std::uint16_t axis;
        bool valid;
        int err;
    };
    // Axis 6 lies in the table but is not configured: the answer is false with err 0, so a caller
    // must test the return value and not just err. Index 64 is past the table and sets
    // ecErr_BadAxis.
    for (const Case c : {Case{5, true, 0}, Case{6, false, 0}, Case{63, false, 0}, Case{64, false, ecErr_BadAxis}}) {
        int err = 1;
        EXPECT_EQ(_ecmSx_IsValidAxis(0, c.axis, &err), c.valid) << c.axis;
        EXPECT_EQ(err, c.err) << c.axis;
    }
    int err = 1;
    // A missing network shows up here as a missing context, not as ecErr_BadNet as in the slave
    // index check.
    EXPECT_FALSE(_ecmSx_IsValidAxis(3, 5, &err));
    EXPECT_EQ(err, ecErr_NoNetCtxt);

    // Success leaves err as it was, here 5, unlike the axis check, which writes 0.
    err = 5;
    EXPECT_TRUE(_ecmIx_IsValidMapIdx(0, 31, &err));
    EXPECT_EQ(err, 5);
    EXPECT_FALSE(_ecmIx_IsValidMapIdx(0, 32, &err));
    EXPECT_EQ(err, ecErr_BadIxMap);
    EXPECT_TRUE(_ecmLm_IsValidIdx(0, 7, nullptr));
    EXPECT_FALSE(_ecmLm_IsValidIdx(0, 8, nullptr));
}

TEST_F(ChecksTest, AxisCapacityByBoardKind) {
    FakeDriver& driver = Open({{0, kOnePort}});
    struct Case {
        std::uint16_t devId;
        int axes;
    };
    // The id is rewritten in the mapped context after opening, so the limit has to follow that
    // copy on each call. Id 0 gets the same 64 as 0xA552.
    for (const Case c : {Case{0xA55F, 8}, Case{0xA550, 16}, Case{0xA551, 32}, Case{0xA552, 64}, Case{0, 64}}) {
        driver.Net(0, 0).ctxt->DevSubsysId = c.devId;
        EXPECT_EQ(_ecGn_GetMaxAxisCount(0), c.axes) << std::hex << c.devId;
    }
    EXPECT_EQ(_ecGn_GetMaxAxisCount(1), 0);
}

TEST_F(ChecksTest, UnitConversions) {
    FakeDriver& driver = Open({{0, kOnePort}});
    TEcmAxisInfo& axis = driver.Net(0, 0).ctxt->AxisTbl[1];
    axis.UnitDist = 4.0;
    axis.UnitSpeed = 0.5;
    EXPECT_DOUBLE_EQ(_ecmSx_DistToCnt(0, 1, 2.5), 10.0);
    EXPECT_DOUBLE_EQ(_ecmSx_CntToDist(0, 1, 10.0), 2.5);
    EXPECT_DOUBLE_EQ(_ecmSx_SpeedToCnt(0, 1, 3.0), 1.5);
    EXPECT_DOUBLE_EQ(_ecmSx_CntToSpeed(0, 1, 1.5), 3.0);
    // A unit of 0 cannot be divided by, so the count 7 comes back unchanged as the distance.
    axis.UnitDist = 0.0;
    EXPECT_DOUBLE_EQ(_ecmSx_CntToDist(0, 1, 7.0), 7.0);
    // Without a context, or for an axis outside the table, the unit is 1.
    int err = 0;
    EXPECT_DOUBLE_EQ(_ecmSxCfg_GetUnitDistCache(4, 1, &err), 1.0);
    EXPECT_EQ(err, ecErr_NoNetEntry);
    EXPECT_DOUBLE_EQ(_ecmSx_DistToCnt(0, 64, 3.0), 3.0);
}

}  // namespace
}  // namespace channel_test

// The host-table build: slave table, axis table, status-record offsets,
// units, NetFlags 0x10, and what a failed read leaves.

#include <cstring>

#include "ExportPrecheck.h"
#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"
#include "network/HostTables.h"

namespace netcfg_test {
namespace {

using vexo::_ecCfg_BuildHostTables;
using vexo::LoadField;
namespace AxisFlags = vexo::AxisFlags;
namespace SlvInfo = vexo::SlvInfo;

// Builds the driver's host tables from scripted board answers and compares the network context
// with the expected result field by field. ConfigureByCalls already runs one build, so a test that
// wants another clears NetFlags::HostTablesBuilt first; otherwise the call returns without asking
// the board anything. Answers, failures and slave layouts have to be in place before the build
// that is to read them. The PdoIdxToAxis test stands apart, mapping object indexes with no network
// behind it.
class HostTablesTest : public NetCfgTest {
 protected:
    const TEcmAxisInfo& Axis(int a) { return Ctxt().AxisTbl[a]; }
    bool Configured(int a) { return vexo::TestBits(Axis(a).Flags, AxisFlags::kConfigured); }
    unsigned SlaveAxes(int s) { return LoadField(Ctxt().SlvTbl[s].Info, SlvInfo::NumAxes); }

    // Configures the network by calls, without building, then builds.
    void ConfigureAndBuild(const VxcNetwork& network) {
        ConfigureByCalls(network);  // builds once
    }
};

// The sample network uses axes 0, 2 and 3, so the gap at axis 1 also shows what the build leaves
// in an entry without a drive: SlvIdx -1 and units of 1.0.
TEST_F(HostTablesTest, SampleNetworkTables) {
    AnswerSampleAxes();
    ConfigureAndBuild(SampleNetwork());

    EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt);
    EXPECT_EQ(Board().hostCfgFlag, 1u) << "the board is told the tables are built";
    EXPECT_EQ(Ctxt().NumAxes, 3);
    EXPECT_EQ(Ctxt().CfgFlagsBit1Copy, 1);

    // Slave table: identity, axes per slave, PDO unit descriptors from the FMMUs.
    const VxcNetwork n = SampleNetwork();
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Ctxt().SlvTbl[s].VendId, n.slaves[s].VendId);
        EXPECT_EQ(Ctxt().SlvTbl[s].ProdCode, n.slaves[s].ProdCode);
    }
    EXPECT_EQ(SlaveAxes(0), 1u);
    EXPECT_EQ(SlaveAxes(1), 0u);
    EXPECT_EQ(SlaveAxes(2), 2u);
    // Slave 1 has no axis but two PDO units, so the third descriptor stays zero. LogStart keeps 14
    // bits: 10000 + 8 = 10008 is below 0x4000, so the mask leaves it whole here.
    const std::uint32_t in = Ctxt().SlvTbl[1].PdoUnit[0];
    EXPECT_EQ(LoadField(in, vexo::PdoUnitDesc::LogStart), (10000u + 8) & 0x3FFF);
    EXPECT_EQ(LoadField(in, vexo::PdoUnitDesc::Length), 4u);
    EXPECT_EQ(LoadField(in, vexo::PdoUnitDesc::Kind), 1u);
    EXPECT_EQ(LoadField(in, vexo::PdoUnitDesc::Active), 1u);
    EXPECT_EQ(LoadField(Ctxt().SlvTbl[1].PdoUnit[1], vexo::PdoUnitDesc::Kind), 2u);
    EXPECT_EQ(Ctxt().SlvTbl[1].PdoUnit[2], 0u);

    // Axis table: axis 0 from slave 0; axes 2 and 3 are sub-axes 0 and 1 of slave 2.
    struct Expect {
        int axis;
        int slave;
        unsigned sub;
        unsigned recType;
        // A record's place depends on the types before it: type 1 takes 26 bytes and type 0 takes
        // 24. Axis 2 therefore starts at 130 and axis 3 at 154, and the unconfigured axis 1 takes
        // no room.
        std::uint16_t stsOfs;
        std::uint16_t stride;
    };
    // Records packed in axis order behind the 4-byte header at input byte 100.
    const Expect expected[] = {{0, 0, 0, 1, 104, 0}, {2, 2, 0, 0, 104 + 26, 0x800}, {3, 2, 1, 3, 104 + 26 + 24, 0x800}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.axis);
        EXPECT_TRUE(Configured(e.axis));
        EXPECT_EQ(Axis(e.axis).SlvIdx, e.slave);
        EXPECT_EQ(LoadField(Axis(e.axis).Flags, AxisFlags::SubAxis), e.sub);
        EXPECT_EQ(LoadField(Axis(e.axis).Flags, AxisFlags::StsRecType), e.recType);
        EXPECT_EQ(Axis(e.axis).StsOfs, e.stsOfs);
        EXPECT_EQ(Ctxt().AxisObjStride[e.axis], e.stride);
    }
    EXPECT_FALSE(Configured(1));
    EXPECT_EQ(Axis(1).SlvIdx, -1);
    // Units at single precision; unconfigured axes 1.0.
    EXPECT_EQ(Axis(0).UnitDist, static_cast<double>(1000.1f));
    // 1000.1 has no exact binary form, so the trip through a float shifts it; 10.0 and 0.5 are
    // exact in both widths and compare directly.
    EXPECT_NE(Axis(0).UnitDist, 1000.1);
    EXPECT_EQ(Axis(0).UnitSpeed, 10.0);
    EXPECT_EQ(Axis(2).UnitDist, 0.5);
    EXPECT_EQ(Axis(1).UnitDist, 1.0);
    EXPECT_EQ(Axis(1).UnitSpeed, 1.0);
    EXPECT_FALSE(vexo::g_bBuildingHostTables.load());
}

// In the two-axis layout each sub-axis owns 0x10 indexes: 0x1610 has offset 0x10 and gives
// sub-axis 1, while 0x1620 lies past the second block and gives -1. With PdoOfsLast cut to 3,
// offset 3 still maps but offset 5 does not.
TEST(PdoIdxToAxis, MapsIndexesInsideTheRangeOnly) {
    TEcSlvAxisLayout single{};
    TEcSlvAxisLayout narrow = TwoAxisLayout();
    narrow.PdoOfsLast = 3;
    const TEcSlvAxisLayout two = TwoAxisLayout();
    struct Case {
        std::uint16_t index;
        // Held by reference, so the layouts must be declared ahead of the table and outlive it.
        const TEcSlvAxisLayout& layout;
        std::int32_t sub;
    };
    const Case cases[] = {
        {0x1A05, single, 0}, {0x1600, two, 0}, {0x1610, two, 1}, {0x1A1F, two, 1},
        {0x1620, two, -1},   {0x15FF, two, -1}, {0x1A05, narrow, -1}, {0x1A03, narrow, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vexo::_ecCfg_PdoIdxToAxis(c.index, c.layout), c.sub) << std::hex << c.index;
}

// A drive's first axis is the low byte of its first argument less one: 0x0005 gives axis 4, and
// 0x0041 gives 64, which is refused. Of four drives only one ends up with an axis.
TEST_F(HostTablesTest, DriveSlavesThatGetNoAxisOrShareOne) {
    VxcNetwork n;
    n.slaves = {DriveSlave(0x0100, {0x1600}),   // low byte 0: no axis
                DriveSlave(0x0005, {0x1600}),   // axis 4
                DriveSlave(0x0005, {0x1A00}),   // claims axis 4 too: the lower slave keeps it
                DriveSlave(0x0041, {0x1600})};  // first axis 64: none
    // Seeded with a value the build would not produce here, to show that a drive with low byte 0
    // has its count skipped rather than set to 0.
    vexo::StoreField(Ctxt().SlvTbl[0].Info, SlvInfo::NumAxes, 3);
    ConfigureAndBuild(n);

    EXPECT_EQ(SlaveAxes(0), 3u) << "left as it was";
    EXPECT_EQ(SlaveAxes(1), 1u);
    EXPECT_EQ(SlaveAxes(2), 0u);
    EXPECT_EQ(Axis(4).SlvIdx, 1);
    EXPECT_EQ(Ctxt().NumAxes, 1);
    EXPECT_EQ(Axis(4).StsOfs, 4) << "no motion status section: records start behind the 4-byte header at 0";
}

TEST_F(HostTablesTest, AxesBeyondTheBoardCapacityAreMappedButNotConfigured) {
    OpenBoard(kOnePort8Axes);
    VxcNetwork n;
    for (std::uint16_t s = 0; s < 9; ++s)
        n.slaves.push_back(DriveSlave(static_cast<std::uint16_t>(s + 1), {0x1600, 0x1A00}));  // two PDOs, one axis
    // Room for two sub-axes changes nothing for this drive: 0x1600 and 0x1A00 both have offset 0
    // and meet on sub-axis 0, which is axis 8. The separate stride makes it visible that the
    // mapping is still recorded beyond the board's eight axes.
    Board().layouts[8] = TwoAxisLayout();
    Board().layouts[8].AxisObjStride = 0x40;
    ConfigureAndBuild(n);

    for (int a = 0; a < 8; ++a) EXPECT_TRUE(Configured(a)) << a;
    EXPECT_FALSE(Configured(8));
    EXPECT_EQ(Axis(8).SlvIdx, 8);
    EXPECT_EQ(Ctxt().AxisObjStride[8], 0x40);
    // Each axis counts once, also the unconfigured one with its two PDO entries.
    EXPECT_EQ(Ctxt().NumAxes, 9);
    EXPECT_EQ(SlaveAxes(8), 1u);
    EXPECT_EQ(Axis(8).UnitDist, 1.0);
}

// Each round first builds successfully and then repeats the build with one read failing, so the
// checks also tell what survives from the earlier tables.
TEST_F(HostTablesTest, FailedReadsLeaveTheNetworkUnbuilt) {
    struct Case {
        const char* what;
        std::uint16_t code;
        std::uint16_t target;  // 0xFFFF: any
    };
    const Case cases[] = {
        {"network header", 4, 0xFFFF}, {"input section", 8, 0xFFFF}, {"slave record", 10, 1},
        {"axis layout", 61, 0xFFFF},   {"record type", 101, 0xFFFF}, {"unit speed", 115, 0xFFFF},
        {"channel map", 12, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBoard();
        AnswerSampleAxes();
        ConfigureByCalls(SampleNetwork());
        ASSERT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt);

        // With this bit still set the second build would return at once and the scripted failure
        // would never be met.
        vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt);
        Board().hostCfgFlag = 0;
        Board().mioProps[{0, 60}] = 2;
        // Drops the first build's commands, so the check on code 4 sees the rebuild alone.
        Board().ClearLog();
        if (c.target == 0xFFFF)
            Board().failCode[c.code] = -21150;
        else
            Board().failCodeTarget[{c.code, c.target}] = -21150;
        _ecCfg_BuildHostTables(0);

        EXPECT_FALSE(Flags() & vexo::NetFlags::HostTablesBuilt);
        EXPECT_EQ(Board().hostCfgFlag, 0u);
        EXPECT_FALSE(vexo::g_bBuildingHostTables.load());
        if (c.code == 4) {
            EXPECT_EQ(Board().Codes(), std::vector<std::uint16_t>{4}) << "a failed header read ends the build at once";
        }
        if (c.code == 101) {
            // The old record type stays and still places the next record.
            EXPECT_EQ(LoadField(Axis(0).Flags, AxisFlags::StsRecType), 1u);
            EXPECT_EQ(Axis(2).StsOfs, 104 + 26);
        }
        // Both axes were configured by the first build, so the failed one must have taken the mark
        // away.
        if (c.code == 61) {
            EXPECT_FALSE(Configured(0)) << "without a layout a drive gets no axes";
            EXPECT_FALSE(Configured(2));
        }
    }
}

TEST_F(HostTablesTest, CountsInTheContextAreClampedAndNoBuildRunsTwice) {
    AnswerSampleAxes();
    ConfigureByCalls(SampleNetwork());
    Board().ClearLog();
    _ecCfg_BuildHostTables(0);
    EXPECT_TRUE(Board().Log().empty()) << "tables already built";

    vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt);
    driver_->SetCycling(false);
    _ecCfg_BuildHostTables(0);
    EXPECT_TRUE(Board().Log().empty()) << "network not cycling";

    driver_->SetCycling(true);
    // Failing the header also ends the build there, so the clamping below cannot depend on a
    // header answer: 1200 slaves become 1000, 300 channel entries 256 and 40 sections 16.
    Board().failCode[4] = -21150;  // the header answer would refresh the counts
    Ctxt().NumSlvs = 1200;
    Ctxt().NumDiChMap = 300;
    Ctxt().NumISects = 40;
    _ecCfg_BuildHostTables(0);
    EXPECT_EQ(Ctxt().NumSlvs, 1000);
    EXPECT_EQ(Ctxt().NumDiChMap, 256);
    EXPECT_EQ(Ctxt().NumISects, 16);
}

}  // namespace
}  // namespace netcfg_test

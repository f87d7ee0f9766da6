// Section positions by type and the image bit offsets of slave-local
// channels, read from the shared context as the configuration left it.

#include <cstring>

#include "EcSlvEntry.h"
#include "NetImgFixture.h"
#include "VexoEcatSdk.h"
#include "network/SlavePdoOffset.h"

namespace netimg_test {
namespace {

using namespace vexo;

using Sections = NetImgTest;

void SetSect(TEcPdoLogicSect& sect, std::uint8_t type, std::uint16_t staAddr) {
    sect.Type = type;
    sect.StaAddr = staAddr;
    sect.Len = 8;
}

TEST_F(Sections, FirstSectionOfTheTypeGivesThePosition) {
    WdmNetCtxt& ctxt = Ctxt();
    ctxt.NumISects = 3;
    SetSect(ctxt.InPDOSect[0], 1, 10100);
    SetSect(ctxt.InPDOSect[1], 4, 10200);
    SetSect(ctxt.InPDOSect[2], 4, 10300);
    SetSect(ctxt.InPDOSect[3], 7, 10400);  // beyond the count
    ctxt.NumOSects = 1;
    SetSect(ctxt.OutPDOSect[0], 2, 100);

    struct Case {
        bool input;
        std::uint16_t type;
        int pos;
    };
    for (const Case c : {Case{true, 1, 100}, Case{true, 4, 200}, Case{true, 7, ecErr_NoPdoSect},
                         Case{true, 2, ecErr_NoPdoSect}, Case{true, 0x101, ecErr_NoPdoSect},
                         Case{false, 2, 100}, Case{false, 1, ecErr_NoPdoSect}}) {
        int err = 77;
        const int pos =
            c.input ? ecNet_InPDO_GetSectPos(kNet, c.type, &err) : ecNet_OutPDO_GetSectPos(kNet, c.type, &err);
        EXPECT_EQ(pos, c.pos) << c.input << " type " << c.type;
        EXPECT_EQ(err, 0);
    }

    // A count above the table's 16 sections reads 16: the output table behind
    // the input one is never taken for input sections.
    ctxt.NumISects = 200;
    SetSect(ctxt.OutPDOSect[0], 9, 10500);
    int err = 77;
    EXPECT_EQ(ecNet_InPDO_GetSectPos(kNet, 9, &err), ecErr_NoPdoSect);
    SetSect(ctxt.InPDOSect[15], 9, 10600);
    EXPECT_EQ(ecNet_InPDO_GetSectPos(kNet, 9, &err), 600);
}

TEST_F(Sections, WithoutAContextWhileHostTablesAreBuilt) {
    Entry().NetCtxt = nullptr;
    int err = 0;
    EXPECT_EQ(ecNet_InPDO_GetSectPos(kNet, 4, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    g_bBuildingHostTables = true;
    EXPECT_EQ(ecNet_InPDO_GetSectPos(kNet, 4, &err), ecErr_NoNetCtxt);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(ecNet_OutPDO_GetSectPos(kNet, 4, &err), ecErr_NoNetCtxt);
    EXPECT_EQ(ecSlv_PDO_GetBitOfs_L(kNet, 0x1001, 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
}

// Words of a PDO unit descriptor: active, kind, length and start.
constexpr std::uint32_t Unit(std::uint32_t kind, std::uint32_t start, bool active = true) {
    return (active ? 1u << 30 : 0u) | kind << 28 | 8u << 14 | start;
}
constexpr std::uint32_t kIn = PdoUnitDesc::kKindInput;
constexpr std::uint32_t kOut = PdoUnitDesc::kKindOutput;

class BitOffsets : public NetImgTest {
 protected:
    void SetUp() override {
        NetImgTest::SetUp();
        WdmNetCtxt& ctxt = Ctxt();
        ctxt.NumSlvs = 4;
        // 0x1001: I/O slave, an inactive input before its first active one.
        ctxt.SlvTbl[0].Info = 0x1001u << 16;
        const std::uint32_t io[] = {Unit(kIn, 10050, false), Unit(kOut, 50), Unit(kIn, 10100), Unit(kIn, 10300)};
        std::memcpy(ctxt.SlvTbl[0].PdoUnit, io, sizeof io);
        // 0x0102: drive of axis 1 (the low address byte less one).
        ctxt.SlvTbl[1].Info = 0x0102u << 16 | 1;
        ctxt.AxisTbl[1].StsOfs = 36;
        // 0x1003: outputs only, the last one ending the image.
        ctxt.SlvTbl[2].Info = 0x1003u << 16;
        ctxt.SlvTbl[2].PdoUnit[0] = Unit(kOut, 2047);
        // 0x1004: analog maps from entry 1 of each table.
        ctxt.SlvTbl[3].Info = 0x1004u << 16;
        ctxt.NumAiChMap = 3;
        ctxt.AiChMap[0] = {2, 10000, 0, 0, 0};
        ctxt.AiChMap[1] = {3, 10003, 0, 0, 0};
        ctxt.AiChMap[2] = {3, 9000, 0, 0, 0};   // channel 1 of slave 3
        ctxt.AiChMap[3] = {3, 10010, 0, 0, 0};  // beyond the count
        ctxt.NumAoChMap = 2;
        ctxt.AoChMap[0] = {3, 40, 0, 0, 0};
        ctxt.AoChMap[1] = {3, 2048, 0, 0, 0};
    }
};

TEST_F(BitOffsets, OfDigitalAndAnalogChannels) {
    struct Case {
        std::uint16_t staAddr;
        std::uint16_t chan;
        std::int32_t type;
        int result;
        int err;
    };
    const Case cases[] = {
        {0x1001, 9, 0, 809, 0},           // first active input section at byte 100
        {0x1001, 0, 0, 800, 0},
        {0x1001, 3, 1, 403, 0},           // output section at byte 50
        {0x0102, 2, 0, 36 * 8 + 2, 0},    // drive: its axis's status record
        {0x0102, 10, 1, 0, ecErr_BadAxis},  // which lies in the input image: no output channels of its own
        {0x1003, 7, 1, 2047 * 8 + 7, 0},  // the image's last bit
        {0x1003, 8, 1, 0, ecErr_ImageAddr},
        {0x1003, 0, 0, 0, ecErr_OutOfRange},  // no input section
        {0x1004, 0, 2, 24, 0},            // 10003 less the input bias
        {0x1004, 1, 2, 0, ecErr_ImageAddr},  // 9000 wraps below the bias
        {0x1004, 2, 2, 0, ecErr_BadAxis},    // past the map count
        {0x1003, 1, 2, 0, ecErr_BadAxis},    // past the slave's own: the next entry names another slave
        {0x1001, 0, 2, 0, ecErr_BadAxis},    // no map of the slave
        {0x1004, 0, 3, 320, 0},
        {0x1004, 1, 3, 0, ecErr_ImageAddr},
        {0x1004, 0, 5, -1, 0},
        {0x1004, 0, -1, -1, 0},
        {0x7777, 0, 0, 0, ecErr_BadSlave},
        {0x7777, 0, 5, 0, ecErr_BadSlave},
    };
    for (const Case& c : cases) {
        int err = 77;
        EXPECT_EQ(ecSlv_PDO_GetBitOfs_L(kNet, c.staAddr, c.chan, c.type, &err), c.result)
            << std::hex << c.staAddr << std::dec << " ch " << c.chan << " type " << c.type;
        EXPECT_EQ(err, c.err) << std::hex << c.staAddr << std::dec << " ch " << c.chan << " type " << c.type;
    }
}

TEST_F(BitOffsets, SectionOffsetsStayInsideTheTables) {
    int err = 0;
    EXPECT_EQ(_ecSlv_InPDO_GetOffset(kNet, 0, 1, &err), 300);  // input section 1 is descriptor 3
    EXPECT_EQ(err, 0);
    EXPECT_EQ(_ecSlv_InPDO_GetOffset(kNet, 0, 2, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(_ecSlv_OutPDO_GetOffset(kNet, 1, 5, &err), 36);
    EXPECT_EQ(_ecSlv_InPDO_GetOffset(kNet, kMaxSlaves, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);
    // A drive whose address names no axis of the table.
    Ctxt().SlvTbl[1].Info = 0x0100u << 16 | 1;
    EXPECT_EQ(_ecSlv_InPDO_GetOffset(kNet, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    Ctxt().SlvTbl[1].Info = 0x0141u << 16 | 1;
    EXPECT_EQ(_ecSlv_InPDO_GetOffset(kNet, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

}  // namespace
}  // namespace netimg_test

/*
 * Builds the sample slaves and network, writes configuration files and loads a network through the
 * ecCfg_ calls for the tests in this folder. SampleNetwork puts its slaves together with
 * DriveSlave and IoSlave, and the result goes either to WriteVxc as a file image or to
 * ConfigureByCalls as a sequence of calls. OpenBoard has to come first, because it creates the
 * board script that AnswerSampleAxes fills in. Opening another board replaces that script, and
 * answers set on the old one are lost with it.
 */
#include "NetCfgFixture.h"

#include <algorithm>

#include "VexoEcatSdk.h"
#include "network/HostTables.h"

namespace netcfg_test {

// Starts from an IoSlave record and adds the drive's parts. PdoAssign is a byte stream: sync
// manager, count, then each index with its low byte first, so {0x1600, 0x1A00} becomes 2, 2, 0x00,
// 0x16, 0x00, 0x1A. The list must fit that array.
TEcSlaveCfg DriveSlave(std::uint16_t physAddr, std::initializer_list<std::uint16_t> pdoIndexes) {
    TEcSlaveCfg cfg = IoSlave(physAddr);
    cfg.VendId = 0x539;
    cfg.SlvCfgBits |= 1u << 8;  // axis type 1
    cfg.NumPdoAssObjs = 1;
    cfg.PdoAssign[0] = 2;  // sync manager 2
    cfg.PdoAssign[1] = static_cast<std::uint8_t>(pdoIndexes.size());
    std::size_t pos = 2;
    for (std::uint16_t index : pdoIndexes) {
        cfg.PdoAssign[pos++] = static_cast<std::uint8_t>(index & 0xFF);
        cfg.PdoAssign[pos++] = static_cast<std::uint8_t>(index >> 8);
    }
    return cfg;
}

// Everything that differs between slaves is derived from physAddr, so two addresses never give the
// same record. Address 2 gets AutoAddr -2, product code 0x1002, logical inputs at 10000 + 8 =
// 10008 and logical outputs at 16.
TEcSlaveCfg IoSlave(std::uint16_t physAddr) {
    TEcSlaveCfg cfg{};
    cfg.VendId = 0x2;
    cfg.ProdCode = 0x1000u + physAddr;
    cfg.AutoAddr = static_cast<std::int16_t>(-physAddr);
    cfg.PhysAddr = physAddr;
    cfg.SlvCfgBits = (1u << 20) | (2u << 22) | (4u << 12);  // alias mode 1, size 2, 4 sync managers
    cfg.AliasReg = 0x0012;
    cfg.SM[2] = {0x1100, 8, 0x64, 1, {}};
    cfg.FMMU[0] = {10000u + 4 * physAddr, 4, 0, 7, 0x1100, 0, 1, 1, {}};
    cfg.FMMU[1] = {static_cast<std::uint32_t>(8 * physAddr), 2, 0, 7, 0x1000, 0, 2, 1, {}};
    return cfg;
}

TEcSlvAxisLayout TwoAxisLayout() {
    TEcSlvAxisLayout layout{};
    layout.MultiAxis = 1;
    layout.AxisObjStride = 0x800;
    layout.PdoOfsFirst = 0;
    layout.PdoOfsLast = 0x1F;
    // Mask and shift work as a pair: 0x1610 & 0x10 is 0x10, and shifted right by 4 it gives
    // sub-axis 1, while 0x1600 gives 0.
    layout.SubAxisMask = 0x10;
    layout.SubAxisShift = 4;
    return layout;
}

VxcNetwork SampleNetwork() {
    VxcNetwork n;
    n.version = sim::kVxcVersion12;
    n.header.Ver = 7;
    n.header.CycTime = 500;
    n.header.CfgFlags = 0x2;
    n.header.DcSysDelay = 1234;
    n.outSections = {{1, {}, 0, 16}};
    // The second input section is 4 + 3 * 42 = 130 bytes long. The sample has three axes, one in
    // the first drive and two in the last.
    n.inSections = {{1, {}, 10000, 16}, {4, {}, 10100, 4 + 3 * 42}};
    n.slaves = {DriveSlave(0x0001, {0x1600, 0x1A00}), IoSlave(0x0002), DriveSlave(0x0003, {0x1600, 0x1610, 0x1A00, 0x1A10})};
    // These maps refer to slave index 1, the I/O module at address 2, so they start at its input
    // address 10008. The second map continues at channel 8, after the first one's eight channels.
    n.diMaps = {{1, 0, 10008, 0, 8}, {1, 8, 10009, 0, 4}};
    n.doMaps = {{1, 0, 16, 0, 8}};
    n.aiMaps = {{1, 10010, 0x10 | (16u << 4), -10.0f, 10.0f}};
    n.aoMaps = {{1, 18, 16u << 4, 0.0f, 5.0f}};
    // One list per slave index. The empty middle list covers a slave without items, and the
    // 600-byte item has a size that does not fit in one byte.
    n.escdBlocks = {{{3, {1, 2, 3, 4}}}, {}, {{5, std::vector<std::uint8_t>(600, 0xAB)}, {6, {9}}}};
    return n;
}

std::vector<std::uint8_t> FileHead(const VxcImage& image, std::size_t size) {
    const std::vector<std::uint8_t>& bytes = image.Bytes();
    // The minimum keeps the end iterator inside the image when more bytes are asked for than it
    // has.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size()))};
}

void NetCfgTest::OpenBoard(std::uint16_t devId, bool boardNumbers, std::int16_t boardNum) {
    // The old script goes before Open is called, so no script tied to an earlier driver is alive
    // while the new one is set up.
    board_.reset();
    channel_test::FakeDriver& driver = Open({{boardNum, devId}}, boardNumbers);
    board_ = std::make_unique<CfgBoardScript>(driver);
}

std::string NetCfgTest::WriteVxc(const VxcNetwork& network, const std::string& name) {
    return WriteRaw(VxcImage(network).Bytes(), name);
}

std::string NetCfgTest::WriteRaw(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const std::string path = (root_.Path() / "cfg" / name).string();
    sim::WriteVxcFile(path, bytes);
    return path;
}

void NetCfgTest::AnswerSampleAxes() {
    // Index 2 is the position of the two-axis drive in SampleNetwork, not its station address 3.
    board_->layouts[2] = TwoAxisLayout();
    board_->mioProps[{0, 60}] = 1;
    board_->mioProps[{2, 60}] = 0;
    board_->mioProps[{3, 60}] = 3;
    board_->unitDist[0] = 1000.1;
    board_->unitSpeed[0] = 10.0;
    board_->unitDist[2] = 0.5;
}

// The network is taken by value because the setters want non-const pointers, and the caller's copy
// must stay as it was. A failed ASSERT leaves only this function; the calling test runs on unless
// it checks for the fatal failure itself.
void NetCfgTest::ConfigureByCalls(VxcNetwork n) {
    int err = 0;
    TEcNetCfgHeader header = n.Header();
    ASSERT_EQ(ecCfg_Start(0, 0, &err), 1) << err;
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1) << err;
    for (std::size_t i = 0; i < n.outSections.size(); ++i)
        ASSERT_EQ(ecCfg_SetOutPDOLogicSect(0, static_cast<int>(i), &n.outSections[i], &err), 1) << err;
    for (std::size_t i = 0; i < n.inSections.size(); ++i)
        ASSERT_EQ(ecCfg_SetInPDOLogicSect(0, static_cast<int>(i), &n.inSections[i], &err), 1) << err;
    for (std::size_t i = 0; i < n.slaves.size(); ++i)
        ASSERT_EQ(ecCfg_SetSlaveConfig(0, static_cast<std::uint32_t>(i), &n.slaves[i], &err), 1) << err;
    // The second argument selects the kind of map, from 0 for diMaps to 3 for aoMaps, and the
    // index starts again at 0 for each kind.
    for (std::size_t i = 0; i < n.diMaps.size(); ++i)
        ASSERT_EQ(ecCfg_SetChanMap(0, 0, static_cast<int>(i), &n.diMaps[i], 8, &err), 1) << err;
    for (std::size_t i = 0; i < n.doMaps.size(); ++i)
        ASSERT_EQ(ecCfg_SetChanMap(0, 1, static_cast<int>(i), &n.doMaps[i], 8, &err), 1) << err;
    for (std::size_t i = 0; i < n.aiMaps.size(); ++i)
        ASSERT_EQ(ecCfg_SetChanMap(0, 2, static_cast<int>(i), &n.aiMaps[i], 16, &err), 1) << err;
    for (std::size_t i = 0; i < n.aoMaps.size(); ++i)
        ASSERT_EQ(ecCfg_SetChanMap(0, 3, static_cast<int>(i), &n.aoMaps[i], 16, &err), 1) << err;
    if (n.HasEscdSection()) {
        for (std::size_t b = 0; b < n.escdBlocks.size(); ++b) {
            for (const VxcEscdItem& given : n.escdBlocks[b]) {
                // A fresh zeroed item for each pass keeps bytes of a longer item from trailing
                // behind a shorter one.
                TEcEscdItem item{};
                item.DataType = given.dataType;
                item.DataSize = static_cast<std::uint16_t>(given.data.size());
                std::copy(given.data.begin(), given.data.end(), item.Data);
                ASSERT_EQ(ecCfg_SetEscdItem(0, static_cast<std::uint32_t>(b), &item, &err), 1) << err;
            }
        }
    }
    ASSERT_EQ(ecCfg_End(0, 1, &err), 1) << err;
    // The tables are built from the finished configuration, so this has to follow ecCfg_End.
    vexo::_ecCfg_BuildHostTables(0);
}

}  // namespace netcfg_test

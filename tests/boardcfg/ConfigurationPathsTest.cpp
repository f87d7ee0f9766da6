// A network configured by the ecCfg_ calls and by a saved file: the same
// board configuration, host tables and NetFlags; the download in file
// order; the default board's file from vexoecat-mkcfg bringing the network
// to OP with process data and axis status records flowing; a firmware
// restart dropping the configuration.

#include "BoardCfgFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "slaves/AlState.h"
#include "firmware/ConfigCommands.h"
#include "EcmAxisStatus.h"
#include "network/HostCfgFlag.h"
#include "BoardDescriptionFile.h"
#include "vxc/VxcFromNetwork.h"

namespace boardcfg_test {
namespace {

Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// The default board's network with ESC data items, one of them staged.
sim::VxcNetwork SampleFile() {
    sim::VxcNetwork file = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
    file.escdBlocks[0] = {{1, Pattern(40, 1), std::nullopt}, {2, Pattern(1200, 2), std::nullopt}};
    file.escdBlocks[1] = {{3, Pattern(600, 3), std::nullopt}};
    return file;
}

using ConfigurationPaths = BoardCfgTest;

TEST_F(ConfigurationPaths, CallsAndFileGiveTheSameConfigurationTablesAndFlags) {
    const sim::VxcNetwork file = SampleFile();
    Start();
    ConfigureByCalls(0, file);
    const Bytes boardByCalls = BoardConfiguration();
    const Bytes tablesByCalls = HostTables();
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt));
    TearDown();

    Start();
    const auto path = WriteFile("sample.vxc", sim::VxcImage(file).Bytes());
    int err = -1;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(BoardConfiguration(), boardByCalls);
    EXPECT_EQ(HostTables(), tablesByCalls);
    EXPECT_EQ(ecCfgFile_Verify(path.c_str(), 0, 0, &err), 1) << err;

    // The library found the axes and their records where the board writes them.
    const WdmNetCtxt& ctxt = Ctxt();
    EXPECT_EQ(ctxt.NumAxes, 3);
    Board().Network(0).Inspect([&](sim::NetworkView view) {
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_TRUE(view.axes.RecordOffset(axis)) << axis;
            EXPECT_EQ(ctxt.AxisTbl[axis].StsOfs, *view.axes.RecordOffset(axis)) << axis;
            EXPECT_EQ(ctxt.AxisTbl[axis].SlvIdx, static_cast<std::int16_t>(view.axes.AssignmentOf(axis)->slave));
        }
        EXPECT_EQ(view.config.EscdItems(0)[1].data, Pattern(1200, 2)) << "a staged item arrives whole";
    });
}

TEST_F(ConfigurationPaths, TheDownloadFollowsTheFileOrder) {
    const sim::VxcNetwork file = SampleFile();
    Start();
    const auto path = WriteFile("order.vxc", sim::VxcImage(file).Bytes());
    Board().Script().ClearRecord();
    int err = -1;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;

    struct Step {
        std::uint16_t code;
        std::uint16_t target;
        Bytes payload;  // what the payload starts with
    };
    std::vector<Step> expected{{sim::command::kCfgStart, 0xFFFF, {}}};
    const auto record = [](const auto& value) {
        Bytes bytes;
        Append(bytes, value);
        return bytes;
    };
    expected.push_back({sim::command::kSetNetConfig, 0xFFFF, record(file.Header())});
    for (std::uint16_t i = 0; i < file.outSections.size(); ++i)
        expected.push_back({sim::command::kSetOutPdoSection, i, record(file.outSections[i])});
    for (std::uint16_t i = 0; i < file.inSections.size(); ++i)
        expected.push_back({sim::command::kSetInPdoSection, i, record(file.inSections[i])});
    for (std::uint16_t i = 0; i < file.slaves.size(); ++i)
        expected.push_back({sim::command::kSetSlaveConfig, i, record(file.slaves[i])});
    const auto maps = [&](std::uint8_t type, const auto& list) {
        for (std::uint16_t i = 0; i < list.size(); ++i) {
            Bytes head{type, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
            const Bytes map = record(list[i]);
            head.insert(head.end(), map.begin(), map.end());
            expected.push_back({sim::command::kSetChanMap, 0xFFFF, head});
        }
    };
    maps(0, file.diMaps);
    maps(1, file.doMaps);
    maps(2, file.aiMaps);
    maps(3, file.aoMaps);
    for (std::uint16_t b = 0; b < file.escdBlocks.size(); ++b) {
        for (const sim::VxcEscdItem& item : file.escdBlocks[b]) {
            Bytes head = record(item.dataType);
            Append(head, static_cast<std::uint16_t>(item.data.size()));
            expected.push_back({sim::command::kSetEscdItem, b, head});
        }
    }
    expected.push_back({sim::command::kCfgEnd, 0xFFFF, {1, 0, 0, 0}});

    // The commands that write the configuration (the host-table build reads it back afterwards).
    const auto writes = [](std::uint16_t code) {
        return code == sim::command::kCfgStart || code == sim::command::kCfgEnd ||
               (code >= sim::command::kSetNetConfig && code <= sim::command::kSetEscdItem && code % 2 == 1);
    };
    std::vector<sim::RecordedCommand> downloaded;
    for (const sim::RecordedCommand& command : Board().Script().Commands())
        if (command.network == 0 && writes(command.code)) downloaded.push_back(command);
    ASSERT_EQ(downloaded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(downloaded[i].code, expected[i].code);
        EXPECT_EQ(downloaded[i].target, expected[i].target);
        ASSERT_GE(downloaded[i].payload.size(), expected[i].payload.size());
        EXPECT_TRUE(std::equal(expected[i].payload.begin(), expected[i].payload.end(), downloaded[i].payload.begin()));
    }
}

TEST_F(ConfigurationPaths, TheDefaultBoardsFileBringsTheNetworkToOpWithDataFlowing) {
    Start();
    const auto folder = host_->Root() / "DUVESSA";
    const std::string tool = std::string(VEXOECAT_MKCFG_PATH) + " --out-dir " + folder.string() + " > /dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);
    const auto path = folder / "VEcatNetCfg_0_0.vxc";
    int err = -1;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    ASSERT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt));
    EXPECT_EQ(vexo::_ecNet_GetHostCfgFlag(0, &err), 1) << "the build told the board";

    ASSERT_GT(ecNet_SetAlState(0, sim::al::kOp, &err), 0) << err;
    ASSERT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));

    // Outputs: the digital-output module behind the drives' 30 bytes.
    ASSERT_EQ(ecNet_OutPDO_SetData_U16(0, 30, 0xA55A, &err), 1) << err;
    EXPECT_TRUE(WaitFor([&] { return Board().Network(0).SlaveOutputs(3) == Bytes{0x5A, 0xA5}; }));
    // Inputs: the digital-input module, also behind the drives' 30 bytes.
    ASSERT_TRUE(Board().Network(0).SetSlaveInputs(2, 0, Bytes{0x34, 0x12}));
    EXPECT_TRUE(WaitFor([] { return ecNet_InPDO_GetData_U16(0, 30, nullptr) == 0x1234; }));

    // Axis 2 is the single-axis drive: switched on and moved by the board's
    // motion engine, its status record where the host tables say.
    ASSERT_GT(ecmSxCtl_SetSvon(0, 2, 1, &err), 0) << err;
    ASSERT_EQ(ecmSxMot_MoveTo_InTime(0, 2, -4242, 0.02, &err), 1) << err;
    const int record = Ctxt().AxisTbl[2].StsOfs;
    EXPECT_TRUE(WaitFor([&] {
        return ecNet_InPDO_GetData_I32(0, record + offsetof(TEcmAxisStatus, FbkCnt), nullptr) == -4242 &&
               ecNet_InPDO_GetData_U16(0, record + offsetof(TEcmAxisStatus, Flg), nullptr) ==
                   vexo::AxisSts::kFlgServoOn;
    }));
    // The drive's own inputs report the same (status word, actual position at image byte 20).
    EXPECT_EQ(ecNet_InPDO_GetData_I32(0, 22, nullptr), -4242);

    // A firmware restart drops the configuration; the board answers so.
    ecNet_FwReset(0, &err);
    EXPECT_EQ(err, 0);
    ASSERT_TRUE(WaitFor([&] { return Cycling(0); }));
    EXPECT_EQ(vexo::_ecNet_GetHostCfgFlag(0, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_GetAlState(0, nullptr), sim::al::kInit);
}

// A board description that gives station addresses: vexoecat-mkcfg's file
// configures each slave with the address given (a drive's axes following
// from its address), the others with addresses of their own.
TEST_F(ConfigurationPaths, TheFileFromABoardDescriptionUsesItsStationAddresses) {
    const auto boards = std::filesystem::path(::testing::TempDir()) / ("stations-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream text(boards);
        text << "[board]\n[network 0]\n"
                "slave = servo-drive axes=2 station=0x0005\n"  // axes 4 and 5
                "slave = digital-input-16 station=0x2001\n"
                "slave = digital-output-16 station=0x1001\n"
                "slave = digital-output-16\n";
    }
    Start(sim::ReadBoardDescriptionFile(boards));
    const auto folder = host_->Root() / "DUVESSA";
    const std::string tool = std::string(VEXOECAT_MKCFG_PATH) + " --boards " + boards.string() + " --out-dir " +
                             folder.string() + " > /dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);
    std::filesystem::remove(boards);
    int err = -1;
    ASSERT_EQ(ecCfgFile_Download((folder / "VEcatNetCfg_0_0.vxc").c_str(), 0, 0, &err), 1) << err;

    const std::uint16_t expected[] = {0x0005, 0x2001, 0x1001, 0x1004};
    for (int slave = 0; slave < 4; ++slave) {
        SCOPED_TRACE(slave);
        EXPECT_EQ(ecSlv_SlvIdx2PhysAddr(0, slave, &err), expected[slave]);
        std::uint16_t station = 0;
        ASSERT_EQ(ecSlv_ReadReg_A(0, slave, 0x0010, sizeof station, &station, &err), 2) << err;
        EXPECT_EQ(station, expected[slave]) << "the slave's own station address register";
    }
    std::uint8_t axes[8] = {};
    ASSERT_EQ(ecmGn_GetAxisList(0, axes, sizeof axes, &err), 2) << err;
    EXPECT_EQ(axes[0], 4);
    EXPECT_EQ(axes[1], 5);
    EXPECT_EQ(ecmGn_AxisToSlaveID(0, 5, &err), 0x0005);

    // The output module given 0x1001 is reached by that address.
    ASSERT_GT(ecNet_SetAlState(0, sim::al::kOp, &err), 0) << err;
    ASSERT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));
    const int outputs = ecSlv_OutPDO_GetOffset(0, 0x1001, 0, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(ecNet_OutPDO_SetData_U16(0, outputs, 0x0200, &err), 1) << err;
    EXPECT_TRUE(WaitFor([&] { return Board().Network(0).SlaveOutputs(2) == Bytes{0x00, 0x02}; }));
}

// Device load with its threads, instead of opening the boards directly.
class LoadedDevices : public BoardCfgTest {
 protected:
    void Load() {
        host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{sim::DefaultBoardDescription()},
                                                         fixtures::Cycling::FreeRunning);
        ASSERT_TRUE(vexo::WdmMgr().SetDeviceAccess(vexo::PlatformDeviceAccess()));
        ASSERT_TRUE(host_->AwaitCycling()) << "a network never cycled";
        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    }
    void TearDown() override {
        ecGn_UnloadDevices(nullptr);
        BoardCfgTest::TearDown();
    }
};

// A network configured through the public calls alone, with no saved file:
// the house-keeping thread builds the host tables from what the board holds,
// so that data moves and the axes of the new configuration answer.
TEST_F(LoadedDevices, ANetworkConfiguredByCallsAloneRunsWithoutASavedFile) {
    Load();
    ASSERT_FALSE(std::filesystem::exists(host_->Root() / "config" / "DUVESSA" / "VEcatNetCfg_0_0.vxc"));
    ConfigureByCalls(0, sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]), /*buildTables=*/false);
    ASSERT_TRUE(WaitFor([] { return ecNet_IsBootCompt(0, nullptr) == 1; }));
    EXPECT_EQ(Ctxt().NumAxes, 3);
    int err = -1;
    for (int axis = 0; axis < 3; ++axis) {
        ecmSxCfg_GetUnitDist(0, axis, &err);
        EXPECT_EQ(err, 0) << "axis " << axis << " of the new configuration";
    }

    ASSERT_GT(ecNet_SetAlState(0, sim::al::kOp, &err), 0) << err;
    ASSERT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));
    ASSERT_EQ(ecNet_OutPDO_SetData_U16(0, 30, 0xA55A, &err), 1) << err;
    EXPECT_TRUE(WaitFor([&] { return Board().Network(0).SlaveOutputs(3) == Bytes{0x5A, 0xA5}; }));
    // Axis 2's drive, switched on and moved by the board, shows in its status record.
    ASSERT_GT(ecmSxCtl_SetSvon(0, 2, 1, &err), 0) << err;
    ASSERT_GT(ecmSxMot_MoveToStart_InTime(0, 2, 777, 0.02, &err), 0) << err;
    const int record = Ctxt().AxisTbl[2].StsOfs;
    EXPECT_TRUE(WaitFor([&] {
        return ecNet_InPDO_GetData_I32(0, record + offsetof(TEcmAxisStatus, FbkCnt), nullptr) == 777;
    }));
}

}  // namespace
}  // namespace boardcfg_test

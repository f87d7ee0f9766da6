// Download and verification of saved configuration files.

#include <cstring>

#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"

namespace netcfg_test {
namespace {

using CfgFileTest = NetCfgTest;

// These are the writing commands. The matching reads have codes of their own, such as 4 for the
// header and 12 for the maps, and appear in the log when tables are built or a file is verified.
constexpr std::uint16_t kStart = 1, kEnd = 2, kSetHeader = 3, kSetOut = 5, kSetIn = 7, kSetSlave = 9, kSetMap = 11,
                        kSetEscd = 13, kSetAlState = 20;

// The commands of a download, up to and with the end command.
std::vector<RecordedCmd> DownloadPart(const std::vector<RecordedCmd>& log) {
    std::vector<RecordedCmd> part;
    for (const RecordedCmd& cmd : log) {
        part.push_back(cmd);
        if (cmd.code == kEnd) break;
    }
    return part;
}

template <class T>
std::vector<std::byte> BytesOf(const T& record) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&record);
    return {bytes, bytes + sizeof record};
}

TEST_F(CfgFileTest, DownloadSendsTheFileInFileOrder) {
    AnswerSampleAxes();
    const VxcNetwork n = SampleNetwork();
    const std::string path = WriteVxc(n);
    int err = 1;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    EXPECT_EQ(err, 0);

    const auto sent = DownloadPart(Board().Log());
    std::vector<std::uint16_t> codes;
    for (const auto& cmd : sent) codes.push_back(cmd.code);
    // The positions used below follow from this list: 0 start, 1 header, 2 output section, 3-4
    // input sections, 5-7 slaves, 8-12 maps, 13-15 ESC items, 16 end. Adding a record to the
    // sample network shifts all that come after it.
    const std::vector<std::uint16_t> expected{kStart,  kSetHeader, kSetOut, kSetIn,  kSetIn,   kSetSlave, kSetSlave,
                                              kSetSlave, kSetMap, kSetMap, kSetMap, kSetMap,  kSetMap,   kSetEscd,
                                              kSetEscd, kSetEscd, kEnd};
    ASSERT_EQ(codes, expected);
    // Records byte for byte as in the file, with their indexes.
    EXPECT_EQ(sent[1].payload, BytesOf(n.Header()));
    EXPECT_EQ(sent[3].payload, BytesOf(n.inSections[0]));
    EXPECT_EQ(sent[4].target, 1);
    EXPECT_EQ(sent[7].target, 2);
    EXPECT_EQ(sent[7].payload, BytesOf(n.slaves[2]));
    // Maps go out in type order, DI, DO, AI, AO, with the channel counted from 0 within each type.
    // The sample has two DI maps and one of each other type.
    const std::uint8_t mapTypes[] = {0, 0, 1, 2, 3};
    const std::uint8_t mapIdx[] = {0, 1, 0, 0, 0};
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(sent[8 + m].payload[0], std::byte{mapTypes[m]});
        EXPECT_EQ(sent[8 + m].payload[2], std::byte{mapIdx[m]});
    }
    // ESC items are addressed to their slave through the target: slave 0 has one, slave 1 none and
    // slave 2 two. The first item of slave 2 has 600 data bytes, 604 with its head, so it is also
    // long enough to be staged.
    const std::uint16_t escdTargets[] = {0, 2, 2};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sent[13 + k].target, escdTargets[k]);
    EXPECT_EQ(Board().escdItems.at(2).at(0).size(), 604u);
    EXPECT_EQ(sent[16].payload[0], std::byte{1}) << "ended with 1";
    EXPECT_EQ(sent[0].payload[0], std::byte{0}) << "started with 0";

    EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt);
    EXPECT_FALSE(Flags() & vexo::NetFlags::CfgFileLoading);
    EXPECT_EQ(Ctxt().NumAxes, 3);
}

// The same network by calls and from its file: the same commands, tables and flags.
TEST_F(CfgFileTest, ConfigurationByCallsAndByFileAgree) {
    const VxcNetwork n = SampleNetwork();
    AnswerSampleAxes();
    ConfigureByCalls(n);
    const std::vector<RecordedCmd> byCalls = Board().Log();
    // The context is copied, as is the log above, because opening the board again replaces both
    // before the file is loaded.
    auto ctxtByCalls = std::make_unique<WdmNetCtxt>(Ctxt());

    OpenBoard();
    AnswerSampleAxes();
    const std::string path = WriteVxc(n);
    int err = 0;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;

    // The whole log is compared, not just the part up to the end command, so the reads of the
    // table build must agree as well in number and order.
    EXPECT_EQ(Board().Log(), byCalls);
    EXPECT_EQ(Flags(), ctxtByCalls->NetFlags);
    EXPECT_EQ(std::memcmp(Ctxt().SlvTbl, ctxtByCalls->SlvTbl, sizeof Ctxt().SlvTbl), 0);
    EXPECT_EQ(std::memcmp(Ctxt().AxisTbl, ctxtByCalls->AxisTbl, sizeof Ctxt().AxisTbl), 0);
    EXPECT_EQ(Ctxt().NumAxes, ctxtByCalls->NumAxes);
}

TEST_F(CfgFileTest, FileVersionsDecideTheEscSection) {
    struct Case {
        std::uint16_t major, minor;
        bool escd;
    };
    // The major version is compared first: 2.0 has the section although its minor number is below
    // 2.
    const Case cases[] = {{1, 1, false}, {1, 2, true}, {2, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        OpenBoard();
        VxcNetwork n = SampleNetwork();
        n.version = {c.major, c.minor};
        int err = 0;
        ASSERT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 1) << err;
        EXPECT_EQ(Board().Log(kSetEscd).size(), c.escd ? 3u : 0u);
    }
    // A 1.2 file that ends after its maps lacks its ESC section.
    OpenBoard();
    VxcNetwork n = SampleNetwork();
    const VxcImage image(n);
    int err = 0;
    // The cut is exactly at the start of the ESC section, so every earlier block is complete. A
    // missing section is a read error in a 1.2 file and is not taken as an empty one.
    EXPECT_EQ(ecCfgFile_Download(WriteRaw(FileHead(image, image.Offset(VxcBlock::EscdHead))).c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_FileRead);
}

// Without slaves the download succeeds but sends no start, header or end command. The board's
// configuration stays as it was and the host tables are built from it.
TEST_F(CfgFileTest, FileWithoutSlavesOnlyBuildsTheTables) {
    VxcNetwork n = SampleNetwork();
    n.slaves.clear();
    int err = 1;
    ASSERT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 1);
    EXPECT_EQ(err, 0);
    for (const RecordedCmd& cmd : Board().Log()) {
        EXPECT_TRUE(cmd.code == 4 || cmd.code == 25) << "only the build's reads, got " << cmd.code;
    }
    EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt);
}

TEST_F(CfgFileTest, RunningNetworkGoesToInitAndStaysThere) {
    // AL state 8 is operational and 1 is INIT. The network is brought to INIT before the start
    // command, and INIT is requested again as the last command, so the earlier state is not
    // restored by the download.
    driver_->Net(0, 0).alState = 8;
    int err = 0;
    ASSERT_EQ(ecCfgFile_Download(WriteVxc(SampleNetwork()).c_str(), 0, 0, &err), 1) << err;
    const auto codes = Board().Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), kSetAlState);
    EXPECT_EQ(codes[1], kStart);
    EXPECT_EQ(codes.back(), kSetAlState);
    for (const RecordedCmd& cmd : Board().Log(kSetAlState)) EXPECT_EQ(cmd.payload, std::vector<std::byte>{std::byte{1}});

    // A refused INIT request stops the load before anything is written.
    OpenBoard();
    driver_->Net(0, 0).alState = 4;
    // The INIT request comes before the start, so its refusal ends the load with the board's own
    // code and no configuration to close.
    Board().failCode[kSetAlState] = -21150;
    EXPECT_EQ(ecCfgFile_Download(WriteVxc(SampleNetwork()).c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, -21150);
    EXPECT_TRUE(Board().Log(kStart).empty());
}

TEST_F(CfgFileTest, SlavesOfVendor625GetTheMailboxBit) {
    VxcNetwork n = SampleNetwork();
    n.slaves[1].VendId = 0x625;
    // MbxCoE starts at 0x10 to show that bit 0 is added and the other bits are kept, giving 0x11.
    // Slave 0 has another vendor and keeps its 0.
    n.slaves[1].MbxCoE = 0x10;
    int err = 0;
    ASSERT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 1);
    EXPECT_EQ(Board().slaves.at(1).MbxCoE, 0x11u);
    EXPECT_EQ(Board().slaves.at(0).MbxCoE, 0u);
}

TEST_F(CfgFileTest, BoardNumberNumberingNeedsTheFileToNameTheNetwork) {
    OpenBoard(kOnePort16Axes, true, 5);
    VxcNetwork n = SampleNetwork();
    struct Case {
        std::uint16_t boardNumbered, boardNetwork;
        std::uint8_t result;
        int err;
    };
    // The marker is checked before the number. The first file names network 5 correctly but is
    // refused because it is not marked as board-numbered; the second is marked but names network
    // 4; the third satisfies both.
    const Case cases[] = {{0, 5, 0, ecErr_CfgFileNotForBoardNum}, {1, 4, 0, ecErr_BadNet}, {1, 5, 1, 0}};
    for (const Case& c : cases) {
        n.boardNumbered = c.boardNumbered;
        n.boardNetwork = c.boardNetwork;
        Board().ClearLog();
        int err = 1;
        EXPECT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), c.result);
        EXPECT_EQ(err, c.err);
        if (c.result == 0) {
            EXPECT_TRUE(Board().Log().empty()) << "refused before any command";
        }
    }
    // Sequential numbering does not read the fields.
    OpenBoard();
    // The file still names network 5 from the last case and is no longer marked, yet it loads on
    // network 0.
    n.boardNumbered = 0;
    int err = 1;
    EXPECT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 1);
}

TEST_F(CfgFileTest, RefusedTargetsAndMissingFiles) {
    const std::string path = WriteVxc(SampleNetwork());
    struct Case {
        const char* what;
        const char* path;
        int dev, netInDev;
        int err;
    };
    // A null path is treated as a missing file. An unknown device gives the read error, while a
    // network the device does not have gives ecErr_BadNet, for the index past the end as well as
    // for -1.
    const Case cases[] = {
        {"no such file", "/nonexistent/dir/VEcatNetCfg_0_0.vxc", 0, 0, ecErr_FileNotFound},
        {"null path", nullptr, 0, 0, ecErr_FileNotFound},
        {"unknown device", path.c_str(), 3, 0, ecErr_FileRead},
        {"second network of a one-port board", path.c_str(), 0, 1, ecErr_BadNet},
        {"negative network", path.c_str(), 0, -1, ecErr_BadNet},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(ecCfgFile_Download(c.path, c.dev, c.netInDev, &err), 0) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        // Download and verification must refuse with the same code, so the value left by the
        // download is cleared to keep it from passing for the verification's.
        err = 0;
        EXPECT_EQ(ecCfgFile_Verify(c.path, c.dev, c.netInDev, &err), 0) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    EXPECT_TRUE(Board().Log().empty());
}

// A file cut inside any block: -130; a download cut after its start is
// closed with ecCfg_End(1) and turned into host tables.
TEST_F(CfgFileTest, TruncatedFilesEndWithReadErrorAndCloseTheDownload) {
    const VxcImage image(SampleNetwork());
    struct Case {
        VxcBlock block;
        bool started;
    };
    // The file header and network header are read before the start command, so a cut there sends
    // nothing. From the output sections on, the board's configuration is already open and has to
    // be closed again.
    const Case cases[] = {
        {VxcBlock::FileHeader, false}, {VxcBlock::NetHeader, false}, {VxcBlock::OutSections, true},
        {VxcBlock::InSections, true},  {VxcBlock::Slaves, true},     {VxcBlock::DiMaps, true},
        {VxcBlock::DoMaps, true},      {VxcBlock::AiMaps, true},     {VxcBlock::AoMaps, true},
        {VxcBlock::EscdHead, true},    {VxcBlock::EscdBlocks, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.block));
        OpenBoard();
        AnswerSampleAxes();
        // Cut three bytes into the block.
        const std::vector<std::uint8_t> cut = FileHead(image, image.Offset(c.block) + 3);
        int err = 0;
        EXPECT_EQ(ecCfgFile_Download(WriteRaw(cut).c_str(), 0, 0, &err), 0);
        EXPECT_EQ(err, ecErr_FileRead);
        EXPECT_FALSE(Flags() & vexo::NetFlags::CfgFileLoading);
        const auto codes = Board().Codes();
        if (!c.started) {
            EXPECT_TRUE(codes.empty());
            continue;
        }
        const auto ends = Board().Log(kEnd);
        // Exactly one end is expected: none would leave the configuration open on the board, and a
        // second would mean that the clean-up ran twice.
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].payload[0], std::byte{1});
        EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt) << "tables built from what the board holds";
    }
}

// A download that stops before it opened the board's configuration leaves
// the download mark of another download of the network alone.
TEST_F(CfgFileTest, AStoppedDownloadLeavesAnotherDownloadsMarkAlone) {
    const VxcImage image(SampleNetwork());
    struct Case {
        const char* what;
        std::size_t fileBytes;
        std::int32_t startFails;
        int err;
    } const cases[] = {
        {"file cut in the network header", image.Offset(VxcBlock::NetHeader) + 3, 0, ecErr_FileRead},
        {"the board refuses the start", image.Bytes().size(), -21150, -21150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBoard();
        AnswerSampleAxes();
        if (c.startFails != 0) Board().failCode[kStart] = c.startFails;
        // The mark is one flag for the network and does not tell whose download set it. A download
        // may therefore clear it only once its own start has been accepted; clearing it on every
        // exit would hide the one still running.
        vexo::SetBits(Ctxt().NetFlags, vexo::NetFlags::CfgFileLoading);  // another download runs
        int err = 0;
        EXPECT_EQ(ecCfgFile_Download(WriteRaw(FileHead(image, c.fileBytes)).c_str(), 0, 0, &err), 0);
        EXPECT_EQ(err, c.err);
        EXPECT_TRUE(Flags() & vexo::NetFlags::CfgFileLoading) << "the other download's mark stays";
        EXPECT_TRUE(Board().Log(kEnd).empty()) << "nothing of the other download is closed";
        EXPECT_FALSE(Flags() & vexo::NetFlags::HostTablesBuilt);
    }
}

TEST_F(CfgFileTest, RefusedHeaderStopsWithItsError) {
    VxcNetwork n = SampleNetwork();
    // The file is complete, but 17 input sections are one more than the header call accepts. That
    // refusal comes after the start, so the configuration must still be closed once and the mark
    // cleared, while the header's error is the one reported.
    n.inSections.resize(17);
    int err = 0;
    EXPECT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(Board().Log(kEnd).size(), 1u);
    EXPECT_FALSE(Flags() & vexo::NetFlags::CfgFileLoading);
}

TEST_F(CfgFileTest, EscItemsOfOddSizesAndBlocksBeyondTheSlaves) {
    VxcNetwork n = SampleNetwork();
    VxcEscdItem tiny{4, {0x11}};
    VxcEscdItem oversized{7, std::vector<std::uint8_t>(3000, 0x5A)};
    // Numbering the bytes shows which part of the data arrived: byte 2039 must be 2039 modulo 256,
    // which is 247.
    for (std::size_t i = 0; i < oversized.data.size(); ++i) oversized.data[i] = static_cast<std::uint8_t>(i);
    VxcEscdItem after{8, {0xC0, 0xFF, 0xEE}};
    n.escdBlocks = {{tiny, oversized, after}, {}, {}, {{9, {1}}}};  // block 3: no such slave
    int err = 0;
    // The item in block 3 is refused because the sample has slaves 0 to 2, but that refusal does
    // not fail the download.
    ASSERT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 1) << err;

    const auto& items = Board().escdItems.at(0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].size(), 5u) << "a one-byte item is sent with its head";
    // The oversized item is cut to 2044 data bytes, of which the command carries 2040.
    ASSERT_EQ(items[1].size(), 2044u);
    std::uint16_t dataSize = 0;
    // DataSize is at offset 2 of the head. It says 2044 although only 2040 data bytes follow in
    // the command. In the file, 3000 - 2044 = 956 bytes are still left to skip before the next
    // item.
    std::memcpy(&dataSize, items[1].data() + 2, 2);
    EXPECT_EQ(dataSize, 2044);
    EXPECT_EQ(items[1][4 + 2039], std::byte{static_cast<std::uint8_t>(2039)});
    // The rest of its data is read past, so the next item is whole.
    EXPECT_EQ(items[2], (std::vector<std::byte>{std::byte{8}, {}, std::byte{3}, {}, std::byte{0xC0}, std::byte{0xFF},
                                                std::byte{0xEE}}));
    EXPECT_FALSE(Board().escdItems.contains(3)) << "refused for a slave the header does not have";
    EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt);
}

TEST_F(CfgFileTest, AnEscItemWithoutDataReadsAsAShortRead) {
    VxcNetwork n = SampleNetwork();
    // A zero-length item is refused only on the way through a file; ecCfg_SetEscdItem itself
    // accepts a DataSize of 0 and sends the bare head.
    n.escdBlocks = {{VxcEscdItem{4, {}}}};
    int err = 0;
    EXPECT_EQ(ecCfgFile_Download(WriteVxc(n).c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_FileRead);
    EXPECT_EQ(Board().Log(kEnd).size(), 1u) << "the clean-up closes the configuration";
    EXPECT_FALSE(Flags() & vexo::NetFlags::CfgFileLoading);
}

TEST_F(CfgFileTest, VerifyReportsEqualityAndEachKindOfDifference) {
    AnswerSampleAxes();
    VxcNetwork n = SampleNetwork();
    const std::string path = WriteVxc(n);
    int err = 1;
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    ASSERT_EQ(ecCfgFile_Verify(path.c_str(), 0, 0, &err), 1) << err;
    EXPECT_EQ(err, 0);

    // The file's records are compared as they stand: what the download
    // changed on the way (cycle time 0 sent as 1000) is a difference.
    VxcNetwork zeroCycle = n;
    zeroCycle.header.CycTime = 0;
    const std::string zeroCyclePath = WriteVxc(zeroCycle, "zero-cycle.vxc");
    ASSERT_EQ(ecCfgFile_Download(zeroCyclePath.c_str(), 0, 0, &err), 1) << err;
    EXPECT_EQ(ecCfgFile_Verify(zeroCyclePath.c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_CfgMismatch);
    // Loading the original file again makes the board equal to it, so that each case below differs
    // by its single change.
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;

    struct Case {
        const char* what;
        std::function<void(CfgBoardScript&)> change;
    };
    // Each change touches one value in one kind of record, some of them in the last records or
    // deep inside one, so a comparison that stops after the first record or its first bytes would
    // miss it.
    const Case cases[] = {
        {"header", [](CfgBoardScript& b) { b.header.Ver += 1; }},
        {"output section", [](CfgBoardScript& b) { b.outSects[0].Len += 1; }},
        {"input section", [](CfgBoardScript& b) { b.inSects[1].StaAddr += 1; }},
        {"slave", [](CfgBoardScript& b) { b.slaves[2].PdoAssign[5] ^= 1; }},
        {"DI map", [](CfgBoardScript& b) { b.maps[0][1][7] ^= 1; }},
        {"DO map", [](CfgBoardScript& b) { b.maps[1][0][0] ^= 1; }},
        {"AI map", [](CfgBoardScript& b) { b.maps[2][0][12] ^= 1; }},
        {"AO map", [](CfgBoardScript& b) { b.maps[3][0][4] ^= 1; }},
    };
    for (const Case& c : cases) {
        // The copy can be made but not assigned back as a whole, because the script holds a
        // reference to its driver. The changed parts of the store are therefore restored one by
        // one, and a new kind of change needs its own line there.
        CfgBoardScript saved = Board();
        c.change(Board());
        err = 0;
        EXPECT_EQ(ecCfgFile_Verify(path.c_str(), 0, 0, &err), 0) << c.what;
        EXPECT_EQ(err, ecErr_CfgMismatch) << c.what;
        Board().header = saved.header;
        Board().outSects = saved.outSects;
        Board().inSects = saved.inSects;
        Board().slaves = saved.slaves;
        Board().maps = saved.maps;
    }
    // Equality after the last case shows that every change was undone, so the failures below have
    // causes of their own.
    ASSERT_EQ(ecCfgFile_Verify(path.c_str(), 0, 0, &err), 1);

    // A board read that fails reports its own error; a short file -130.
    Board().failCode[10] = -21150;
    EXPECT_EQ(ecCfgFile_Verify(path.c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, -21150);
    Board().failCode.clear();
    const VxcImage image(n);
    // The file matches the board up to the cut, one byte into the AO maps, so the result has to be
    // the read error and not a mismatch.
    EXPECT_EQ(ecCfgFile_Verify(WriteRaw(FileHead(image, image.Offset(VxcBlock::AoMaps) + 1)).c_str(), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_FileRead);
}

}  // namespace
}  // namespace netcfg_test

// The writer of saved configurations: where each block lies in every file
// version, the file it writes for a simulated network, and that this file,
// downloaded, configures the network as its description lays it out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

#include "ConfigDownload.h"
#include "EcChanMapBits.h"
#include "IoFormsBoard.h"
#include "NetworkFixture.h"
#include "firmware/ConfiguredSlaves.h"
#include "vxc/VxcFromNetwork.h"

namespace sim {
namespace {

using test::RecordOf;

// Two output sections against one input section, and two digital output maps against one digital
// input map, make swapped counts shift the offsets. The three ESC data blocks belong to the three
// slaves: an item sized by its data, no item at all, and an item given the size 3000 beside a
// single data byte.
VxcNetwork SmallNetwork(VxcVersion version) {
  VxcNetwork n;
  n.version = version;
  n.boardNumbered = 1;
  n.boardNetwork = 9;
  n.header.CycTime = 500;
  n.outSections.resize(2);
  n.inSections.resize(1);
  n.slaves.resize(3);
  n.diMaps.resize(1);
  n.doMaps.resize(2);
  n.aiMaps.resize(1);
  n.aoMaps.resize(1);
  n.escdBlocks = {{{7, {1, 2, 3}, std::nullopt}}, {}, {{8, {4}, std::uint16_t{3000}}}};
  return n;
}

TEST(VxcWriter, BlocksLieWhereTheCountsPutThemInEveryVersion) {
  struct Case {
    VxcVersion version;
    bool escdSection;
  };
  // Version 1.1 alone has no ESC data section; everything before it lies alike in all three, so
  // one table of offsets serves them.
  for (const Case c : {Case{kVxcVersion11, false}, Case{kVxcVersion12, true}, Case{kVxcVersion20, true}}) {
    SCOPED_TRACE(c.version.minor);
    const VxcImage image(SmallNetwork(c.version));
    const auto& bytes = image.Bytes();
    const auto head = RecordOf<TEcCfgFileHeader>(bytes);
    EXPECT_EQ(head.FileVerMJ, c.version.major);
    EXPECT_EQ(head.FileVerMN, c.version.minor);
    EXPECT_EQ(head.BrdNoMode, 1);
    EXPECT_EQ(head.BrdNetIdx, 9);
    const auto header = RecordOf<TEcNetCfgHeader>(bytes, image.Offset(VxcBlock::NetHeader));
    EXPECT_EQ(header.CycTime, 500u);
    EXPECT_EQ(header.NumOSects, 2);
    EXPECT_EQ(header.NumSlvs, 3);
    EXPECT_EQ(header.NumDoChMap, 2);

    // Each offset is the one before plus count times record size: the network header at 56 takes
    // 76 bytes, two output sections of 8 end at 148, one input section at 156, three slave records
    // of 352 at 1212. Digital maps take 8 bytes and analog maps 16, so the last entry, 1268, is
    // where the ESC data section begins if there is one.
    const std::size_t expected[] = {0, 56, 132, 148, 156, 1212, 1220, 1236, 1252, 1268};
    for (std::size_t block = 0; block < std::size(expected); ++block) {
      EXPECT_EQ(image.Offset(static_cast<VxcBlock>(block)), expected[block]) << "block " << block;
    }
    const std::size_t sectionStart = image.Offset(VxcBlock::EscdHead);
    if (!c.escdSection) {
      EXPECT_EQ(bytes.size(), sectionStart) << "a version 1.1 file ends after the maps";
      continue;
    }
    EXPECT_EQ(RecordOf<std::int32_t>(bytes, sectionStart + 8), 3) << "the block count";
    const std::size_t blocks = image.Offset(VxcBlock::EscdBlocks);
    EXPECT_EQ(blocks, sectionStart + kVxcEscdHeadBytes);
    EXPECT_EQ(RecordOf<std::uint16_t>(bytes, blocks + 2), 1) << "items of block 0";
    EXPECT_EQ(RecordOf<std::uint16_t>(bytes, blocks + 4), 7) << "the item's type";
    EXPECT_EQ(RecordOf<std::uint16_t>(bytes, blocks + 6), 3) << "its size";
    // Blocks are packed without padding: block 0 takes its 4-byte head, a 4-byte item head and 3
    // data bytes, the empty block 1 just its head, so block 2 starts 15 bytes in.
    const std::size_t third = blocks + 4 + 4 + 3 + 4;
    EXPECT_EQ(RecordOf<std::uint16_t>(bytes, third + 2), 1);
    EXPECT_EQ(RecordOf<std::uint16_t>(bytes, third + 6), 3000) << "a size written as given";
    EXPECT_EQ(bytes.size(), third + 4 + 4 + 1);
  }
  // escdBlocks keeps its three blocks here, so it is the slave count that decides whether the
  // section is written.
  VxcNetwork empty = SmallNetwork(kVxcVersion20);
  empty.slaves.clear();
  const VxcImage image(empty);
  EXPECT_EQ(image.Bytes().size(), image.Offset(VxcBlock::EscdHead)) << "no ESC data section without slaves";
}

// With only the lowest switch bit set the board number is 8, and together with the 1 passed last
// to DescribeVxc it makes the file's board network 9.
TEST(VxcWriter, TheDefaultNetworksFile) {
  BoardDescription board = DefaultBoardDescription();
  board.idSwitch = 0b0001;
  EXPECT_EQ(BoardNumberOf(board.idSwitch), 8);
  const VxcNetwork file = DescribeVxc(board.networks[0], {kVxcVersion12, BoardNumberOf(board.idSwitch), 1});
  EXPECT_EQ(file.version, kVxcVersion12);
  EXPECT_EQ(file.boardNetwork, 9);
  ASSERT_EQ(file.slaves.size(), 6u);
  EXPECT_EQ(file.escdBlocks.size(), 6u);

  struct Slave {
    std::uint16_t station;
    unsigned axisType;
    std::uint8_t assignmentObjects;
  };
  // A drive's low address byte is its first axis plus 1: the drive of axes 0 and 1 gets 0x0001,
  // that of axis 2 gets 0x0003. The other slaves get 0x1001 plus their index, so slave 2 becomes
  // 0x1003.
  const Slave expected[] = {{0x0001, 1, 2}, {0x0003, 1, 2}, {0x1003, 0, 1}, {0x1004, 0, 1}, {0x1005, 0, 1}, {0x1006, 0, 1}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TEcSlaveCfg& record = file.slaves[i];
    EXPECT_EQ(record.PhysAddr, expected[i].station);
    EXPECT_EQ(cfg::AxisType(record), expected[i].axisType);
    EXPECT_EQ(record.NumPdoAssObjs, expected[i].assignmentObjects);
    // In EtherCAT auto-increment addressing each slave adds 1 to the passing address and the one
    // that receives 0 answers, so the slave at position i is reached with -i.
    EXPECT_EQ(record.AutoAddr, -static_cast<int>(i));
    EXPECT_EQ((record.SlvCfgBits >> cfg::kAliasModeShift) & 3u, 1u) << "written as the library sends it";
    EXPECT_EQ(record.AliasReg, esc::kStationAlias);
    // A sync manager or FMMU of length 0 is unused and must be left inactive as well.
    for (const TEcSmCfg& sm : record.SM) EXPECT_TRUE(sm.Len != 0 || sm.ActByte == 0);
    for (const TEcFmmuCfg& fmmu : record.FMMU) EXPECT_TRUE(fmmu.Len != 0 || fmmu.Activate == 0);
    EXPECT_EQ(MappingsOf(record), board.networks[0].slaves[i].mappings);
  }
  EXPECT_EQ(file.diMaps.size(), 1u);
  EXPECT_EQ(file.doMaps.size(), 1u);
  EXPECT_EQ(file.aiMaps.size(), 4u);
  EXPECT_EQ(file.aoMaps.size(), 2u);
  // Inputs lie one after another: the drives fill bytes 0 to 29, the digital module 30 and 31,
  // four 2-byte analog channels 32 to 39. The motion section follows at 40 with 4 bytes ahead of
  // three 24-byte axis records, which puts the first record at 44.
  EXPECT_EQ(file.diMaps[0].StaLogAddr, layout::kInputAddressBias + 30);
  EXPECT_EQ(file.aiMaps[3].StaLogAddr, layout::kInputAddressBias + 32 + 6);
  ASSERT_EQ(file.inSections.size(), 2u);
  EXPECT_EQ(file.inSections[1].Type, cfg::kMotionSectionType);
  EXPECT_EQ(file.inSections[1].StaAddr, layout::kInputAddressBias + 40);
  EXPECT_EQ(file.inSections[1].Len, 4 + 3 * 24);
}

TEST(VxcWriter, ChannelMapsOfEveryIoForm) {
  const BoardDescription board = testing_support::IoFormsBoardDescription();
  const VxcNetwork file = DescribeVxc(board.networks[0], {kVxcVersion12, BoardNumberOf(board.idSwitch), 1});
  EXPECT_EQ(file.diMaps.size(), 3u);
  EXPECT_EQ(file.doMaps.size(), 3u);
  EXPECT_EQ(file.aiMaps.size(), 12u);
  EXPECT_EQ(file.aoMaps.size(), 6u);
  EXPECT_EQ(file.inSections.at(1).StaAddr, layout::kInputAddressBias + 57) << "behind every slave's inputs";

  // Digital channels numbered on over the modules in line order.
  const TEcDioChanMap& di32 = file.diMaps[2];
  // The 16- and 8-channel modules before it hold channels 0 to 23, so this one begins at 24.
  EXPECT_EQ(di32.SlvIdx, 8);
  EXPECT_EQ(di32.StaGlobChan, 16 + 8);
  EXPECT_EQ(di32.NumChans, 32);
  EXPECT_EQ(di32.StaLogAddr, layout::kInputAddressBias + 41);
  EXPECT_EQ(file.doMaps[1].StaGlobChan, 16);
  EXPECT_EQ(file.doMaps[1].NumChans, 8);
  // The 12-bit unsigned input module's inputs start at byte 45: channel 1
  // begins at bit 4 of byte 46, channel 2 at byte 48.
  using vexo::AioBits::BitLength, vexo::AioBits::DataType, vexo::AioBits::ScaleType, vexo::AioBits::StaLogBit;
  // Channels follow each other every 12 bits, across byte borders: channel 1 starts 12 bits after
  // the start of byte 45, which is byte 46 bit 4, and channel 2 starts 24 bits after it, exactly
  // on byte 48.
  const TEcAioChanMap& packed = file.aiMaps[5];
  EXPECT_EQ(packed.SlvIdx, 10);
  EXPECT_EQ(packed.StaLogAddr, layout::kInputAddressBias + 46);
  EXPECT_EQ(StaLogBit.get(packed.BitFields), 4u);
  EXPECT_EQ(BitLength.get(packed.BitFields), 12u);
  EXPECT_EQ(DataType.get(packed.BitFields), 1u) << "unsigned";
  EXPECT_EQ(ScaleType.get(packed.BitFields), 0u) << "range";
  EXPECT_EQ(packed.ScaleMin, 0.0f);
  EXPECT_EQ(packed.ScaleMax, 10.0f);
  EXPECT_EQ(file.aiMaps[6].StaLogAddr, layout::kInputAddressBias + 48);
  EXPECT_EQ(StaLogBit.get(file.aiMaps[6].BitFields), 0u);
  // The gain modules.
  const TEcAioChanMap& gainIn = file.aiMaps[9];
  EXPECT_EQ(ScaleType.get(gainIn.BitFields), 1u);
  EXPECT_EQ(DataType.get(gainIn.BitFields), 0u) << "signed";
  // Under the gain scale type ScaleMin holds the factor, not a lower limit.
  EXPECT_EQ(gainIn.ScaleMin, 0.125f);
  const TEcAioChanMap& gainOut = file.aoMaps[5];
  EXPECT_EQ(gainOut.StaLogAddr, 44 + 2);
  EXPECT_EQ(BitLength.get(gainOut.BitFields), 16u);
  EXPECT_EQ(ScaleType.get(gainOut.BitFields), 1u);
  EXPECT_EQ(gainOut.ScaleMin, 0.25f);
}

TEST(VxcWriter, NetworksThatDoNotFitAreRefused) {
  NetworkDescription many;
  // Axis numbers end at 63, so sixteen drives of four axes use them all and the seventeenth goes
  // over.
  for (int i = 0; i < 17; ++i) many.slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 4));
  EXPECT_THROW(DescribeVxc(many), std::invalid_argument) << "68 axes";
  NetworkDescription full;
  for (int i = 0; i < 50; ++i) full.slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 4));
  EXPECT_THROW(DescribeVxc(full), std::invalid_argument) << "process data beyond the images";
}

TEST(VxcWriter, StationAddressesAreTheDescriptionsOrTheWritersOwn) {
  const auto slave = [](SlaveKind kind, std::uint16_t station, int axes = 1) {
    SlaveDescription description = DefaultSlave(kind, axes);
    description.stationAddress = station;
    return description;
  };
  NetworkDescription network;
  network.slaves = {slave(SlaveKind::DigitalInput16, 0x1002),    // the address slave 1 would get
                    slave(SlaveKind::DigitalOutput16, 0),        // 0x1002 taken: the next free one
                    slave(SlaveKind::ServoDrive, 0x0105, 2),     // axes 4 and 5
                    slave(SlaveKind::ServoDrive, 0, 1),          // axis 2, behind the two before it
                    slave(SlaveKind::DigitalInput8, 0)};
  const VxcNetwork file = DescribeVxc(network);
  // Slave 1 would get 0x1001 plus 1, which slave 0 holds, so it moves on to 0x1003. The low byte
  // of 0x0105 puts that drive on axis 4. The next drive goes by how many axes come before it in
  // line, two, not by their numbers, and so starts at axis 2 with address 0x0003.
  const std::uint16_t expected[] = {0x1002, 0x1003, 0x0105, 0x0003, 0x1005};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(file.slaves.at(i).PhysAddr, expected[i]) << i;

  struct Refused {
    const char* what;
    std::vector<SlaveDescription> slaves;
  };
  // The first axis is the low byte minus 1, so 0x0100 would mean axis -1, and 0x0040 with two axes
  // means 63 and 64. In the last case the first drive takes axes 0 and 1, and 0x0002 claims axis 1
  // again.
  const Refused refused[] = {
      {"two slaves with one address",
       {slave(SlaveKind::DigitalInput16, 0x1005), slave(SlaveKind::DigitalOutput16, 0x1005)}},
      {"a drive whose address's low byte is 0", {slave(SlaveKind::ServoDrive, 0x0100)}},
      {"a drive's axes past 63", {slave(SlaveKind::ServoDrive, 0x0040, 2)}},
      {"two drives on one axis", {slave(SlaveKind::ServoDrive, 0, 2), slave(SlaveKind::ServoDrive, 0x0002)}},
  };
  for (const Refused& r : refused) {
    NetworkDescription bad;
    bad.slaves = r.slaves;
    EXPECT_THROW(DescribeVxc(bad), std::invalid_argument) << r.what;
  }
}

TEST(VxcWriter, TheDownloadedFileConfiguresTheNetworkAsDescribed) {
  test::SteppedNetwork network{DefaultBoardDescription()};
  test::CommandClient client{network.driver};
  VxcNetwork file = DescribeVxc(DefaultBoardDescription().networks[0]);
  file.escdBlocks[0].push_back({1, test::Pattern(1000), std::nullopt});
  test::Download(client, network.board.Hardware(), file);
  network.net.Inspect([&](NetworkView view) {
    for (std::size_t i = 0; i < view.network.SlaveCount(); ++i) {
      EXPECT_EQ(view.network.Slave(i).Mappings(), view.network.Slave(i).Description().mappings) << i;
    }
    // The records follow one another at 44, 68 and 92; axis 3 belongs to no drive.
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(view.axes.RecordOffset(axis), 44u + 24u * static_cast<unsigned>(axis));
    EXPECT_FALSE(view.axes.AssignmentOf(3));
    ASSERT_EQ(view.config.EscdItems(0).size(), 1u);
    EXPECT_EQ(view.config.EscdItems(0)[0].data, test::Pattern(1000));
  });
}

TEST(VxcWriter, WritesWholeFilesOrNone) {
  // The process id keeps simultaneous runs apart, and removing the folder first clears what an
  // earlier process with the same id may have left.
  const auto folder = std::filesystem::temp_directory_path() / ("vxc-writer-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const auto path = folder / "DUVESSA" / VxcFileName(0, 1);
  EXPECT_EQ(path.filename(), "VEcatNetCfg_0_1.vxc");
  const std::vector<std::uint8_t> bytes = VxcImage(SmallNetwork(kNewestVxcVersion)).Bytes();
  // Neither the folder nor DUVESSA exists at this point, so WriteVxcFile has to create both.
  WriteVxcFile(path, bytes);
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), bytes);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  // By now path is a regular file and cannot serve as a folder, so this write has to throw.
  EXPECT_THROW(WriteVxcFile(path / "below-a-file.vxc", bytes), std::runtime_error);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sim

// Where boards come from: the built-in default board and board description
// files, good and malformed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "BoardDescriptionFile.h"
#include "SimulatedBoard.h"

namespace sim {
namespace {

// Parses in-memory text through the same stream parser a file would use. Parse errors come back as
// exceptions, which ExpectRefusedAt catches.
std::vector<BoardDescription> Parse(const std::string& text) {
  std::istringstream stream(text);
  // The second argument is the source name that error messages start with. ExpectRefusedAt
  // compares against the same literal, so the two must change together.
  return ParseBoardDescriptions(stream, "boards.txt");
}

// The text is refused with "boards.txt:<line>: " and a message that says `says`.
void ExpectRefusedAt(const std::string& text, int line, const char* says) {
  // The case tables call this helper in a loop, so a failed check reports the same source line for
  // every case. The trace adds the text that was being parsed.
  SCOPED_TRACE(text);
  try {
    Parse(text);
    // Reached only if Parse returned normally. ADD_FAILURE records the failure without throwing,
    // so the catch below does not see it.
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    // Only std::runtime_error is caught. An exception of another type leaves the helper and fails
    // the calling test, so the type of the refusal is checked as well.
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("boards.txt:" + std::to_string(line) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(says), std::string::npos) << message;
  }
}

// Reduces a network to its slave kinds in line order, so that one comparison checks the number,
// the kinds and the order of the slaves together.
std::vector<SlaveKind> KindsOf(const NetworkDescription& network) {
  std::vector<SlaveKind> kinds;
  for (const SlaveDescription& slave : network.slaves) kinds.push_back(slave.kind);
  return kinds;
}

// Checks the default board twice: first as a plain description, then as the board built from it,
// so that a slave lost between the two steps shows up.
TEST(DefaultBoard, HasTheDrivesAndModulesOnPortZeroAndAnEmptyPortOne) {
  const BoardDescription description = DefaultBoardDescription();
  EXPECT_EQ(description.idSwitch, 0);
  EXPECT_EQ(description.networkCount, 2);
  EXPECT_EQ(KindsOf(description.networks[0]),
            (std::vector{SlaveKind::ServoDrive, SlaveKind::ServoDrive, SlaveKind::DigitalInput16,
                         SlaveKind::DigitalOutput16, SlaveKind::AnalogInput4, SlaveKind::AnalogOutput2}));
  EXPECT_EQ(description.networks[0].slaves[0].axes, 2);
  EXPECT_EQ(description.networks[0].slaves[1].axes, 1);
  EXPECT_TRUE(description.networks[1].slaves.empty());

  // The counts must agree with the description: the six kinds listed above give 6 slaves on
  // network 0, and the empty list gives 0 on network 1.
  SimulatedBoard board(description);
  EXPECT_EQ(board.Network(0).SlaveCount(), 6u);
  EXPECT_EQ(board.Network(1).SlaveCount(), 0u);
  // Every slave has its own identity.
  EXPECT_NE(board.Network(0).Identity(0)->productCode, board.Network(0).Identity(1)->productCode);
  EXPECT_NE(board.Network(0).Identity(0)->serial, board.Network(0).Identity(1)->serial);
  // Indexes run from 0 to 5 here, so 6 is the first one past the end. It must give an empty result
  // rather than the identity of some slave.
  EXPECT_FALSE(board.Network(0).Identity(6));
}

// Mixes the accepted spellings in one text: hexadecimal and decimal numbers, comments on their own
// line and after a value, blank lines, indentation, and spaces inside the section brackets. The
// position of a [board] section in the text decides its index in the result.
TEST(BoardDescriptionFile, DescribesBoardsInUnitOrder) {
  const auto boards = Parse(R"(# two boards
[board]
id-switch = 0x3
networks = 1
[network 0]
cycle-time = 500   # half a millisecond
slave = servo-drive axes=2 serial=100 max-speed=2000000 max-acceleration=0x10000000
slave = digital-output-16 vendor=0x12 product=77 revision=4 station=0x1001 alias=9

[board]
  [ network 1 ]
  slave = analog-input-4
)");
  // ASSERT stops the test here on a wrong count. With EXPECT, the indexing below would read past
  // the end of the vector.
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].idSwitch, 3);
  EXPECT_EQ(boards[0].networkCount, 1);
  // A bare cycle-time number is in microseconds, so 500 is half a millisecond.
  EXPECT_EQ(boards[0].networks[0].cycleTime, std::chrono::microseconds(500));
  ASSERT_EQ(boards[0].networks[0].slaves.size(), 2u);
  const SlaveDescription& drive = boards[0].networks[0].slaves[0];
  EXPECT_EQ(drive.axes, 2);
  EXPECT_EQ(drive.identity.serial, 100u);
  // The text gives no mappings, so the parser itself has to lay out the process data: a
  // servo-drive with axes=2 ends up with two mappings.
  EXPECT_EQ(drive.mappings.size(), 2u) << "laid out";
  EXPECT_EQ(drive.maxSpeed, 2000000u);
  EXPECT_EQ(drive.maxAcceleration, 0x10000000u);
  const SlaveDescription& outputs = boards[0].networks[0].slaves[1];
  EXPECT_EQ(outputs.identity.vendorId, 0x12u);
  EXPECT_EQ(outputs.identity.productCode, 77u);
  EXPECT_EQ(outputs.identity.revision, 4u);
  // Serials count from 1 while slave indexes count from 0: this slave has index 1 and therefore
  // serial 2. The drive before it gave its own serial=100, which does not shift the count.
  EXPECT_EQ(outputs.identity.serial, 2u) << "default serial: position in the line";
  EXPECT_EQ(outputs.stationAddress, 0x1001);
  EXPECT_EQ(outputs.alias, 9);
  EXPECT_FALSE(outputs.maxSpeed) << "nothing given: the motion engine's defaults";

  // The second section sets no board keys, so it shows the defaults, id-switch 0 and two networks,
  // and that nothing carries over from the 0x3 and 1 of the first board. Network 0 has no section
  // and stays present but empty.
  EXPECT_EQ(boards[1].idSwitch, 0);
  EXPECT_EQ(boards[1].networkCount, 2);
  EXPECT_TRUE(boards[1].networks[0].slaves.empty());
  EXPECT_EQ(KindsOf(boards[1].networks[1]), std::vector{SlaveKind::AnalogInput4});

  // Follows the parsed values into the built board: station address and alias must be readable
  // from the registers of slave 1, and the cycle time must be the period of the network's cycle
  // source.
  SimulatedBoard board(boards[0]);
  EXPECT_EQ(board.Network(0).SlaveRegister16(1, esc::kStationAddress), 0x1001);
  EXPECT_EQ(board.Network(0).SlaveRegister16(1, esc::kStationAlias), 9);
  EXPECT_EQ(board.CycleSourceOf(0).Period(), std::chrono::microseconds(500));
}

// Covers kind names and analog attributes. The slaves are looked up by their position in the text,
// so inserting a line means renumbering the checks below.
TEST(BoardDescriptionFile, NamesEveryIoKindAndTheAnalogFormats) {
  const auto boards = Parse(R"([board]
[network 0]
slave = digital-input-8
slave = digital-output-32
slave = analog-input-4 bits=12 data=unsigned
slave = analog-output-2 data=signed range=-5,5.5
slave = analog-input-4 bits=16 gain=1e-3
slave = analog-output-2
)");
  const auto& slaves = boards.at(0).networks[0].slaves;
  ASSERT_EQ(slaves.size(), 6u);
  EXPECT_EQ(slaves[0].kind, SlaveKind::DigitalInput8);
  EXPECT_EQ(slaves[1].kind, SlaveKind::DigitalOutput32);
  using Scale = AnalogFormat::Scale;
  // Pairs a slave index with its expected format: bits, signedness, scale type, then two numbers.
  // For a range these are its low and high ends; for a gain the first is the gain and the second
  // stays 0.
  struct Case {
    std::size_t slave;
    AnalogFormat format;
  };
  // The default range follows the signedness: slave 2 is unsigned and gets 0 to 10, while slave 5
  // gives no attributes and gets 16 signed bits over -10 to 10.
  for (const Case& c : {Case{2, {12, false, Scale::Range, 0.0f, 10.0f}}, Case{3, {16, true, Scale::Range, -5.0f, 5.5f}},
                        Case{4, {16, true, Scale::Gain, 1e-3f, 0.0f}}, Case{5, {16, true, Scale::Range, -10.0f, 10.0f}}}) {
    SCOPED_TRACE(c.slave);
    EXPECT_EQ(slaves[c.slave].analog, c.format);
  }
  // Process data: 1 and 4 digital bytes; 4 x 12 bits packed into 6 bytes.
  EXPECT_EQ(slaves[0].mappings.at(0).length, 1);
  EXPECT_EQ(slaves[1].mappings.at(0).length, 4);
  EXPECT_EQ(slaves[2].mappings.at(0).length, 6);
  // Two outputs of 16 bits each make 4 bytes.
  EXPECT_EQ(slaves[3].mappings.at(0).length, 4);
}

// Each case pairs a text with the line its error must name. A fault within one line is reported
// there. A conflict that involves a whole section is reported at the section's header, as with the
// subsystem id, which names the [board] line although the key stands below it.
TEST(BoardDescriptionFile, MalformedTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  // The table below stores c_str() pointers into this string and longLine. Both must be complete
  // before the table is built and must outlive it, since a later append could move the characters.
  std::string manySlaves = "[board]\n[network 0]\n";
  for (int i = 0; i < 205; ++i) manySlaves += "slave = servo-drive axes=1\n";  // 10 bytes each way
  // With the '#', the second line is one character longer than the constant. Being a comment does
  // not exempt it from the length limit.
  const std::string longLine = "[board]\n#" + std::string(kMaxDescriptionLineLength, 'x') + "\n";
  // Text without a board is reported at the last line read: 0 for empty text, 1 for a single
  // comment. Numbers appear in messages in decimal, so 0xA55F is expected as 42335.
  const Case cases[] = {
      {"", 0, "no [board] section"},
      {"# only a comment\n", 1, "no [board] section"},
      {"id-switch = 1\n", 1, "outside a [board] section"},
      {"[board]\nid-switch = 16\n", 2, "id-switch \"16\" is not a number from 0 to 15"},
      {"[board]\nid-switch = -1\n", 2, "id-switch"},
      {"[board]\nid-switch = 1x\n", 2, "id-switch"},
      {"[board]\nid-switch =\n", 2, "has no value"},
      {"[board]\nnetworks = 3\n", 2, "networks"},
      {"[board]\nspeed = 3\n", 2, "unknown board key \"speed\""},
      {"[board]\nsubsystem-id = 0xA55F\n", 1, "subsystem id 42335 does not fit a board with 2 network(s)"},
      {"[board]\nnetworks = 1\nsubsystem-id = 0xA552\n", 1, "does not fit a board with 1 network(s)"},
      {"[board]\n[network 2]\n", 2, "unknown network"},
      {"[board]\n[network 0]\n[network 0]\n", 3, "described twice (first at line 2)"},
      {"[board]\nnetworks = 1\n\n[network 1]\nslave = digital-input-16\n", 4, "the board has 1 network"},
      {"[network 0]\n", 1, "outside a [board] section"},
      {"[board\n", 1, "ends with ']'"},
      {"[boards]\n", 1, "unknown section [boards]"},
      {"[board]\nnonsense\n", 2, "expected \"key = value\""},
      {"[board]\n[network 0]\ncycle-time = 49\n", 3, "cycle-time \"49\""},
      {"[board]\n[network 0]\ncycle-time = 99999999999\n", 3, "cycle-time"},
      {"[board]\n[network 0]\nslave = stepper\n", 3, "unknown slave kind \"stepper\""},
      {"[board]\n[network 0]\nslave = servo-drive axes=5\n", 3, "axes \"5\""},
      {"[board]\n[network 0]\nslave = servo-drive axes=0\n", 3, "axes \"0\""},
      {"[board]\n[network 0]\nslave = digital-input-16 axes=2\n", 3, "only a servo-drive has axes"},
      {"[board]\n[network 0]\nslave = digital-input-16 max-speed=5\n", 3, "only a servo-drive has max-speed"},
      {"[board]\n[network 0]\nslave = servo-drive max-acceleration=0\n", 3, "max-acceleration \"0\""},
      {"[board]\n[network 0]\nslave = servo-drive max-speed=0x100000000\n", 3, "max-speed"},
      {"[board]\n[network 0]\nslave = digital-input-16 colour=red\n", 3, "unknown slave attribute \"colour=red\""},
      {"[board]\n[network 0]\nslave = digital-input-16 serial\n", 3, "unknown slave attribute \"serial\""},
      {"[board]\n[network 0]\nslave = digital-input-16 serial=1 serial=2\n", 3, "given twice"},
      {"[board]\n[network 0]\nslave = digital-input-16 station=0x10000\n", 3, "station"},
      {"[board]\n[network 0]\nslave = digital-input-16 vendor=0x100000000\n", 3, "vendor"},
      {"[board]\n[network 0]\nfoo = 1\n", 3, "unknown network key \"foo\""},
      {"[board]\n[network 0]\nslave = digital-input-8 bits=12\n", 3, "only an analog module has bits"},
      {"[board]\n[network 0]\nslave = analog-input-4 bits=14\n", 3, "bits \"14\" is not 12 or 16"},
      {"[board]\n[network 0]\nslave = analog-input-4 bits=12 bits=16\n", 3, "\"bits\" given twice"},
      {"[board]\n[network 0]\nslave = analog-output-2 data=float\n", 3, "data \"float\""},
      {"[board]\n[network 0]\nslave = analog-output-2 range=10,0\n", 3, "range \"10,0\""},
      {"[board]\n[network 0]\nslave = analog-output-2 range=5\n", 3, "range \"5\""},
      {"[board]\n[network 0]\nslave = analog-output-2 range=0,x\n", 3, "range \"0,x\""},
      {"[board]\n[network 0]\nslave = analog-input-4 gain=0\n", 3, "gain \"0\""},
      {"[board]\n[network 0]\nslave = analog-input-4 gain=nan\n", 3, "gain \"nan\""},
      {"[board]\n[network 0]\nslave = analog-input-4 gain=2 range=0,1\n", 3, "one range or one gain"},
      {manySlaves.c_str(), 2, "exceed the 2048-byte images"},
      {longLine.c_str(), 2, "line longer than"},
  };
  for (const Case& c : cases) ExpectRefusedAt(c.text, c.line, c.says);
}

// Covers refusals that come from the file itself rather than its text. A good file in the same
// folder is read first, which shows that the folder is usable and the refusals have another cause.
TEST(BoardDescriptionFile, UnreadableAndOversizedFilesAreRefused) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vexo-boards-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto good = folder / "good.txt";
  const auto large = folder / "large.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read below.
  std::ofstream(good) << "[board]\n[network 0]\nslave = digital-input-16\n";
  // One byte more than the size constant.
  std::ofstream(large) << std::string(kMaxDescriptionFileBytes + 1, '#');

  EXPECT_EQ(ReadBoardDescriptionFile(good).size(), 1u);
  EXPECT_THROW(ReadBoardDescriptionFile(folder / "missing.txt"), std::runtime_error);
  EXPECT_THROW(ReadBoardDescriptionFile(large), std::runtime_error);
  EXPECT_THROW(ReadBoardDescriptionFile(folder), std::runtime_error) << "a folder is no file";
  // The checks above are EXPECTs, so a failed comparison still reaches this clean-up.
  std::filesystem::remove_all(folder);
}

// Writes a slave EEPROM image with known contents, refers to it from a description file, and
// checks what the slave takes from it. The second half checks images and attribute combinations
// that are refused.
TEST(BoardDescriptionFile, EepromImagesGiveTheirSlavesIdentityAliasAndWords) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vexo-eeprom-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "images");
  std::vector<std::uint8_t> image(256);
  // Because 7 is odd, the 256 bytes are all different modulo 256, so a word read from a wrong
  // offset or with swapped bytes does not match. The identity and alias are written over this
  // pattern afterwards.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  // Four 32-bit values, low byte first: vendor 0x0E5A, product 0x1016, revision 3 and serial
  // 0x3039, which is 12345. They go to byte 16, which is word 8.
  const std::uint8_t identity[] = {0x5A, 0x0E, 0, 0, 0x16, 0x10, 0, 0, 3, 0, 0, 0, 0x39, 0x30, 0, 0};
  std::copy(std::begin(identity), std::end(identity), image.begin() + 16);
  image[8] = 0x21;  // word 4, the alias
  image[9] = 0x43;
  // Writes the first `bytes` bytes of the image as it stands at the time of the call, since the
  // lambda captures by reference. Binary mode keeps bytes that equal a newline from being
  // translated on some platforms.
  const auto write = [&](const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(bytes));
  };
  write(folder / "images" / "io.bin", image.size());
  // 255 bytes do not divide into 16-bit words.
  write(folder / "odd.bin", 255);
  // The identity occupies bytes 16 to 31, so 30 bytes cut off the last two bytes of the serial.
  write(folder / "short.bin", 30);
  const auto description = folder / "boards.txt";
  std::ofstream(description) << "[board]\n[network 0]\nslave = digital-input-16\n"
                                "slave = digital-input-16 station=0x1002 eeprom=images/io.bin\n";

  // Only the path of the description file is passed in. The relative name images/io.bin is
  // therefore looked up from that file's folder, not from the working directory.
  const std::vector<BoardDescription> boards = ReadBoardDescriptionFile(description);
  const SlaveDescription& slave = boards.at(0).networks[0].slaves.at(1);
  EXPECT_EQ(slave.identity.vendorId, 0xE5Au);
  EXPECT_EQ(slave.identity.productCode, 0x1016u);
  EXPECT_EQ(slave.identity.revision, 3u);
  EXPECT_EQ(slave.identity.serial, 12345u);
  EXPECT_EQ(slave.alias, 0x4321);
  // The station address comes from the attribute on the slave line, which may stand beside eeprom.
  // An identity attribute such as serial may not, as a case below shows.
  EXPECT_EQ(slave.stationAddress, 0x1002);
  // 256 bytes make 128 words. ASSERT guards the access to word 100 below.
  ASSERT_EQ(slave.eeprom.size(), 128u);
  // Words are stored low byte first. Byte 200 is 1400 mod 256 = 0x78 and byte 201 is 0x7F, so word
  // 100 is 0x7F78.
  EXPECT_EQ(slave.eeprom[100], image[200] | (image[201] << 8));
  EXPECT_TRUE(boards[0].networks[0].slaves[0].eeprom.empty()) << "the other slave gets the default image";

  const std::string prefix = "[board]\n[network 0]\nslave = digital-input-16 ";
  struct Case {
    std::string attributes;
    const char* says;
  };
  const Case cases[] = {
      {"eeprom=missing.bin", "missing.bin"},
      {"eeprom=odd.bin", "255 bytes"},
      {"eeprom=short.bin", "30 bytes"},
      {"eeprom=", "names no file"},
      {"eeprom=images/io.bin serial=5", "the image gives the identity"},
      {"eeprom=images/io.bin eeprom=images/io.bin", "given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::istringstream text(prefix + c.attributes + "\n");
    try {
      // A stream has no folder of its own, so the third argument gives the one that relative image
      // names start from. ExpectRefusedAt has no such argument, which is why its checks are
      // repeated here.
      ParseBoardDescriptions(text, "boards.txt", folder);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("boards.txt:3: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// Describes a branching line: slave 0 has four ports, slave 1 hangs on its port 3, slave 2 on its
// port 1, and the redundancy cable returns to port 1 of slave 3. References are written
// SLAVE:PORT, both counted from 0.
TEST(BoardDescriptionFile, DescribesCablingClocksAndTiming) {
  const auto boards = Parse(R"([board]
networks = 1
[network 0]
cable-delay = 40
forward-delay = 250
slave = digital-input-16 from=master ports=4 clock=-25000 dc=32
slave = digital-output-16 from=0:3 cable-delay=70 forward-delay=280 dc-sync=1
slave = digital-output-16 from=0:1 in=1 dc=none
slave = servo-drive
redundancy = 3:1
)");
  ASSERT_EQ(boards.size(), 1u);
  const NetworkDescription& network = boards[0].networks[0];
  EXPECT_EQ(network.cableDelayNs, 40u);
  EXPECT_EQ(network.forwardDelayNs, 250u);
  EXPECT_EQ(network.redundancy, (std::optional<PortRef>{PortRef{3, 1}}));
  ASSERT_EQ(network.slaves.size(), 4u);
  const SlaveDescription& junction = network.slaves[0];
  EXPECT_EQ(junction.ports, 4);
  EXPECT_EQ(junction.clockOffsetNs, -25000);
  EXPECT_EQ(junction.dc, DcKind::Bits32);
  // from=master is recorded as an empty `from`, because the master is not a slave that a PortRef
  // could name.
  EXPECT_FALSE(junction.from);
  const SlaveDescription& branch = network.slaves[1];
  EXPECT_EQ(branch.from, (std::optional<PortRef>{PortRef{0, 3}}));
  EXPECT_EQ(branch.cableDelayNs, 70u);
  EXPECT_EQ(branch.forwardDelayNs, 280u);
  EXPECT_EQ(branch.dcSync, true);
  EXPECT_EQ(network.slaves[2].inPort, 1);
  EXPECT_EQ(network.slaves[2].dc, DcKind::None);
  EXPECT_EQ(network.slaves[3].ports, 2) << "defaults";
  EXPECT_EQ(network.slaves[3].dc, DcKind::Bits64);
  // The network's cable delay of 40 is not copied into its slaves. An empty value here means the
  // slave line gave none, which keeps it distinct from an explicit one such as the 70 on slave 1.
  EXPECT_FALSE(network.slaves[3].cableDelayNs);
  EXPECT_FALSE(network.slaves[3].clockOffsetNs);

  SimulatedBoard board(boards[0]);
  // Only slave 1 has dc-sync=1, so bit 0x0400 must be set there and clear on slave 0. value_or(0)
  // makes a register that cannot be read fail this check instead of dereferencing an empty
  // optional.
  EXPECT_EQ(board.Network(0).SlaveRegister16(1, 0x0140).value_or(0) & 0x0400, 0x0400) << "DC SYNC unit in use";
  EXPECT_EQ(board.Network(0).SlaveRegister16(0, 0x0140).value_or(0) & 0x0400, 0);

  struct Case {
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"[board]\n[network 0]\nslave = digital-input-16 from=1\n", 3, "is not SLAVE:PORT"},
      {"[board]\n[network 0]\nslave = digital-input-16 from=0:4\n", 3, "is not SLAVE:PORT"},
      {"[board]\n[network 0]\nslave = digital-input-16\nslave = digital-input-16 from=master\n", 4,
       "only the first slave"},
      {"[board]\n[network 0]\nslave = digital-input-16 ports=5\n", 3, "ports \"5\""},
      {"[board]\n[network 0]\nslave = digital-input-16 in=4\n", 3, "in \"4\""},
      {"[board]\n[network 0]\nslave = digital-input-16 dc=16\n", 3, "none, 32 or 64"},
      {"[board]\n[network 0]\nslave = digital-input-16 dc-sync=yes\n", 3, "0 or 1"},
      {"[board]\n[network 0]\nslave = digital-input-16 clock=1e6\n", 3, "signed number"},
      {"[board]\n[network 0]\nslave = digital-input-16 forward-delay=1000001\n", 3, "forward-delay"},
      {"[board]\n[network 0]\ncable-delay = -1\n", 3, "cable-delay"},
      {"[board]\n[network 0]\nredundancy = 0:1\nredundancy = 0:1\n", 4, "given twice"},
      {"[board]\n[network 0]\nslave = digital-input-16\nslave = digital-input-16 from=1:1\n", 1,
       "not listed before it"},
      {"[board]\n[network 0]\nslave = digital-input-16\nredundancy = 0:0\n", 1, "not free"},
  };
  for (const Case& c : cases) ExpectRefusedAt(c.text, c.line, c.says);
}

// An axis or signal line applies to the nearest slave line above it, so the order of the lines
// matters. Within one slave, axes and channels may come in any order: axis 1 is described before
// axis 0 here.
TEST(BoardDescriptionFile, AxisAndSignalLinesDescribeTheMachineAndTheInputs) {
  const auto boards = Parse(
      "[board]\n[network 0]\n"
      "slave = servo-drive axes=2\n"
      "axis = 1 home=-4000,800 home-active=low limit-n=-50000 limit-p=none index=1000,0\n"
      "axis = 0 probe0=100:falling,300:rising probe1=none lag=0   # comment\n"
      "slave = digital-input-8\n"
      "signal = 7 pulses period=50 width=5 count=10\n"
      "signal = 0 high\n"
      "slave = analog-input-4 data=unsigned\n"
      "signal = 3 sine amplitude=5 period=1000 offset=5\n"
      "signal = 0 ramp from=1 to=2 period=10\n"
      "signal = 1 constant value=2.5\n"
      "slave = servo-drive\n");
  const auto& slaves = boards.at(0).networks[0].slaves;
  ASSERT_EQ(slaves.size(), 4u);
  const AxisMachine defaults;
  const AxisMachine& axis0 = slaves[0].machines[0];
  EXPECT_EQ(axis0.homeSwitch, defaults.homeSwitch) << "what a line leaves out keeps its default";
  // An edge is a position and a direction, with true for rising, so 100:falling becomes {100,
  // false}.
  EXPECT_EQ(axis0.probes[0], (std::vector<InputEdge>{{100, false}, {300, true}}));
  // probe1=none gives an empty list. That differs from leaving the attribute out, which keeps the
  // default, as axis 1 shows below.
  EXPECT_TRUE(axis0.probes[1].empty());
  EXPECT_EQ(axis0.servoLagUs, 0u);
  const AxisMachine& axis1 = slaves[0].machines[1];
  // Position, width, and whether the switch is active low; home-active=low sets the last one to
  // true.
  EXPECT_EQ(axis1.homeSwitch, (HomeSwitchDescription{-4000, 800, true}));
  EXPECT_EQ(axis1.negativeLimit, -50000);
  EXPECT_EQ(axis1.positiveLimit, std::nullopt);
  EXPECT_EQ(axis1.index, (IndexPulseDescription{1000, 0}));
  EXPECT_EQ(axis1.probes, defaults.probes);
  EXPECT_EQ(slaves[3].machines[0], defaults) << "a drive without axis lines has the default machine";

  using Shape = InputSignal::Shape;
  // Signals keep the order of their lines, so channel 7 comes before channel 0. The word "high" is
  // stored as a signal with value 1.0, and fields not named here must have their defaults.
  EXPECT_EQ(slaves[1].signals,
            (std::vector<InputSignal>{{.channel = 7, .shape = Shape::Pulses, .period = 50, .width = 5, .count = 10},
                                      {.channel = 0, .value = 1.0}}));
  // The sine's offset is stored in `value`, the same field that holds a constant's level, so
  // offset=5 is expected as .value = 5.0.
  EXPECT_EQ(slaves[2].signals,
            (std::vector<InputSignal>{
                {.channel = 3, .analog = true, .shape = Shape::Sine, .value = 5.0, .amplitude = 5.0, .period = 1000},
                {.channel = 0, .analog = true, .shape = Shape::Ramp, .from = 1.0, .to = 2.0, .period = 10},
                {.channel = 1, .analog = true, .value = 2.5}}));
  EXPECT_TRUE(Parse("[board]\n[network 0]\nslave = digital-input-16\n").at(0).networks[0].slaves[0].signals.empty())
      << "an input module without signal lines reads 0";
}

// Covers lines in the wrong place, indexes the slave does not have, repeated or unknown
// attributes, and values that contradict each other.
TEST(BoardDescriptionFile, MalformedAxisAndSignalLinesAreRefusedWithTheirLine) {
  struct Case {
    const char* lines;  // after "[board]\n[network 0]\n": their first line is line 3
    int line;
    const char* says;
  };
  // Several cases sit right at a limit. A home switch at 2147483000 that is 1000 wide would end at
  // 2147484000, above the 32-bit maximum of 2147483647. A pulse of width 10 in a period of 10
  // would leave no low cycle, so 9 is the widest.
  const Case cases[] = {
      {"axis = 0\n", 3, "an axis line follows the line of the servo-drive"},
      {"slave = digital-input-16\naxis = 0 lag=1\n", 4, "an axis line follows"},
      {"slave = servo-drive axes=2\naxis = 2 lag=1\n", 4, "axis \"2\" is not one of the slave's (0 to 1)"},
      {"slave = servo-drive\naxis = x\n", 4, "axis \"x\""},
      {"slave = servo-drive\naxis = 0 lag=1\naxis = 0 lag=2\n", 5, "described twice (first at line 4)"},
      {"slave = servo-drive\naxis = 0 lag=1 lag=2\n", 4, "\"lag\" given twice"},
      {"slave = servo-drive\naxis = 0 speed=3\n", 4, "unknown axis attribute \"speed\""},
      {"slave = servo-drive\naxis = 0 home\n", 4, "is not name=value"},
      {"slave = servo-drive\naxis = 0 home=5\n", 4, "home \"5\" is not POSITION,WIDTH"},
      {"slave = servo-drive\naxis = 0 home=5,0\n", 4, "at least 1 count wide"},
      {"slave = servo-drive\naxis = 0 home=2147483000,1000\n", 4, "past the counts' range"},
      {"slave = servo-drive\naxis = 0 home=none home-active=low\n", 4, "without a home switch"},
      {"slave = servo-drive\naxis = 0 home-active=yes\n", 4, "high or low"},
      {"slave = servo-drive\naxis = 0 limit-n=10 limit-p=5\n", 4, "is not below the positive one"},
      {"slave = servo-drive\naxis = 0 limit-p=far\n", 4, "limit-p \"far\""},
      {"slave = servo-drive\naxis = 0 index=-5,0\n", 4, "0 or more counts apart"},
      {"slave = servo-drive\naxis = 0 probe0=5:up\n", 4, "probe0 \"5:up\""},
      {"slave = servo-drive\naxis = 0 probe1=5:rising,3:falling\n", 4, "rising position order"},
      {"slave = servo-drive\naxis = 0 probe0=5:rising,7:rising\n", 4, "take turns"},
      {"slave = servo-drive\naxis = 0 lag=1000001\n", 4, "lag \"1000001\""},
      {"signal = 0 high\n", 3, "a signal line follows the line of the input module"},
      {"slave = digital-output-16\nsignal = 0 high\n", 4, "a signal line follows"},
      {"slave = digital-input-16\nsignal = 16 high\n", 4, "input \"16\" is not one of the slave's (0 to 15)"},
      {"slave = digital-input-16\nsignal = 0 high\nsignal = 0 low\n", 5, "input 0 has a signal already"},
      {"slave = digital-input-16\nsignal = 0\n", 4, "names its shape"},
      {"slave = digital-input-16\nsignal = 0 sine period=5\n", 4, "unknown signal \"sine\" (high, low, toggle, pulses)"},
      {"slave = digital-input-16\nsignal = 0 toggle\n", 4, "needs a period"},
      {"slave = digital-input-16\nsignal = 0 toggle period=1\n", 4, "outside 2 to"},
      {"slave = digital-input-16\nsignal = 0 pulses period=10\n", 4, "need a width"},
      {"slave = digital-input-16\nsignal = 0 pulses period=10 width=10\n", 4, "1 to 9 cycles wide"},
      {"slave = digital-input-16\nsignal = 0 high period=3\n", 4, "takes no \"period\""},
      {"slave = analog-input-4\nsignal = 0 high\n", 4, "unknown signal \"high\" (constant, sine, ramp)"},
      {"slave = analog-input-4\nsignal = 0 constant\n", 4, "needs a value"},
      {"slave = analog-input-4\nsignal = 0 constant value=x\n", 4, "value \"x\" is not a number"},
      {"slave = analog-input-4\nsignal = 0 ramp from=0 to=1\n", 4, "needs a period"},
      {"slave = analog-input-4\nsignal = 4 constant value=1\n", 4, "input \"4\""},
      {"slave = analog-input-4\nsignal = 0 sine amplitude=1 period=5 colour=red\n", 4, "unknown signal attribute"},
  };
  for (const Case& c : cases) ExpectRefusedAt(std::string("[board]\n[network 0]\n") + c.lines, c.line, c.says);
}

}  // namespace
}  // namespace sim

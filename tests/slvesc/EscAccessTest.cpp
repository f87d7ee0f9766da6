// ESC registers, the ESC watchdog and the SII EEPROM through the exports:
// reads and writes by index and by station address, the checksum renewal
// checked against an independent CRC-8 and against the slave controller
// itself, an EEPROM image given in the board description file, and bad
// input refused before anything is sent.

#include "SlvEscFixture.h"

#include <fstream>
#include <functional>
#include <unistd.h>

#include "BoardDescriptionFile.h"
#include "network/SlvEscAccess.h"
#include "slaves/AlState.h"
#include "firmware/BoardResults.h"
#include "firmware/SlaveCommands.h"

namespace slvesc_test {
namespace {

namespace cmd = sim::command;
constexpr std::uint16_t kScratch = 0x0F00;  // a register nothing else uses

// CRC-8 (x^8+x^2+x+1, initial 0xFF) of words 0-6, low byte first, bit by bit.
std::uint8_t ReferenceCrc(const std::uint16_t (&words)[7]) {
    // The value is kept in a wider type, and the mask after each shift cuts it back to 8 bits.
    unsigned crc = 0xFF;
    for (const std::uint16_t word : words) {
        for (const unsigned byte : {word & 0xFFu, static_cast<unsigned>(word >> 8)}) {
            crc ^= byte;
            // When the top bit is set, the shift is followed by an XOR with 0x07, the polynomial
            // without its x^8. From 0xFF with a zero byte, the first step gives 0x1FE, then 0x1F9,
            // and 0xF9 after the mask.
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80u) != 0 ? ((crc << 1) ^ 0x07u) & 0xFFu : (crc << 1) & 0xFFu;
        }
    }
    return static_cast<std::uint8_t>(crc);
}

TEST_F(SlaveAccessTest, RegistersAreReadAndWrittenByIndexAndByAddress) {
    Start();
    int err = -1;
    const Bytes pattern{0x11, 0x22, 0x33, 0x44, 0x55};
    // Register writes report success with a value above 0 that isn't the byte count, while reads
    // return exactly the number of bytes read.
    EXPECT_GT(ecSlv_WriteReg_A(0, 2, kScratch, 5, pattern.data(), &err), 0) << err;
    Bytes back(5, 0);
    // Written by index and read back by station address, so both ways of naming a slave must lead
    // to the same one.
    EXPECT_EQ(ecSlv_ReadReg(0, StationOf(2), kScratch, 5, back.data(), &err), 5);
    EXPECT_EQ(back, pattern);
    EXPECT_EQ(Register16(1, kScratch), 0) << "only slave 2 was written";

    // The largest read: 400 bytes in a 404-byte command.
    Bytes large(400, 0xEE);
    EXPECT_EQ(ecSlv_ReadReg_A(0, 2, 0x0000, 400, large.data(), &err), 400);
    EXPECT_EQ(large[0] | (large[1] << 8), sim::esc::kSimulatedTypeRevision);
    // The command carries four bytes in addition to the 400 data bytes.
    EXPECT_EQ(Sent(cmd::kEscRead).back().payload.size(), 404u);

    // The controller's own rules apply: identification is read-only.
    const Bytes ones{0xFF, 0xFF};
    // The call succeeds although the register keeps its value: its result says that the command
    // went through, not that the slave took the data.
    EXPECT_GT(ecSlv_WriteReg(0, StationOf(2), 0x0000, 2, ones.data(), &err), 0);
    EXPECT_EQ(Register16(2, 0x0000), sim::esc::kSimulatedTypeRevision);

    // The fast form also sends an empty write.
    Board().Script().ClearRecord();
    EXPECT_GT(ecSlv_WriteReg_A_FF(0, 2, kScratch, 0, pattern.data(), &err), 0) << err;
    ASSERT_EQ(Sent(cmd::kEscWrite).size(), 1u);
    // The four leading bytes are the register address, 0x0F00 with the low byte first, and the
    // length, here 0 with nothing behind it.
    EXPECT_EQ(Sent(cmd::kEscWrite)[0].payload, (Bytes{0x00, 0x0F, 0, 0}));
    EXPECT_GT(ecSlv_WriteReg_FF(0, StationOf(2), kScratch, 1, ones.data(), &err), 0);
    // Only the low byte is replaced: 0x11 becomes 0xFF and the neighbouring 0x22 from the first
    // write stays.
    EXPECT_EQ(Register16(2, kScratch), 0x22FF);

    // An absent slave: a zero-filled buffer, no command.
    Net().SetSlavePresent(2, false);
    // The library has to notice the absence first; state 0 shows that it has. The record is
    // cleared afterwards, so it covers just the two refused calls.
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 2, nullptr) == 0; }));
    Board().Script().ClearRecord();
    // A filler other than zero proves that the refused read clears the buffer itself.
    back.assign(5, 0xAB);
    EXPECT_EQ(ecSlv_ReadReg_A(0, 2, kScratch, 5, back.data(), &err), 0);
    EXPECT_EQ(err, ecErr_SlaveAbsent);
    EXPECT_EQ(back, Bytes(5, 0));
    EXPECT_EQ(ecSlv_WriteReg_A(0, 2, kScratch, 5, pattern.data(), &err), 0);
    EXPECT_EQ(err, ecErr_SlaveAbsent);
    EXPECT_TRUE(Sent().empty());
}

// The test follows a change of alias through two restarts of the controller, one with the checksum
// renewed and one without, so the slave itself confirms whether the renewal was right.
TEST_F(SlaveAccessTest, EepromWritesIntoTheConfigurationAreaRenewTheChecksum) {
    Start();
    int err = -1;
    std::uint32_t vendor = 0;
    // The EEPROM address counts 16-bit words and the length counts bytes: word 8 and 4 bytes give
    // the 32-bit vendor number.
    EXPECT_EQ(ecSlv_ReadEEPR_A(0, 3, 8, 4, &vendor, &err), 4);
    EXPECT_EQ(vendor, Net().Identity(3)->vendorId);

    // A new station alias in word 4, then the checksum renewed.
    const Bytes alias{0x34, 0x12};
    EXPECT_GT(ecSlv_WriteEEPR_A(0, 3, 4, 2, alias.data(), &err), 0) << err;
    Board().Script().ClearRecord();
    ASSERT_EQ(ecSlv_RenewCrcOfEEPR(0, StationOf(3), &err), 1) << err;
    EXPECT_EQ(err, 0);
    // Words 0 to 6 are read to compute the checksum, and the single write puts the result into
    // word 7.
    EXPECT_EQ(Sent(cmd::kSiiRead).size(), 7u) << "one read per word";
    ASSERT_EQ(Sent(cmd::kSiiWrite).size(), 1u);

    std::uint16_t words[8] = {};
    ASSERT_EQ(ecSlv_ReadEEPR_A(0, 3, 0, 16, words, &err), 16);
    EXPECT_EQ(words[4], 0x1234);
    EXPECT_EQ(words[7], ReferenceCrc(reinterpret_cast<const std::uint16_t(&)[7]>(words)));
    // Compared with the slave's own memory as well, so that a value that only the library knew
    // would be caught.
    EXPECT_EQ(EepromWords(3)[7], words[7]);

    // The controller accepts the area at its next start: the new alias, and
    // the slave leaves INIT.
    ASSERT_EQ(ecSlv_ResetEsc_A(0, 3, &err), 1);
    // The controller loads the alias from the EEPROM when it starts, so the reset is needed before
    // the register can show it.
    EXPECT_EQ(Register16(3, sim::esc::kStationAlias), 0x1234);
    EXPECT_EQ(ecSlv_SetAlState_A(0, 3, sim::al::kPreOp, &err), 1) << err;

    // Without the renewal it refuses: the slave stays in INIT.
    const Bytes other{0x78, 0x56};
    // The new alias leaves word 7 with the checksum of the old contents, so the area no longer
    // passes at the next start.
    EXPECT_GT(ecSlv_WriteEEPR(0, StationOf(3), 4, 2, other.data(), &err), 0);
    ASSERT_EQ(ecSlv_ResetEsc_A(0, 3, &err), 1);
    // The reset itself succeeds; the mismatch shows only when the slave is asked to leave INIT,
    // and its AL status code then names the EEPROM.
    EXPECT_EQ(ecSlv_SetAlState_A(0, 3, sim::al::kPreOp, &err), 0);
    EXPECT_EQ(err, sim::result::kStateRefused);
    EXPECT_EQ(ecSlv_ReadReg134ID_A(0, 3, &err), sim::esc::kAlCodeEepromError);
}

// Zero words still give a checksum other than zero, because the calculation starts from 0xFF.
// Starting from 0 would give 0 here.
TEST_F(SlaveAccessTest, ChecksumOfAnAllZeroConfigurationAreaIs0x30) {
    Start();
    int err = -1;
    // Fourteen bytes are words 0 to 6, exactly the part the checksum covers; word 7 is left for
    // the renewal to fill.
    const Bytes zeros(14, 0);
    ASSERT_GT(ecSlv_WriteEEPR_A_FF(0, 5, 0, 14, zeros.data(), &err), 0) << err;
    ASSERT_EQ(ecSlv_RenewCrcOfEEPR_A(0, 5, &err), 1) << err;
    EXPECT_EQ(EepromWords(5)[7], 0x0030);
}

TEST_F(SlaveAccessTest, AnEepromImageFromTheDescriptionFileReadsBackWordForWord) {
    // 128 words: an identity, a valid checksum and a pattern behind them.
    std::vector<std::uint16_t> image(128);
    // Each word gets a different value, 0x1000, 0x1025 and so on, so a block read from the wrong
    // place can't match by chance.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint16_t>(0x1000 + 37 * i);
    // Four 32-bit numbers with the low word first, placed from word 8 on. The product code 0x1016
    // and the serial number 0x4242 are looked up again at the end.
    const std::uint16_t identity[] = {0x0E5A, 0, 0x1016, 0, 5, 0, 0x4242, 0};
    std::copy(std::begin(identity), std::end(identity), image.begin() + 8);
    std::uint16_t config[7];
    std::copy_n(image.begin(), 7, config);
    image[7] = ReferenceCrc(config);

    // The process number in the name keeps test processes running side by side out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("slvesc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner block closes the image file, so all its bytes are written out before the
        // description is read.
        std::ofstream file(folder / "di.bin", std::ios::binary);
        for (const std::uint16_t word : image) {
            // Low byte first, spelled out so that the file doesn't depend on the byte order of the
            // machine.
            const char bytes[] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
            file.write(bytes, 2);
        }
        std::ofstream(folder / "boards.txt") << "[board]\nnetworks = 1\n[network 0]\n"
                                                "slave = servo-drive\nslave = digital-input-16 eeprom=di.bin\n";
    }
    const std::vector<sim::BoardDescription> boards = sim::ReadBoardDescriptionFile(folder / "boards.txt");
    // The folder is gone before the board starts, so the description must already hold the image
    // itself and not just its file name.
    std::filesystem::remove_all(folder);
    Start(boards.at(0));

    std::vector<std::uint16_t> read(image.size());
    int err = -1;
    // One read takes at most 64 bytes, which is 32 words, so the 128 words need four reads and the
    // word address moves on by 32 each time.
    for (std::uint16_t word = 0; word < image.size(); word += 32)
        ASSERT_EQ(ecSlv_ReadEEPR_A(0, 1, word, 64, read.data() + word, &err), 64) << err;
    EXPECT_EQ(read, image);
    TEcSlvProdInfo info{};
    ASSERT_EQ(ecSlv_GetProdInfo_A(0, 1, &info, &err), 1);
    EXPECT_EQ(info.ProdCode, 0x1016u);
    EXPECT_EQ(info.SerNo, 0x4242u);
    // The slave accepts the image's checksum and goes all the way to OP, which a bad one would
    // have prevented.
    EXPECT_EQ(ecSlv_SetAlState_A(0, 1, sim::al::kOp, &err), 1) << "its checksum is good";
}

TEST_F(SlaveAccessTest, AWordWrittenThroughTheControllersEepromInterface) {
    Start();
    ASSERT_TRUE(vexo::_ecSlv_WriteEEPR_ByEsc(0, 4, 0x41, 0xCAFE));
    EXPECT_EQ(EepromWords(4)[0x41], 0xCAFE);
    // The word arrived although no SII write command was sent.
    EXPECT_TRUE(Sent(cmd::kSiiWrite).empty()) << "register accesses only";

    // The process-data interface holds the EEPROM: the routine takes it for
    // the write and gives it back.
    const std::uint8_t offered = 0x01;
    // Writing 1 to register 0x0500 hands the EEPROM to the process-data interface, which the
    // routine must find and undo for its write.
    ASSERT_GT(ecSlv_WriteReg_A(0, 4, 0x0500, 1, &offered, nullptr), 0);
    ASSERT_TRUE(vexo::_ecSlv_WriteEEPR_ByEsc(0, 4, 0x42, 0x1234));
    EXPECT_EQ(EepromWords(4)[0x42], 0x1234);
    // Besides the written word, the earlier owner counts too: the register must read 1 again
    // afterwards.
    EXPECT_EQ(Register16(4, 0x0500) & 0xFF, 0x01);
}

TEST_F(SlaveAccessTest, WatchdogTimeGoesToTheBoardAndBothRegisters) {
    Start();
    struct Case {
        int ms;
        std::uint16_t registers;
    };
    int err = -1;
    // The registers count ten steps to the millisecond, so 2500 ms give 25000. A time of -1 sets
    // the same 1000 steps as 100 ms. 6553 ms is the largest that fits 16 bits, as 6554 would need
    // 65540 steps.
    for (const Case& c : {Case{-1, 1000}, Case{100, 1000}, Case{2500, 25000}, Case{6553, 65530}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(ecSlv_SetEscWDT_A(0, 1, c.ms, &err), 1) << err;
        EXPECT_EQ(Register16(1, 0x0410), c.registers);
        EXPECT_EQ(Register16(1, 0x0420), c.registers);
        // For -1 this returns -1 and not the 100 ms that went to the registers.
        EXPECT_EQ(ecSlv_GetEscWDT(0, StationOf(1), &err), c.ms) << "the board keeps the time as given";
    }
    Board().Script().ClearRecord();
    EXPECT_EQ(ecSlv_SetEscWDT_A(0, 1, 7000, &err), 0) << "70000 steps do not fit the registers";
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(Sent().empty());
    // The refused time leaves the register at the 65530 of the last accepted case.
    EXPECT_EQ(Register16(1, 0x0410), 65530);
}

TEST_F(SlaveAccessTest, BadInputIsRefusedBeforeAnythingIsSent) {
    Start();
    // The buffer is larger than any length asked for below, so the refusals come from the limits
    // of the calls and not from the room behind the pointer.
    Bytes buffer(500, 0);
    void* const buf = buffer.data();
    const std::uint16_t missing = 0x7777;
    struct Case {
        const char* what;
        // A std::function is needed because the lambdas capture the buffer and the unknown
        // address.
        std::function<int(int*)> call;
        int error;
    };
    // The lengths lie just outside the limits: 401 for registers with 400 allowed, 65 for the SII
    // with 64. Index 65536 would turn into the existing slave 0 if it were cut to 16 bits before
    // the check. An SII write of 0 bytes has a code of its own, unlike a register write of 0
    // bytes.
    const std::vector<Case> cases{
        {"register read of 401 bytes", [&](int* e) { return ecSlv_ReadReg_A(0, 1, 0, 401, buf, e); }, ecErr_OutOfRange},
        {"register read of 0 bytes", [&](int* e) { return ecSlv_ReadReg_A(0, 1, 0, 0, buf, e); }, ecErr_OutOfRange},
        {"register write of 0 bytes", [&](int* e) { return ecSlv_WriteReg_A(0, 1, 0, 0, buf, e); }, ecErr_OutOfRange},
        {"register write without data", [&](int* e) { return ecSlv_WriteReg_A(0, 1, 0, 2, nullptr, e); },
         ecErr_OutOfRange},
        {"fast register write without data", [&](int* e) { return ecSlv_WriteReg_A_FF(0, 1, 0, 0, nullptr, e); },
         ecErr_OutOfRange},
        {"fast register write of -1 bytes", [&](int* e) { return ecSlv_WriteReg_FF(0, 3, 0, -1, buf, e); },
         ecErr_OutOfRange},
        {"SII read of 65 bytes", [&](int* e) { return ecSlv_ReadEEPR_A(0, 1, 0, 65, buf, e); }, ecErr_OutOfRange},
        {"SII read of -1 bytes", [&](int* e) { return ecSlv_ReadEEPR(0, 3, 0, -1, buf, e); }, ecErr_OutOfRange},
        {"SII write of 65 bytes", [&](int* e) { return ecSlv_WriteEEPR_A(0, 1, 0, 65, buf, e); }, ecErr_OutOfRange},
        {"SII write of 0 bytes", [&](int* e) { return ecSlv_WriteEEPR_A(0, 1, 0, 0, buf, e); }, ecErr_SiiWriteLength},
        {"SII write without data", [&](int* e) { return ecSlv_WriteEEPR_A_FF(0, 1, 0, 2, nullptr, e); },
         ecErr_OutOfRange},
        {"slave index past the slaves", [&](int* e) { return ecSlv_ReadReg_A(0, 6, 0, 2, buf, e); }, ecErr_BadSlave},
        {"negative slave index", [&](int* e) { return ecSlv_WriteEEPR_A(0, -1, 0, 2, buf, e); }, ecErr_BadSlave},
        {"slave index that 16 bits would wrap to 0", [&](int* e) { return ecSlv_ReadEEPR_A(0, 65536, 8, 4, buf, e); },
         ecErr_BadSlave},
        {"unknown station address", [&](int* e) { return ecSlv_ReadReg(0, missing, 0, 2, buf, e); }, ecErr_BadSlave},
        {"unknown station address, checksum", [&](int* e) { return int{ecSlv_RenewCrcOfEEPR(0, missing, e)}; },
         ecErr_BadSlave},
        {"unknown station address, watchdog", [&](int* e) { return int{ecSlv_SetEscWDT(0, missing, 100, e)}; },
         ecErr_BadSlave},
        {"unknown station address, state", [&](int* e) { return int{ecSlv_GetAlState(0, missing, e)}; },
         ecErr_BadSlave},
        {"bad network", [&](int* e) { return int{ecSlv_ReadReg134ID_A(9, 0, e)}; }, ecErr_BadNet},
        {"state of a slave past the slaves", [&](int* e) { return int{ecSlv_SetAlState_A(0, 6, 2, e)}; },
         ecErr_BadSlave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 0 means that the expected code must have been stored by this call.
        int err = 0;
        EXPECT_EQ(c.call(&err), 0);
        EXPECT_EQ(err, c.error);
    }
    // Checked once after the loop, so a command sent by any of the cases would show up here.
    EXPECT_TRUE(Sent().empty()) << "nothing reached the board";
}

}  // namespace
}  // namespace slvesc_test

// Digital inputs and outputs: single and multiple channels by global and
// slave-local number, the board's own channels, the bounds of the image and
// the output mutex that every writer holds around its change.

#include <cstdio>
#include <thread>

#include "ChildProcess.h"
#include "NamedMutex.h"
#include "PipeSignal.h"
#include "IoFixture.h"
#include "io/DoOutputLock.h"

namespace io_test {
namespace {

class DigitalIo : public IoTest {};

TEST_F(DigitalIo, ReadersReturnTheImageBitsOfTheirChannels) {
    DiMap(0, 0, 0, 10010, 3, 8);   // channels 0-7 from bit 3 of byte 10
    DiMap(1, 0, 8, 10020, 0, 12);  // channels 8-19 from byte 20
    In().Bytes[10] = 0b1010'1000;  // channels 0, 2, 4 set
    In().Bytes[11] = 0b0000'0110;  // channels 6, 7 set
    In().Bytes[20] = 0b1000'0001;  // channels 8, 15
    In().Bytes[21] = 0b0000'1000;  // channel 19
    const std::uint32_t expected = 0b1000'1000'0001'1101'0101;
    int err = -1;
    std::uint32_t single = 0;
    for (std::uint32_t chan = 0; chan < 20; ++chan) single |= std::uint32_t{ecdiGetOne(kNet, chan, &err)} << chan;
    EXPECT_EQ(single, expected);
    EXPECT_EQ(err, 0);

    // One run across both maps, from channel 4; the count bounds it.
    EXPECT_EQ(ecdiGetMulti(kNet, 4, 16, &err), (expected >> 4) & 0xFFFF);
    EXPECT_EQ(ecdiGetMulti(kNet, 0, 40, &err), expected) << "at most 32; the run ends with the maps";
    EXPECT_EQ(ecdiGetMulti(kNet, 0, 0, &err), expected) << "no count: 32";
    EXPECT_EQ(ecdiGetMulti(kNet, 6, 1, &err), 1u);
    EXPECT_EQ(ecdiGetMulti(kNet, 30, 4, &err), 0u);
    EXPECT_EQ(err, 0) << "channels in no map read 0";

    // A run goes on only into maps later in the table.
    std::swap(Ctxt().DiChMap[0], Ctxt().DiChMap[1]);
    EXPECT_EQ(ecdiGetMulti(kNet, 4, 16, &err), (expected >> 4) & 0xF);
    EXPECT_EQ(err, 0);
}

TEST_F(DigitalIo, ReadersAndWritersKeepInsideTheImage) {
    DiMap(0, 0, 0, 10000 + 2048, 0, 8);  // a map beyond the image
    DoMap(0, 0, 0, 2047, 4, 8);          // four bits in byte 2047, four beyond
    int err = 0;
    EXPECT_EQ(ecdiGetOne(kNet, 0, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr);
    EXPECT_EQ(ecdiGetOne(kNet, 8, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecdiGetMulti(kNet, 0, 8, &err), 0u);
    EXPECT_EQ(err, ecErr_ImageAddr);
    EXPECT_EQ(ecdoPutOne(kNet, 3, 1, &err), 1);
    EXPECT_EQ(Out().Bytes[2047], 0x80);
    EXPECT_EQ(ecdoPutOne(kNet, 4, 1, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr);
    EXPECT_EQ(ecdoPutMulti(kNet, 0, 8, 0xFF, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr);
    EXPECT_EQ(Out().Bytes[2047], 0x80) << "a refused run writes none of its bits";

    // The views not mapped.
    DiMap(0, 0, 0, 10000, 0, 8);
    PdoImage* const in = std::exchange(Entry().InPdo, nullptr);
    PdoImage* const out = std::exchange(Entry().OutPdo, nullptr);
    EXPECT_EQ(ecdiGetOne(kNet, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NoInPdoImage);
    EXPECT_EQ(ecdoPutOne(kNet, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_NoOutPdoImage);
    Entry().InPdo = in;
    Entry().OutPdo = out;
}

TEST_F(DigitalIo, SlaveLocalReadersTakeTheirBitsFromTheSlavesSection) {
    Slave(0, 0x1001, {Unit(kBias + 100, 8, 1), Unit(200, 8, 2)});
    // A section that claims to run past the image's end.
    Slave(1, 0x1002, {Unit(kBias + 2045, 8, 1)});
    for (int i = 0; i < 8; ++i) In().Bytes[100 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    In().Bytes[2045] = 0x0F;
    In().Bytes[2046] = 0xF0;
    In().Bytes[2047] = 0xA5;
    int err = -1;
    EXPECT_EQ(ecdiGetOne_L(kNet, 0x1001, 4, &err), 1);
    EXPECT_EQ(ecdiGetOne_L(kNet, 0x1001, 5, &err), 0);
    EXPECT_EQ(ecdiGetOne_L(kNet, 0x1001, -1, &err), 0);
    EXPECT_EQ(err, 0);
    // 32 channels from bit 7 of byte 100 take five bytes.
    const std::uint64_t run = 0x5544332211ull;
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 7, 32, &err), static_cast<std::uint32_t>(run >> 7));
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 7, 40, &err), static_cast<std::uint32_t>(run >> 7));
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 8, 5, &err), 0x22u & 0x1F);
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, -3, 5, &err), 0u);
    EXPECT_EQ(err, 0);
    // A count of 0 reads on to the end of the first channel's byte.
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 3, 0, &err), 0x11u >> 3);
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 8, 0, &err), 0u);
    EXPECT_EQ(err, 0);
    // Near the end of the image only the bytes below 2048 are read.
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1002, 4, 32, &err), 0x0A5F00u);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1003, 0, 8, &err), 0u);
    EXPECT_EQ(err, ecErr_BadSlave);
    In().Bytes[108] = 0xFF;
    EXPECT_EQ(ecdiGetOne_L(kNet, 0x1001, 8 * 8, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis) << "a channel past the section is not the slave's";
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 8 * 8 - 4, 5, &err), 0u);
    EXPECT_EQ(err, ecErr_BadAxis) << "a run that passes the section's end";
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0x1001, 8 * 8 - 4, 4, &err), 0x8u);
    EXPECT_EQ(err, 0);
}

TEST_F(DigitalIo, WritersChangeTheirBitsAndLeaveTheOthers) {
    // Three maps in ascending order; the first starts at bit 3.
    DoMap(0, 0, 0, 10, 3, 8);
    DoMap(1, 0, 8, 20, 0, 8);
    DoMap(2, 0, 16, 30, 6, 8);
    std::memset(Out().Bytes, 0x00, sizeof Out().Bytes);
    Out().Bytes[10] = 0x07;  // bits below the first map
    int err = -1;
    EXPECT_EQ(ecdoPutMulti(kNet, 2, 20, 0xFFFFF, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdoGetMulti(kNet, 0, 24, &err), 0x3FFFFCu) << "channels 2-21, in all three maps";
    EXPECT_EQ(Out().Bytes[10], 0xE7);
    EXPECT_EQ(Out().Bytes[31], 0x0F);

    // The same bits as single writes.
    std::uint8_t multi[32];
    std::memcpy(multi, Out().Bytes, sizeof multi);
    std::memset(Out().Bytes, 0x00, 32);
    Out().Bytes[10] = 0x07;
    for (std::uint32_t chan = 2; chan < 22; ++chan) ASSERT_EQ(ecdoPutOne(kNet, chan, 1, &err), 1);
    EXPECT_EQ(std::memcmp(multi, Out().Bytes, sizeof multi), 0);
    EXPECT_EQ(ecdoPutOne(kNet, 5, 0, &err), 1);
    EXPECT_EQ(ecdoGetOne(kNet, 5, &err), 0);
    EXPECT_EQ(ecdoGetOne(kNet, 4, &err), 1);

    // A first channel in no map writes nothing and is no error.
    std::memcpy(multi, Out().Bytes, sizeof multi);
    EXPECT_EQ(ecdoPutMulti(kNet, 100, 8, 0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(std::memcmp(multi, Out().Bytes, sizeof multi), 0);
    EXPECT_EQ(ecdoPutOne(kNet, 100, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

TEST_F(DigitalIo, SlaveLocalWritersStayInsideTheImage) {
    Slave(0, 0x1001, {Unit(40, 5, 2)});
    // A section that claims to run past the image's end.
    Slave(1, 0x1002, {Unit(2046, 8, 2)});
    int err = -1;
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0x1001, 7, 32, 0x80000001u, &err), 1);
    EXPECT_EQ(Bytes32(Out(), 40), 0x00000080u);
    EXPECT_EQ(Out().Bytes[44], 0x40);
    EXPECT_EQ(ecdoGetMulti_L(kNet, 0x1001, 7, 32, &err), 0x80000001u);
    EXPECT_EQ(ecdoPutOne_L(kNet, 0x1001, 1, 1, &err), 1);
    EXPECT_EQ(ecdoGetOne_L(kNet, 0x1001, 1, &err), 1);
    EXPECT_EQ(ecdoPutOne_L(kNet, 0x1001, -1, 1, &err), 1) << "a negative channel names no bit";
    EXPECT_EQ(Out().Bytes[40], 0x82);
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0x1001, -1, 8, 0xFF, &err), 1);
    EXPECT_EQ(Out().Bytes[40], 0x82);

    // 32 bits from bit 7 of byte 2046 would run past the image: nothing written.
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0x1002, 7, 32, 0xFFFFFFFFu, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr);
    EXPECT_EQ(Out().Bytes[2046], 0);
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0x1002, 7, 9, 0x1FF, &err), 1);
    EXPECT_EQ(Out().Bytes[2046], 0x80);
    EXPECT_EQ(Out().Bytes[2047], 0xFF);
    EXPECT_EQ(ecdoPutOne_L(kNet, 0x1009, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);
}

TEST_F(DigitalIo, TheBoardsOwnChannelsAreSlave0xFFFF) {
    OnboardInputs() = 0b1100'0101;
    int err = -1;
    EXPECT_EQ(ecdiGetOne_L(kNet, 0xFFFF, 2, &err), 1);
    EXPECT_EQ(ecdiGetOne_L(kNet, 0xFFFF, 9, &err), 0);
    EXPECT_EQ(err, 0) << "channels 8-31 read 0";
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0xFFFF, 6, 4, &err), 0b11u);
    EXPECT_EQ(ecdiGetMulti_L(kNet, 0xFFFF, 0, 8, &err), 0b1100'0101u);
    EXPECT_EQ(err, 0);

    // Outputs: the byte read back, one bit changed, written with command 62.
    OnboardOutputs() = 0b0001'0001;
    EXPECT_EQ(ecdoPutOne_L(kNet, 0xFFFF, 7, 1, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(OnboardOutputs(), 0b1001'0001);
    const auto sent = Driver().Seen(WdmReqCode::CommandToDsp);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.Code, vexo::IoCmd::kSetOnboardOutputs);
    EXPECT_EQ(sent[0].header.Target(), 0xFFFF);
    EXPECT_EQ(sent[0].header.DataLen, 1);
    EXPECT_EQ(ecdoGetOne_L(kNet, 0xFFFF, 7, &err), 1);
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0xFFFF, 6, 4, 0b0001, &err), 1);
    EXPECT_EQ(OnboardOutputs(), 0b0101'0001) << "channels 8 and 9 do not exist";
    EXPECT_EQ(ecdoGetMulti_L(kNet, 0xFFFF, 0, 8, &err), 0b0101'0001u);

    Driver().ClearSeen();
    for (const std::int32_t chan : {8, -1}) {
        EXPECT_EQ(ecdoPutOne_L(kNet, 0xFFFF, chan, 1, &err), 0);
        EXPECT_EQ(err, ecErr_BadAxis);
    }
    EXPECT_EQ(ecdoPutMulti_L(kNet, 0xFFFF, 8, 1, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_TRUE(Driver().Seen(WdmReqCode::CommandToDsp).empty());

    // A refused command is the writer's error.
    AnswerBoardCommands(-21011);
    EXPECT_EQ(ecdoPutOne_L(kNet, 0xFFFF, 0, 0, &err), 0);
    EXPECT_EQ(err, -21011);
}

TEST_F(DigitalIo, AWriterThatCannotHaveTheOutputMutexChangesNothing) {
    DoMap(0, 0, 0, 0, 0, 8);
    testing_support::PipeSignal taken;
    testing_support::PipeSignal release;
    char name[32];
    std::snprintf(name, sizeof name, vexo::kDoMutexNameFormat, kNet);
    testing_support::ChildProcess holder([&] {
        win::NamedMutex mutex;
        if (mutex.Create(name)) return 1;
        if (mutex.Wait(win::NamedMutex::kWaitForever) != win::NamedMutex::WaitResult::Obtained) return 2;
        taken.Send();
        release.Receive();
        return mutex.Release() ? 0 : 3;
    });
    ASSERT_TRUE(taken.Receive());
    int err = 0;
    EXPECT_EQ(ecdoPutOne(kNet, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_DoMutexBusy);
    EXPECT_EQ(ecdoPutMulti(kNet, 0, 8, 0xFF, &err), 0);
    EXPECT_EQ(err, ecErr_DoMutexBusy);
    EXPECT_EQ(Out().Bytes[0], 0) << "nothing written";
    release.Send();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(ecdoPutOne(kNet, 0, 1, &err), 1);
    EXPECT_EQ(Out().Bytes[0], 1);

    // An owner that ended while holding it leaves it to the next writer.
    testing_support::ChildProcess quitter([&] {
        win::NamedMutex mutex;
        if (mutex.Create(name)) return 1;
        return mutex.Wait(win::NamedMutex::kWaitForever) == win::NamedMutex::WaitResult::Obtained ? 0 : 2;
    });
    ASSERT_EQ(quitter.Wait(), 0);
    EXPECT_EQ(ecdoPutOne(kNet, 1, 1, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Out().Bytes[0], 3);
}

}  // namespace
}  // namespace io_test

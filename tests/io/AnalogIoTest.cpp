// Analog inputs and outputs: the bit fields of the channel maps, the
// scaling of raw values to the channels' units and back, the slave-local
// forms and the checks of a record before its field is touched.

#include <cmath>
#include <limits>

#include "IoFixture.h"

namespace io_test {
namespace {

// The data type and scale type codes as the maps' bit fields hold them. The tests pass 2 in either
// place to get an unknown type.
constexpr unsigned kSigned = 0;
constexpr unsigned kUnsigned = 1;
// With kRange the last two AioMap arguments are the minimum and maximum; with kGain the first of
// the two is the gain.
constexpr unsigned kRange = 0;
constexpr unsigned kGain = 1;

class AnalogIo : public IoTest {
 protected:
    // Writes the low `bits` bits of `raw` from bit `bit` of input byte `byte`.
    void PutInputField(std::size_t byte, unsigned bit, unsigned bits, std::uint64_t raw) {
        // Going bit by bit, lowest first, lets a field start inside a byte and cross into the
        // next: from bit 7, k = 1 lands in bit 0 of the following byte. Zero bits are cleared
        // explicitly because the image may be filled with ones beforehand.
        for (unsigned k = 0; k < bits; ++k) {
            const unsigned at = bit + k;
            const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
            std::uint8_t& target = In().Bytes[byte + at / 8];
            target = ((raw >> k) & 1u) != 0 ? static_cast<std::uint8_t>(target | mask)
                                            : static_cast<std::uint8_t>(target & ~mask);
        }
    }
};

TEST_F(AnalogIo, InputFieldsAreReadToTheirLengthAndScaledAtTheEndsOfTheirRange) {
    struct Case {
        const char* what;
        TEcAioChanMap map;
        std::uint64_t raw;  // the field's bits as written into the image
        std::int32_t value;
        double scaled;
    };
    // An unsigned 16-bit range is divided into 65536 steps, so the highest raw value 65535 stays
    // one step short of the maximum, at about 9.99985. The signed cases reach both ends exactly.
    const double step16 = 10.0 * 65535.0 / 65536.0;
    const Case cases[] = {
        {"12-bit signed, lowest", AioMap(0, 10010, 4, 12, kSigned, kRange, -10, 10), 0x800, -2048, -10.0},
        {"12-bit signed, highest", AioMap(0, 10010, 4, 12, kSigned, kRange, -10, 10), 0x7FF, 2047, 10.0},
        {"16-bit unsigned, highest", AioMap(0, 10020, 0, 16, kUnsigned, kRange, 0, 10), 0xFFFF, 65535, step16},
        {"16-bit unsigned, lowest", AioMap(0, 10020, 0, 16, kUnsigned, kRange, 0, 10), 0, 0, 0.0},
        {"32-bit signed, lowest", AioMap(0, 10030, 0, 32, kSigned, kRange, -5, 5), 0x80000000, INT32_MIN, -5.0},
        {"32-bit signed, highest", AioMap(0, 10030, 0, 32, kSigned, kRange, -5, 5), 0x7FFFFFFF, INT32_MAX, 5.0},
        {"32-bit from bit 7", AioMap(0, 10040, 7, 32, kUnsigned, kGain, 1, 0), 0xDEADBEEF, -559038737,
         3735928559.0},
        {"9-bit from bit 7", AioMap(0, 10050, 7, 9, kSigned, kRange, -1, 1), 0x100, -256, -1.0},
        {"gain", AioMap(0, 10060, 0, 16, kSigned, kGain, 0.5f, 0), 10, 10, 5.0},
        {"unknown data type", AioMap(0, 10060, 0, 16, 2, kRange, 0, 10), 10, 10, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(In().Bytes, 0xFF, sizeof In().Bytes);  // neighbouring bits set
        using namespace vexo::AioBits;
        // The image index is the map's address less the bias, so 10010 is byte 10. A 32-bit field
        // from bit 7 ends at bit 38 and thus spans five bytes.
        PutInputField(c.map.StaLogAddr - kBias, StaLogBit.get(c.map.BitFields), BitLength.get(c.map.BitFields), c.raw);
        AiMap(0, c.map);
        int err = -1;
        // Signed fields are sign-extended from their own length: 0x800 in 12 bits is -2048. An
        // unsigned 32-bit value above INT32_MAX comes back negative here, as 0xDEADBEEF does,
        // while the scaled read below gives its true size.
        EXPECT_EQ(ecaiGetChanVal_I(kNet, 0, &err), c.value);
        EXPECT_EQ(err, 0);
        // An unknown data type is no error: the integer read still returns the raw 10, but the
        // scaled read gives 0.0.
        EXPECT_NEAR(ecaiGetChanVal_F(kNet, 0, &err), c.scaled, 1e-6);
        EXPECT_EQ(err, 0);
    }

    // The caller's scale: the range, or the gain as minimum.
    AiMap(0, AioMap(0, 10000, 0, 16, kSigned, kRange, -10, 10));
    PutInputField(0, 0, 16, 0x7FFF);
    int err = -1;
    EXPECT_NEAR(ecaiGetChanVal_FS(kNet, 0, 0.0f, 100.0f, &err), 100.0, 1e-9);
    // The raw 0x7FFF is still in the image. The caller's gain of 0.25 replaces the map's gain of
    // 1, giving 8191.75.
    AiMap(0, AioMap(0, 10000, 0, 16, kSigned, kGain, 1, 0));
    EXPECT_NEAR(ecaiGetChanVal_FS(kNet, 0, 0.25f, 0.0f, &err), 0.25 * 32767, 1e-9);
}

TEST_F(AnalogIo, RecordsAreCheckedBeforeTheirFieldIsTouched) {
    struct Case {
        const char* what;
        TEcAioChanMap map;
        std::uint32_t chan;
        int err;
    };
    // The image ends at byte 2047. A 16-bit field from bit 4 of byte 2046 ends at bit 19, which
    // lies in byte 2048, so it is refused although its first byte is inside.
    const Case cases[] = {
        {"channel beyond the maps", AioMap(0, 10000, 0, 16, kSigned, kRange, -10, 10), 1, ecErr_BadAxis},
        {"address below the bias", AioMap(0, 9999, 0, 16, kSigned, kRange, -10, 10), 0, ecErr_ImageAddr},
        {"byte 2048", AioMap(0, 12048, 0, 8, kSigned, kRange, -10, 10), 0, ecErr_ImageAddr},
        {"field past byte 2047", AioMap(0, 12046, 4, 16, kSigned, kRange, -10, 10), 0, ecErr_ImageAddr},
        {"start bit 8", AioMap(0, 10000, 8, 16, kSigned, kRange, -10, 10), 0, ecErr_BadAnalogBits},
        {"no bits", AioMap(0, 10000, 0, 0, kSigned, kRange, -10, 10), 0, ecErr_BadAnalogBits},
        {"33 bits", AioMap(0, 10000, 0, 33, kSigned, kRange, -10, 10), 0, ecErr_BadAnalogBits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case from no maps leaves one record, so channel 1 of the first case lies
        // beyond the table.
        Ctxt().NumAiChMap = 0;
        AiMap(0, c.map);
        int err = 0;
        EXPECT_EQ(ecaiGetChanVal_I(kNet, c.chan, &err), 0);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(ecaiGetChanVal_F(kNet, c.chan, &err), 0.0);
        EXPECT_EQ(err, c.err);
    }
    // The count as stored, but the readers bound it.
    Ctxt().NumAiChMap = 300;
    int err = -1;
    EXPECT_EQ(ecaiGetNumChannels(kNet, &err), 300u);
    // This read also writes its bound back: the stored count of 300 becomes 256, and channel 280
    // is refused although the count had covered it.
    EXPECT_EQ(ecaiGetChanVal_I(kNet, 280, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(Ctxt().NumAiChMap, 256);
}

TEST_F(AnalogIo, OutputsAreWrittenBitExactAndScaledBackToWhatWasWritten) {
    // A 12-bit field at bit 6 of byte 10: bits 6-7, byte 11 and bits 0-1 of byte 12.
    AoMap(0, AioMap(0, 10, 6, 12, kUnsigned, kRange, 0, 10));
    // The 0x5A pattern shows neighbouring bits that change. Setting bits 6-7 turns 0x5A into 0xDA,
    // setting bits 0-1 turns it into 0x5B, and bytes 9 and 13 must stay as they were.
    std::memset(Out().Bytes, 0x5A, 16);
    int err = -1;
    EXPECT_EQ(ecaoSetChanVal_I(kNet, 0, 0xFFF, &err), 1);
    EXPECT_EQ(Out().Bytes[9], 0x5A);
    EXPECT_EQ(Out().Bytes[10], 0xDA);
    EXPECT_EQ(Out().Bytes[11], 0xFF);
    EXPECT_EQ(Out().Bytes[12], 0x5B);
    EXPECT_EQ(Out().Bytes[13], 0x5A);
    EXPECT_EQ(ecaoGetOutValue_I(kNet, 0, &err), 0xFFFu);

    // A 32-bit channel reads back all its bits.
    AoMap(1, AioMap(0, 20, 0, 32, kSigned, kRange, -10, 10));
    EXPECT_EQ(ecaoSetChanVal_I(kNet, 1, INT32_MIN + 5, &err), 1);
    // The getter returns the field's bits unsigned, so INT32_MIN + 5 reads back as 0x80000005, top
    // bit included.
    EXPECT_EQ(ecaoGetOutValue_I(kNet, 1, &err), 0x80000005u);

    struct Case {
        const char* what;
        TEcAioChanMap map;
        double value;
        std::uint32_t raw;  // as the field holds it
    };
    // Signed 0.0 falls midway between -32768 and 32767, at -0.5, and is held as -1, 0xFFFF. Gain
    // cases divide by the gain and drop the fraction: -3.3 / 0.125 is -26.4, held as -26, which is
    // 0xFE6 in 12 bits. With 1e9 / 0.25 the result exceeds 16 bits and stays at 0xFFFF.
    const Case cases[] = {
        {"16-bit signed, min", AioMap(0, 40, 0, 16, kSigned, kRange, -10, 10), -10.0, 0x8000},
        {"16-bit signed, max", AioMap(0, 40, 0, 16, kSigned, kRange, -10, 10), 10.0, 0x7FFF},
        {"16-bit signed, 0", AioMap(0, 40, 0, 16, kSigned, kRange, -10, 10), 0.0, 0xFFFF},
        {"16-bit unsigned, middle", AioMap(0, 40, 0, 16, kUnsigned, kRange, 0, 10), 5.0, 32768},
        {"16-bit unsigned, min", AioMap(0, 40, 0, 16, kUnsigned, kRange, 0, 10), 0.0, 0},
        // Beyond the range the output stays at its end.
        {"16-bit unsigned, max", AioMap(0, 40, 0, 16, kUnsigned, kRange, 0, 10), 10.0, 0xFFFF},
        {"16-bit signed, above max", AioMap(0, 40, 0, 16, kSigned, kRange, -10, 10), 10.5, 0x7FFF},
        {"12-bit unsigned, below min", AioMap(0, 40, 0, 12, kUnsigned, kRange, 0, 10), -1.0, 0},
        {"12-bit signed gain", AioMap(0, 40, 4, 12, kSigned, kGain, 0.125f, 0), -3.3, 0xFE6},
        {"gain of 0: the value itself", AioMap(0, 40, 0, 16, kSigned, kGain, 0, 1), 7.9, 7},
        {"gain beyond the field", AioMap(0, 40, 0, 16, kUnsigned, kGain, 0.25f, 0), 1e9, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AoMap(2, c.map);
        EXPECT_EQ(ecaoSetChanVal_F(kNet, 2, c.value, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(ecaoGetOutValue_I(kNet, 2, &err), c.raw);
    }

    // Min written reads back as Min, signed and unsigned.
    for (const unsigned dataType : {kSigned, kUnsigned}) {
        AoMap(2, AioMap(0, 40, 0, 16, dataType, kRange, -2.5f, 7.5f));
        EXPECT_EQ(ecaoSetChanVal_F(kNet, 2, -2.5, &err), 1);
        // The minimum maps to the lowest raw value without rounding, hence the tight tolerance.
        EXPECT_NEAR(ecaoGetOutValue_F(kNet, 2, &err), -2.5, 1e-9);
        EXPECT_EQ(ecaoSetChanVal_FS(kNet, 2, 50.0, 0.0, 100.0, &err), 1);
        // The caller's 0 to 100 replaces the map's range. One 16-bit step of it is about 0.0015,
        // so 50 can come back slightly off and the tolerance is 0.01.
        EXPECT_NEAR(ecaoGetOutValue_FS(kNet, 2, 0.0, 100.0, &err), 50.0, 0.01);
    }
}

TEST_F(AnalogIo, ScaledWritesWithoutAUsableScaleWriteNothing) {
    // With a non-zero pattern in place, even a stray write of 0 would show.
    std::memset(Out().Bytes, 0x5A, 64);
    struct Case {
        const char* what;
        TEcAioChanMap map;
        double value;
        int err;
    };
    // A range of width 0 would mean dividing by zero. A NaN compares false with both limits, so
    // clamping would not catch it, and converting it to an integer is undefined in C++.
    const Case cases[] = {
        {"range of width 0", AioMap(0, 40, 0, 16, kSigned, kRange, 3, 3), 3.0, ecErr_BadAnalogBits},
        {"no bits", AioMap(0, 40, 0, 0, kSigned, kRange, 0, 10), 3.0, ecErr_BadAnalogBits},
        {"unknown scale type", AioMap(0, 40, 0, 16, kSigned, 2, 0, 10), 3.0, ecErr_BadAnalogBits},
        {"not a number", AioMap(0, 40, 0, 16, kSigned, kRange, 0, 10), std::numeric_limits<double>::quiet_NaN(),
         ecErr_OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AoMap(0, c.map);
        int err = 0;
        EXPECT_EQ(ecaoSetChanVal_F(kNet, 0, c.value, &err), 0);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(Out().Bytes[40], 0x5A);
        EXPECT_EQ(Out().Bytes[41], 0x5A);
    }
    AoMap(0, AioMap(0, 40, 0, 16, kSigned, kRange, 0, 10));
    int err = 0;
    // The map's own range of 0 to 10 is usable, but the caller's empty range takes its place and
    // is refused like an empty one in the map.
    EXPECT_EQ(ecaoSetChanVal_FS(kNet, 0, 1.0, 2.0, 2.0, &err), 0);
    EXPECT_EQ(err, ecErr_BadAnalogBits);
    EXPECT_EQ(ecaoSetChanVal_I(kNet, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

TEST_F(AnalogIo, SlaveLocalChannelsAreTheSlavesOwnRecords) {
    Slave(0, 0x1001, {});
    Slave(1, 0x1002, {});
    Slave(2, 0x1003, {});
    // Slave 0 owns input record 0, slave 1 owns records 1 and 2, and slave 2 owns none. Local
    // channel 0 of 0x1002 is therefore global channel 1.
    AiMap(0, AioMap(0, 10000, 0, 16, kSigned, kRange, -10, 10));
    AiMap(1, AioMap(1, 10002, 0, 16, kSigned, kRange, -10, 10));
    AiMap(2, AioMap(1, 10004, 0, 16, kSigned, kRange, -10, 10));
    AoMap(0, AioMap(1, 8, 0, 16, kSigned, kRange, -10, 10));
    In().Bytes[2] = 0x11;
    In().Bytes[4] = 0x22;
    int err = -1;
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1002, 0, &err), 0x11);
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1002, 1, &err), 0x22);
    EXPECT_EQ(err, 0);
    // Counted from the first record of 0x1001, channels 2 and 1 reach records that exist but
    // belong to 0x1002. A check against the table's size alone would accept them.
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1001, 2, &err), 0) << "another slave's record";
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1001, 1, &err), 0) << "past the slave's one record";
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1002, 2, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis) << "past the last record";
    // Counted from record 1, channel -2 would be record -1, which must be refused and not wrap to
    // a large unsigned index.
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1002, -2, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    // 0x1003 is a known slave without records, so the channel is at fault and the error is
    // ecErr_BadAxis; 0x1009 is no slave at all and gives ecErr_BadSlave.
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1003, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis) << "no record of the slave";
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1009, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);

    // Output record 0 belongs to slave 1, so the local and the global getter read the same field:
    // -2 in 16 bits, returned unsigned as 0xFFFE.
    EXPECT_EQ(ecaoSetChanVal_I_L(kNet, 0x1002, 0, -2, &err), 1);
    EXPECT_EQ(ecaoGetOutValue_I_L(kNet, 0x1002, 0, &err), 0xFFFEu);
    EXPECT_EQ(ecaoGetOutValue_I(kNet, 0, &err), 0xFFFEu);
    EXPECT_EQ(ecaoSetChanVal_I_L(kNet, 0x1001, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);

    // Slave lookups of both directions.
    EXPECT_EQ(ecaiGetSlaveIndex(kNet, 2, &err), 1);
    EXPECT_EQ(ecaiGetSlaveID(kNet, 2, &err), 0x1002);
    EXPECT_EQ(ecaoGetSlaveID(kNet, 0, &err), 0x1002);
    // Output channel 1 has no record, and the 0 returned is also a valid slave index, so the error
    // code is what tells the two apart.
    EXPECT_EQ(ecaoGetSlaveIndex(kNet, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecaoGetNumChannels(kNet, &err), 1u);

    // The slave-local settings are taken and kept nowhere.
    EXPECT_EQ(ecaiSetPdoInfo_L(kNet, 0x1002, 0, 0, 12, 1, &err), 0);
    EXPECT_EQ(ecaiSetScaleRange_L(kNet, 0x1002, 0, 0, 5, &err), 0);
    EXPECT_EQ(ecaiSetScaleGain_L(kNet, 0x1002, 0, 2, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, 0x1002, 0, &err), 0x11);
}

}  // namespace
}  // namespace io_test

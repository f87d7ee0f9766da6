// The typed, block and address exports of the process images: bounds of
// every width and type, values and their types, refusals that leave the
// images untouched.

#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "NetImgFixture.h"
#include "VexoEcatSdk.h"

namespace netimg_test {
namespace {

using namespace vexo;

using ImageExports = NetImgTest;

// A typed read reduced to its bits, so that one table holds every form.
struct TypedRead {
    const char* name;
    bool input;
    // Bytes the form reads; the tests derive the last valid offset and the comparison mask from
    // it.
    int width;
    std::function<std::uint64_t(int net, int offset, int* err)> read;
};

// std::bit_cast needs equal sizes, so a floating-point type other than a 32-bit one would not
// compile here.
template <class T>
std::uint64_t Bits(T value) {
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<std::uint32_t>(value);
    else
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));  // signed forms sign-extend
}

// T is deduced from the getter's return type, which also gives the width, so the table cannot
// state a width that differs from the export's.
template <class T>
TypedRead Read(const char* name, bool input, T (*getter)(int, int, int*)) {
    return {name, input, static_cast<int>(sizeof(T)), [getter](int n, int o, int* e) { return Bits(getter(n, o, e)); }};
}

// A typed write of a value whose bytes are all 0x5A.
struct TypedWrite {
    const char* name;
    int width;
    std::function<std::uint8_t(int net, int offset, int* err)> write;
};

// T comes from the setter's value parameter. Filling the value bytewise works for float as well,
// so one memset of 0x5A describes the expected image for every form.
template <class T>
TypedWrite Write(const char* name, std::uint8_t (*setter)(int, int, T, int*)) {
    return {name, static_cast<int>(sizeof(T)), [setter](int n, int o, int* e) {
                T value;
                std::memset(&value, 0x5A, sizeof value);
                return setter(n, o, value, e);
            }};
}

// The macros pass the export's own name along as text, which the failure messages print.
#define IN_READ(fn) Read(#fn, true, fn)
#define OUT_READ(fn) Read(#fn, false, fn)
#define OUT_WRITE(fn) Write(#fn, fn)

// Built once at the first call. Both the edge test and the refusal test loop over this table, so a
// read export is covered by them only when it is listed here.
const std::vector<TypedRead>& AllReads() {
    static const std::vector<TypedRead> reads = {
        IN_READ(ecNet_InPDO_GetData_B),    IN_READ(ecNet_InPDO_GetData_W),    IN_READ(ecNet_InPDO_GetData_D),
        IN_READ(ecNet_InPDO_GetData_I8),   IN_READ(ecNet_InPDO_GetData_U8),   IN_READ(ecNet_InPDO_GetData_I16),
        IN_READ(ecNet_InPDO_GetData_U16),  IN_READ(ecNet_InPDO_GetData_I32),  IN_READ(ecNet_InPDO_GetData_U32),
        IN_READ(ecNet_InPDO_GetData_R32),  OUT_READ(ecNet_OutPDO_GetData_B),  OUT_READ(ecNet_OutPDO_GetData_W),
        OUT_READ(ecNet_OutPDO_GetData_D),  OUT_READ(ecNet_OutPDO_GetData_I8), OUT_READ(ecNet_OutPDO_GetData_U8),
        OUT_READ(ecNet_OutPDO_GetData_I16), OUT_READ(ecNet_OutPDO_GetData_U16),
        OUT_READ(ecNet_OutPDO_GetData_I32), OUT_READ(ecNet_OutPDO_GetData_U32),
        OUT_READ(ecNet_OutPDO_GetData_R32),
    };
    return reads;
}

const std::vector<TypedWrite>& AllWrites() {
    static const std::vector<TypedWrite> writes = {
        OUT_WRITE(ecNet_OutPDO_SetData_I8),  OUT_WRITE(ecNet_OutPDO_SetData_U8),  OUT_WRITE(ecNet_OutPDO_SetData_I16),
        OUT_WRITE(ecNet_OutPDO_SetData_U16), OUT_WRITE(ecNet_OutPDO_SetData_I32), OUT_WRITE(ecNet_OutPDO_SetData_U32),
        OUT_WRITE(ecNet_OutPDO_SetData_R32),
    };
    return writes;
}

#undef IN_READ
#undef OUT_READ
#undef OUT_WRITE

// Computes the expected value without using the exports under test. It runs from the highest byte
// down, so the byte at offset ends up lowest: bytes 0x01, 0x08 give 0x0801.
std::uint64_t LittleEndian(const PdoImage& image, int offset, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | image.Bytes[offset + i];
    return value;
}

// Steps of 7 modulo 256 pass through all byte values before repeating, so a read that is off by
// one byte gives a different value.
void FillPattern(PdoImage& image, std::uint8_t seed) {
    for (std::size_t i = 0; i < kPdoImageSize; ++i) image.Bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
}

TEST_F(ImageExports, EveryTypedReadAtAndPastTheImageEdges) {
    // Different seeds make the two images differ at each offset; a form that read the wrong image
    // would fail.
    FillPattern(In(), 1);
    FillPattern(Out(), 2);
    for (const TypedRead& form : AllReads()) {
        const PdoImage& image = form.input ? In() : Out();
        // The highest offset at which the value still fits: 2047 for one byte, 2046 for two, 2044
        // for four.
        const int last = 2048 - form.width;
        // Offset 1 is there for the wider forms, which must also read from unaligned addresses.
        for (const int offset : {0, 1, last}) {
            int err = 77;
            const std::uint64_t expected = LittleEndian(image, offset, form.width);
            // Cuts off the sign extension done by Bits: an I8 of -2 arrives as 0xFFFFFFFFFFFFFFFE,
            // while the expected value is 0xFE.
            const std::uint64_t mask = form.width == 1 ? 0xFF : form.width == 2 ? 0xFFFF : 0xFFFFFFFF;
            EXPECT_EQ(form.read(kNet, offset, &err) & mask, expected) << form.name << " at " << offset;
            EXPECT_EQ(err, 0) << form.name;
        }
        // Near INT_MAX a check that adds the width to the offset in int would overflow, and a
        // negative offset must not pass as a large unsigned one.
        for (const int offset : {last + 1, 2048, -1, INT_MIN, INT_MAX}) {
            // Starts at 0 so that the refusal has to write its code; the valid reads above start
            // at 77 so that success has to write 0.
            int err = 0;
            EXPECT_EQ(form.read(kNet, offset, &err), 0u) << form.name << " at " << offset;
            EXPECT_EQ(err, ecErr_OutOfRange) << form.name << " at " << offset;
        }
    }
}

TEST_F(ImageExports, EveryTypedWriteAtAndPastTheImageEdgesChangesOnlyItsBytes) {
    for (const TypedWrite& form : AllWrites()) {
        const int last = 2048 - form.width;
        for (const int offset : {0, 3, last}) {
            // Renewed for each offset, since the write before left its 0x5A bytes behind.
            FillPattern(Out(), 9);
            std::vector<std::uint8_t> expected(Out().Bytes, Out().Bytes + kPdoImageSize);
            std::memset(expected.data() + offset, 0x5A, form.width);
            int err = 77;
            EXPECT_EQ(form.write(kNet, offset, &err), 1) << form.name << " at " << offset;
            EXPECT_EQ(err, 0);
            // The whole image is compared, so a byte written outside the value's width is found
            // wherever it lies.
            EXPECT_EQ(std::memcmp(expected.data(), Out().Bytes, kPdoImageSize), 0) << form.name << " at " << offset;
        }
        // One fill is enough for all the bad offsets, because none of them may change anything.
        FillPattern(Out(), 9);
        const std::vector<std::uint8_t> untouched(Out().Bytes, Out().Bytes + kPdoImageSize);
        for (const int offset : {last + 1, 2048, -1, INT_MIN, INT_MAX}) {
            int err = 0;
            EXPECT_EQ(form.write(kNet, offset, &err), 0) << form.name << " at " << offset;
            EXPECT_EQ(err, ecErr_OutOfRange) << form.name << " at " << offset;
        }
        EXPECT_EQ(std::memcmp(untouched.data(), Out().Bytes, kPdoImageSize), 0) << form.name;
    }
}

TEST_F(ImageExports, ValuesComeBackWithTheTypeOfTheForm) {
    // Two little-endian values side by side: the first four bytes are -2 as a 32-bit integer, the
    // last four are 1.5 as a float.
    const std::uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    // Odd on purpose for the checks: 101 and 105 are unaligned for the 16-bit and 32-bit forms.
    std::memcpy(In().Bytes + 101, bytes, sizeof bytes);
    int err = 0;
    EXPECT_EQ(ecNet_InPDO_GetData_I8(kNet, 101, &err), -2);
    EXPECT_EQ(ecNet_InPDO_GetData_U8(kNet, 101, &err), 254);
    EXPECT_EQ(ecNet_InPDO_GetData_B(kNet, 101, &err), 254);
    EXPECT_EQ(ecNet_InPDO_GetData_I16(kNet, 101, &err), -2);
    EXPECT_EQ(ecNet_InPDO_GetData_U16(kNet, 101, &err), 65534);
    EXPECT_EQ(ecNet_InPDO_GetData_W(kNet, 101, &err), 65534);
    // One byte further on, the two bytes are FF FF, which is -1 signed and 65535 unsigned.
    EXPECT_EQ(ecNet_InPDO_GetData_I16(kNet, 102, &err), -1);
    EXPECT_EQ(ecNet_InPDO_GetData_U16(kNet, 102, &err), 65535);
    EXPECT_EQ(ecNet_InPDO_GetData_I32(kNet, 101, &err), -2);
    EXPECT_EQ(ecNet_InPDO_GetData_U32(kNet, 101, &err), 0xFFFFFFFEu);
    EXPECT_EQ(ecNet_InPDO_GetData_D(kNet, 101, &err), 0xFFFFFFFEu);
    EXPECT_EQ(ecNet_InPDO_GetData_R32(kNet, 105, &err), 1.5f);

    // What a setter writes, the getters of the same image read back whole.
    EXPECT_EQ(ecNet_OutPDO_SetData_R32(kNet, 2044, 1.5f, &err), 1);
    // 2044 is the last offset that holds a float, and bytes + 4 is the pattern of 1.5.
    EXPECT_EQ(std::memcmp(Out().Bytes + 2044, bytes + 4, 4), 0);
    EXPECT_EQ(ecNet_OutPDO_SetData_U16(kNet, 7, 0xBEEF, &err), 1);
    EXPECT_EQ(ecNet_OutPDO_GetData_W(kNet, 7, &err), 0xBEEF);
    EXPECT_EQ(ecNet_OutPDO_SetData_I32(kNet, 13, -123456789, &err), 1);
    EXPECT_EQ(ecNet_OutPDO_GetData_I32(kNet, 13, &err), -123456789);
    EXPECT_EQ(ecNet_OutPDO_SetData_I8(kNet, 2047, -1, &err), 1);
    // The signed -1 put into the last byte reads back as 255 through the unsigned form.
    EXPECT_EQ(ecNet_OutPDO_GetData_U8(kNet, 2047, &err), 0xFF);
    // The input image is never written by an export.
    EXPECT_EQ(ecNet_InPDO_GetData_U16(kNet, 7, &err), 0);
}

TEST_F(ImageExports, PrecheckAndMissingViewsRefuseWithoutTouchingTheImage) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int net;
        // The two directions are judged apart: 0 means that this direction must go on working
        // while the other is refused.
        int inErr;
        int outErr;
    };
    const Case cases[] = {
        {"bad network", [] {}, 3, ecErr_BadNet, ecErr_BadNet},
        {"not cycling", [&] { SetCycling(false); }, kNet, ecErr_NetNotCycling, ecErr_NetNotCycling},
        {"no input view", [&] { Entry().InPdo = nullptr; }, kNet, ecErr_NoInPdoImage, 0},
        {"no output view", [&] { Entry().OutPdo = nullptr; }, kNet, 0, ecErr_NoOutPdoImage},
    };
    for (const Case& c : cases) {
        // Each round first restores what the previous case switched off or set to null; otherwise
        // the failures would add up.
        SetCycling(true);
        Entry().InPdo = &In();
        Entry().OutPdo = &Out();
        FillPattern(Out(), 3);
        // Copied before arrange runs, while the output view is certain to be set.
        const std::vector<std::uint8_t> before(Out().Bytes, Out().Bytes + kPdoImageSize);
        c.arrange();
        for (const TypedRead& form : AllReads()) {
            int err = 77;
            // Offset 8 is valid for every width, so a refusal can come only from the arranged
            // state.
            const std::uint64_t value = form.read(c.net, 8, &err);
            EXPECT_EQ(err, form.input ? c.inErr : c.outErr) << c.what << " " << form.name;
            // Where the read is allowed, the value itself is left to the edge test.
            if (err != 0) {
                EXPECT_EQ(value, 0u) << c.what << " " << form.name;
            }
        }
        for (const TypedWrite& form : AllWrites()) {
            int err = 77;
            EXPECT_EQ(form.write(c.net, 8, &err), c.outErr == 0 ? 1 : 0) << c.what;
            EXPECT_EQ(err, c.outErr) << c.what << " " << form.name;
        }
        std::uint8_t buffer[4] = {};
        int err = 77;
        EXPECT_EQ(ecNet_InPDO_GetData(c.net, 0, 4, buffer, &err), c.inErr == 0 ? 1u : 0u);
        EXPECT_EQ(err, c.inErr) << c.what;
        EXPECT_EQ(ecNet_OutPDO_SetData(c.net, 0, 4, buffer, &err), c.outErr == 0 ? 1 : 0);
        EXPECT_EQ(err, c.outErr) << c.what;
        EXPECT_EQ(ecNet_OutPDO_GetBufPtr(c.net, 0, &err) != nullptr, c.outErr == 0);
        EXPECT_EQ(err, c.outErr) << c.what;
        EXPECT_EQ(ecNet_InPDO_GetBufPtr(c.net, 0, &err) != nullptr, c.inErr == 0);
        EXPECT_EQ(err, c.inErr) << c.what;
        // Compared only for refused output; in the other cases the writes above have rightly
        // changed the image.
        if (c.outErr != 0) {
            EXPECT_EQ(std::memcmp(before.data(), Out().Bytes, kPdoImageSize), 0) << c.what;
        }
    }
    // A null error pointer is allowed everywhere.
    EXPECT_EQ(ecNet_InPDO_GetData_U8(kNet, -1, nullptr), 0);
}

TEST_F(ImageExports, BlockCopiesWithinAndAcrossTheEdges) {
    struct Case {
        int offset;
        std::uint16_t size;
        bool nullBuffer;
        bool ok;
    };
    // The offset must lie inside the image even for an empty copy: 2047 with size 0 is accepted,
    // 2048 with size 0 is not. The end counts too: 1 + 2048 is one byte too far. A null buffer
    // gets the same error as a bad range.
    const Case cases[] = {
        {0, 2048, false, true},    {2047, 0, false, true}, {2047, 1, false, true},  {5, 301, false, true},
        {2047, 2, false, false},   {2048, 0, false, false}, {-1, 1, false, false},  {0, 2049, false, false},
        {1, 2048, false, false},   {0, 0xFFFF, false, false}, {0, 4, true, false},  {INT_MIN, 4, false, false},
    };
    for (const Case& c : cases) {
        FillPattern(In(), 4);
        FillPattern(Out(), 5);
        const std::vector<std::uint8_t> outBefore(Out().Bytes, Out().Bytes + kPdoImageSize);
        // The extra byte keeps data() usable for size 0. Adding 1u makes the sum unsigned int, so
        // 0xFFFF gives 65536 elements and does not wrap to 0.
        std::vector<std::uint8_t> source(c.size + 1u);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(0xC0 ^ i);
        // Filled with 0xEE so that untouched bytes can be told; the last element lies just past
        // the requested size.
        std::vector<std::uint8_t> buffer(c.size + 1u, 0xEE);
        std::uint8_t* target = c.nullBuffer ? nullptr : buffer.data();
        const std::uint8_t* from = c.nullBuffer ? nullptr : source.data();
        const std::string what = std::to_string(c.offset) + "+" + std::to_string(c.size);

        int err = 77;
        EXPECT_EQ(ecNet_InPDO_GetData(kNet, c.offset, c.size, target, &err), c.ok ? 1u : 0u) << what;
        EXPECT_EQ(err, c.ok ? 0 : ecErr_OutOfRange) << what;
        if (c.ok) {
            EXPECT_EQ(std::memcmp(buffer.data(), In().Bytes + c.offset, c.size), 0) << what;
        }
        // A refused copy must leave the caller's buffer alone, not clear it or fill part of it.
        if (!c.ok && !c.nullBuffer) {
            EXPECT_EQ(buffer[0], 0xEE) << what;
        }
        // This guard byte would change if the copy ran one byte over.
        EXPECT_EQ(buffer.back(), 0xEE) << what;

        EXPECT_EQ(ecNet_OutPDO_SetData(kNet, c.offset, c.size, from, &err), c.ok ? 1 : 0) << what;
        EXPECT_EQ(err, c.ok ? 0 : ecErr_OutOfRange) << what;
        // Starts from the image before the write and gets the source bytes only if the copy is
        // allowed, so one comparison covers both outcomes.
        std::vector<std::uint8_t> outExpected = outBefore;
        if (c.ok) std::memcpy(outExpected.data() + c.offset, source.data(), c.size);
        EXPECT_EQ(std::memcmp(outExpected.data(), Out().Bytes, kPdoImageSize), 0) << what;

        // Wipes the input data read earlier, so the match below can come only from this second
        // read.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(ecNet_OutPDO_GetData(kNet, c.offset, c.size, target, &err), c.ok ? 1 : 0) << what;
        if (c.ok) {
            // The output image was written from source just above, so reading the same range must
            // return it.
            EXPECT_EQ(std::memcmp(buffer.data(), source.data(), c.size), 0) << what;
        }
    }
}

TEST_F(ImageExports, ByteAddressesInThisProcess) {
    int err = 77;
    // The export returns the address inside this process's own view, not a copy, so plain pointer
    // equality holds.
    EXPECT_EQ(ecNet_InPDO_GetBufPtr(kNet, 0, &err), In().Bytes);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_OutPDO_GetBufPtr(kNet, 2047, &err), Out().Bytes + 2047);
    for (const int offset : {2048, -1, INT_MIN}) {
        // Reset before each call, so that neither export can pass on the code left by the other.
        err = 0;
        EXPECT_EQ(ecNet_InPDO_GetBufPtr(kNet, offset, &err), nullptr);
        EXPECT_EQ(err, ecErr_OutOfRange);
        err = 0;
        EXPECT_EQ(ecNet_OutPDO_GetBufPtr(kNet, offset, &err), nullptr);
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
}

}  // namespace
}  // namespace netimg_test

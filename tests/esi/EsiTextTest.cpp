// ESI value texts: numbers in HexDecValue form and booleans, converted in
// the caller's buffer.

#include <cstdint>
#include <string>

#include "EsiFixture.h"

namespace esi_test {
namespace {

// Runs tables of texts through the number and boolean conversions and checks the value, the error
// and, for numbers, the buffer. The conversions take a writable buffer, so each round works on a
// copy of the table's text. A text that cannot be converted gives 0 with OutOfRange, as does a
// null pointer, so err is what separates it from a real 0.
TEST(EsiTextTest, HexDecValues) {
    struct Case {
        const char* text;
        std::int32_t value;
        int error;
        // The conversion trims spaces and rewrites #x to 0x even when the digits then prove bad,
        // as in #xZZ; a # before decimal digits stays.
        const char* bufferAfter;
    };
    // Accepted decimals run from -2147483648 to 4294967295; those above 2147483647 wrap, so
    // 4294967295 gives -1.
    const Case cases[] = {
        {"#x1A", 26, 0, "0x1A"},
        {"  #x0010  ", 16, 0, "0x0010"},
        {"#x00020001", 0x20001, 0, "0x00020001"},
        {"#xFFFFFFFF", -1, 0, "0xFFFFFFFF"},
        {"1024", 1024, 0, "1024"},
        {"#1024", 1024, 0, "#1024"},
        {" -5 ", -5, 0, "-5"},
        // Decimal values of 2^31 and more as their 32 bits; beyond 32 bits no value.
        {"2147483648", INT32_MIN, 0, "2147483648"},
        {"#3000000000", static_cast<std::int32_t>(3000000000u), 0, "#3000000000"},
        {"4294967295", -1, 0, "4294967295"},
        {"+4294967295", -1, 0, "+4294967295"},
        {"-2147483648", INT32_MIN, 0, "-2147483648"},
        {"4294967296", 0, ecErr_OutOfRange, "4294967296"},
        {"-2147483649", 0, ecErr_OutOfRange, "-2147483649"},
        {"99999999999999999999999", 0, ecErr_OutOfRange, "99999999999999999999999"},
        {"1A", 0, ecErr_OutOfRange, "1A"},
        {"#xZZ", 0, ecErr_OutOfRange, "0xZZ"},
        {"#", 0, ecErr_OutOfRange, "#"},
        {"x1A", 0, ecErr_OutOfRange, "x1A"},
        {"1.5", 0, ecErr_OutOfRange, "1.5"},
        {"   ", 0, ecErr_OutOfRange, ""},
        {"", 0, ecErr_OutOfRange, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer = c.text;
        // No case expects 7, so a success must write the 0 itself.
        int err = 7;
        EXPECT_EQ(ecXml_Str2HexDec(buffer.data(), &err), c.value);
        EXPECT_EQ(err, c.error);
        EXPECT_STREQ(buffer.c_str(), c.bufferAfter);
    }
    int err = 0;
    EXPECT_EQ(ecXml_Str2HexDec(nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

TEST(EsiTextTest, Booleans) {
    struct Case {
        const char* text;
        std::uint8_t value;
        int error;
    };
    // Words match whole and in either case, and numbers are true when not 0. The text ff lacks the
    // 0x that would make it a number.
    const Case cases[] = {
        {"TRUE", 1, 0}, {"False", 0, 0}, {" true ", 1, 0}, {"1", 1, 0},     {"0x0", 0, 0},
        {"0x10", 1, 0}, {"-2", 1, 0},    {"0", 0, 0},      {"yes", 0, ecErr_OutOfRange},
        {"ff", 0, ecErr_OutOfRange},     {"truex", 0, ecErr_OutOfRange},    {"", 0, ecErr_OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer = c.text;
        int err = 7;
        EXPECT_EQ(ecXml_Str2Bool(buffer.data(), &err), c.value);
        EXPECT_EQ(err, c.error);
    }
    int err = 0;
    EXPECT_EQ(ecXml_Str2Bool(nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

}  // namespace
}  // namespace esi_test

/*
 * Fixes which texts count as numbers and what the converters make of them. Recognition and
 * conversion are separate questions: the ok flag reports that the text has a number's form, while
 * the value covers only the part that could be converted. The tables run each text through one
 * function and name it in the failure message.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace vexo;

TEST(NumberText, RecognisesNumberTexts) {
  // Hex mode accepts the digits a to f and a leading 0x, even with nothing after it, but no sign
  // before the prefix. A sign may only lead, outer spaces are ignored, and an inner space or a tab
  // is refused. With point set, one point is allowed and may stand alone.
  struct Case {
    const char* text;
    bool hex;
    bool point;
    bool expected;
  } cases[] = {
      {"12ab", true, false, true},  {"ff", true, false, true},     {"0x", true, false, true},
      {"0x10", true, false, true},  {"+0x10", true, false, false}, {"1-2", true, false, false},
      {"ff", false, false, false},  {"0x10", false, false, false}, {"1x0", true, false, false},
      {"-7", false, false, true},   {" 12 ", false, false, true},  {"", false, false, false},
      {"   ", true, true, false},   {"3.9", false, false, false},  {"3.9", false, true, true},
      {"1.2.3", false, true, false}, {".", false, true, true},     {"1 2", false, false, false},
      {"0X1F", true, false, true},  {"12g", true, true, false},    {"\t1", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_ecUtl_IsNumStr(c.text, c.hex, c.point), c.expected)
        << "'" << c.text << "' hex " << c.hex << " point " << c.point;
  }
  EXPECT_FALSE(_ecUtl_IsNumStr(nullptr, true, true));
  EXPECT_TRUE(_ecUtl_IsIntStr("ff", true));
  // The integer form refuses a point even when hex digits are allowed.
  EXPECT_FALSE(_ecUtl_IsIntStr("1.5", true));
  EXPECT_TRUE(_ecUtl_IsRealStr("1.5", false));
}

TEST(NumberText, HexStrToIntWraps) {
  EXPECT_EQ(_ecUtl_HexStrToInt("0x1A"), 26u);
  EXPECT_EQ(_ecUtl_HexStrToInt("ff"), 255u);
  EXPECT_EQ(_ecUtl_HexStrToInt("0XfFfFfFfF"), 0xFFFFFFFFu);
  EXPECT_EQ(_ecUtl_HexStrToInt("123456789"), 0x23456789u);  // only 32 bits remain
  // Only the last eight hex digits fit in 32 bits, here 00000002; the leading 1 is shifted out.
  EXPECT_EQ(_ecUtl_HexStrToInt(("1" + std::string(300, '0') + "2").c_str()), 2u);
  EXPECT_EQ(_ecUtl_HexStrToInt(""), 0u);
  EXPECT_EQ(_ecUtl_HexStrToInt(nullptr), 0u);
}

TEST(NumberText, StrToIntFollowsTheNumberForm) {
  // "abc" consists of hex digits and so passes with ok 1, but without 0x it is read as decimal and
  // gives 0. Fractions are cut toward zero, so -3.9 becomes -3, and 0xFFFFFFFF fills all 32 bits
  // and reads as -1.
  struct Case {
    const char* text;
    int value;
    int ok;
  } cases[] = {
      {"0x1A", 26, 1},  {" 12 ", 12, 1}, {"-7", -7, 1},      {"3.9", 3, 1},
      {"-3.9", -3, 1},  {"abc", 0, 1},   {"x1", 0, 0},       {"12ab", 12, 1},
      {"", 0, 0},       {"1 2", 0, 0},   {"0xFFFFFFFF", -1, 1}, {"+5", 5, 1},
      {"99999999999", std::numeric_limits<int>::max(), 1},
      {"-99999999999", std::numeric_limits<int>::min(), 1},
      {"1e99.5", std::numeric_limits<int>::max(), 1},  // a fraction beyond int saturates
  };
  for (const auto& c : cases) {
    // Starts at a value the function does not report, so a flag left unset is noticed.
    int ok = -1;
    EXPECT_EQ(_ecUtl_StrToInt(c.text, &ok), c.value) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
  }
  EXPECT_EQ(_ecUtl_StrToInt("42"), 42);  // the flag is optional
  int ok = -1;
  EXPECT_EQ(_ecUtl_StrToInt(nullptr, &ok), 0);
  EXPECT_EQ(ok, 0);
}

TEST(NumberText, StrToDoubleFollowsTheSameRules) {
  // As with integers, "ff" has ok 1 but value 0, while "x" is refused with ok 0.
  struct Case {
    const char* text;
    double value;
    int ok;
  } cases[] = {
      {"3.25", 3.25, 1}, {"-0.5", -0.5, 1}, {"0x10", 16.0, 1}, {"12ab", 12.0, 1},
      {"ff", 0.0, 1},    {"x", 0.0, 0},     {" 7 ", 7.0, 1},   {".5", 0.5, 1},
  };
  for (const auto& c : cases) {
    int ok = -1;
    EXPECT_DOUBLE_EQ(_ecUtl_StrToDouble(c.text, &ok), c.value) << "'" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
  }
}

}  // namespace

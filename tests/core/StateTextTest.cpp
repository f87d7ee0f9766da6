/*
 * Covers three small sets of functions: state names, local time and date texts, and file version
 * lookup. State names are compared exactly, also in buffers too small for them. Times and dates
 * are checked by shape alone, since the clock differs on each run.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "FileVersion.h"
#include "StateText.h"
#include "TimeText.h"

namespace {

using namespace vexo;

TEST(StateText, NamesApplicationLayerStates) {
  // Numbers without a name, such as 5 and -1, still succeed and give a fallback text.
  const std::pair<int, const char*> cases[] = {{0, "Disconnected"}, {1, "Initial"}, {2, "PreOP"},
                                               {3, "Bootstrap"},    {4, "SafeOP"},  {8, "OP"},
                                               {5, "Unknown State"}, {-1, "Unknown State"}};
  char buffer[32];
  for (const auto& [state, name] : cases) {
    ASSERT_TRUE(_ecUtl_GetAlStateText(state, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, name) << state;
  }
  // Three characters and the terminator fit, so "PreOP" is cut to "Pre" and the call still
  // succeeds, unlike the path splitters, which refuse.
  char small[4];
  ASSERT_TRUE(_ecUtl_GetAlStateText(2, small, sizeof small));
  EXPECT_STREQ(small, "Pre");
  EXPECT_FALSE(_ecUtl_GetAlStateText(2, nullptr, 8));
  EXPECT_FALSE(_ecUtl_GetAlStateText(2, buffer, 0));
}

TEST(StateText, NamesMotionStates) {
  // The alarm code appears only for state -1010, in hex; -30 shows the state number itself in
  // decimal.
  struct Case {
    int state;
    int alarm;
    const char* name;
  } cases[] = {
      {-1010, 0x2A1F, "Servo Alarm:2A1F"}, {-30, 0, "Ctlr Error:-30"}, {0, 0, "Stop"},
      {1, 0, "in Accel"},   {2, 0, "in Work Speed"},    {3, 0, "in Decel"},
      {4, 0, "in Initial Speed"}, {5, 0, "Waitting INP"}, {10, 0, "Home Idling"},
      {14, 0, "Waitting"},  {6, 0, "Undefined"},
  };
  char buffer[32];
  for (const auto& c : cases) {
    ASSERT_TRUE(_ecUtl_GetMotStateText(c.state, c.alarm, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, c.name) << c.state;
  }
  char small[6];
  ASSERT_TRUE(_ecUtl_GetMotStateText(-1010, 0xFFFF, small, sizeof small));
  EXPECT_STREQ(small, "Servo");
}

TEST(TimeText, FormatsLocalTimeAndDate) {
  // regex_match must cover the whole text, so stray characters before or after it fail. The flag
  // adds the three-digit fraction.
  EXPECT_TRUE(std::regex_match(_ecUtl_GetTimeText(true), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
  EXPECT_TRUE(std::regex_match(_ecUtl_GetTimeText(false), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_TRUE(std::regex_match(_ecUtl_GetDateText(true, true), std::regex(R"(\d{4}/\d\d/\d\d)")));
  EXPECT_TRUE(std::regex_match(_ecUtl_GetDateText(true, false), std::regex(R"(\d{8})")));
  // Without the century the pattern allows a year of one or two digits.
  EXPECT_TRUE(std::regex_match(_ecUtl_GetDateText(false, true), std::regex(R"(\d{1,2}/\d\d/\d\d)")));
}

TEST(FileVersion, ModulesCarryNoVersionResource) {
  // A failed lookup must leave the output as it was, which the 7 makes visible.
  std::uint16_t major = 7;
  // On Linux this path is the running test program, so the lookup fails on a file that does exist.
  // The other outputs may be null.
  EXPECT_FALSE(_ecUtl_GetFileVersion("/proc/self/exe", &major, nullptr, nullptr, nullptr));
  EXPECT_EQ(major, 7);
  EXPECT_FALSE(_ecUtl_GetFileVersion(nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

// The temporary debug log: its own settings file and its hourly file.

#include <regex>
#include <string>

#include "Clock.h"
#include "TempDbgLog.h"
#include "TraceFixture.h"

namespace trace_tests {
namespace {

using TempDbgLog = TraceTest;

TEST_F(TempDbgLog, StaysOffWithoutItsSettingsAndWritesHourlyFilesWhenOn) {
  vexo::CTempDbgLog off;
  EXPECT_FALSE(off.IsEnabled());
  EXPECT_EQ(off.FilePath(), "c:\\VecatTempDbg.log");
  EXPECT_FALSE(off.Write("nothing\n"));

  testing_support::WriteFile(Root() / "drives" / "c" / "VEcatTempDbgCfg.ini",
                             "[GENERAL]\nFilePath=c:\\dbg\\lin.log\nIsLogEnable=yes\n"
                             "[LIN_MOTOR_DBG]\nLinMotAxis=5\n");
  // Built only after the settings file is written; the first object had to be constructed while no
  // such file existed.
  vexo::CTempDbgLog on;
  EXPECT_TRUE(on.IsEnabled());
  EXPECT_EQ(on.LinMotAxis(), 5);
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  ASSERT_TRUE(on.Write("stop %d\n", 3));
  // The configured lin.log gains the local date and hour: 9:05 on 14 March 2025 gives
  // lin_250314_09.log.
  char name[32];
  std::snprintf(name, sizeof name, "lin_%02d%02d%02d_%02d.log", now.wYear % 100, now.wMonth, now.wDay,
                now.wHour);
  // Nothing here creates the dbg folder, so finding the text also shows that Write made it.
  const std::string contents = testing_support::ReadFile(Root() / "drives" / "c" / "dbg" / name);
  // regex_match must cover the whole file, so a second line would fail.
  EXPECT_TRUE(std::regex_match(contents, std::regex(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] stop 3\n)"))) << contents;

  on.AddSenStop({5, 1, 2});
  on.AddSenStop({5, 3, 4});
  // Both records carry 5; value1 of 3 shows the later one wins.
  vexo::TSenStopLog found{};
  ASSERT_TRUE(on.FindSenStop(5, found));
  EXPECT_EQ(found.value1, 3);
  EXPECT_FALSE(on.FindSenStop(6, found));
}

}  // namespace
}  // namespace trace_tests

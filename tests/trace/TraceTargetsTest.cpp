// The file and log-viewer targets of the call trace, and the settings reload
// that switches between targets.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DlogFileNames.h"
#include "DlogPipe.h"
#include "DlogSettings.h"
#include "LibCfgKeys.h"
#include "NamedPipeServer.h"
#include "TraceFixture.h"

namespace trace_tests {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

win::SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second) {
  win::SYSTEMTIME time{};
  time.wYear = static_cast<std::uint16_t>(year);
  time.wMonth = static_cast<std::uint16_t>(month);
  time.wDay = static_cast<std::uint16_t>(day);
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  return time;
}

TEST(TraceFileNames, HourlyAndDumpNamesComeFromTheLogFilePath) {
  const auto defaultParts = vexo::_ecDlog_SplitLogFilePath("c:\\VexoECAT.log");
  ASSERT_TRUE(defaultParts);
  EXPECT_EQ(vexo::_ecDlog_HourlyFileName(*defaultParts, At(2025, 3, 14, 9, 5, 7)),
            "c:\\VexoECAT_250314_09.log");
  EXPECT_EQ(vexo::_ecDlog_DumpFileName(*defaultParts, At(2025, 3, 14, 9, 5, 7)),
            "c:\\VexoECAT_250314_090507.log");
  const auto parts = vexo::_ecDlog_SplitLogFilePath("d:\\logs\\trace.txt");
  ASSERT_TRUE(parts);
  EXPECT_EQ(vexo::_ecDlog_HourlyFileName(*parts, At(2025, 12, 31, 23, 59, 59)),
            "d:\\logs\\trace_251231_23.txt");
  EXPECT_EQ(vexo::_ecDlog_HourlyFileName(*parts, At(2026, 1, 1, 0, 0, 0)),
            "d:\\logs\\trace_260101_00.txt");
  // No folder part, or no base name: no file.
  for (const char* unusable : {"trace.txt", "d:\\logs\\.txt", "d:\\logs\\noext", "", "d:\\logs\\"}) {
    EXPECT_FALSE(vexo::_ecDlog_SplitLogFilePath(unusable)) << unusable;
  }
}

class TraceTargets : public TraceTest {
 protected:
  void Load(const std::string& logging) {
    WriteLibCfg("[DEBUG LOGGING]\n" + logging);
    vexo::_ecDlog_LoadSettings(false);
  }
};

TEST_F(TraceTargets, TheFileTargetAppendsToTheHourFileAndMakesItsFolders) {
  Load("LogType=0\nLogLevel=2\nLogFilePath=d:\\logs\\deep\\trace.txt");
  win::SYSTEMTIME before{};
  win::GetLocalTime(&before);
  TracedCall(2, "x_First", false);
  TracedCall(2, "x_Second", true);
  win::SYSTEMTIME after{};
  win::GetLocalTime(&after);

  const auto folder = Root() / "drives" / "d" / "logs" / "deep";
  std::string contents;
  for (const auto& time : {before, after}) {
    char name[32];
    std::snprintf(name, sizeof name, "trace_%02d%02d%02d_%02d.txt", time.wYear % 100, time.wMonth,
                  time.wDay, time.wHour);
    if (contents.empty()) contents = testing_support::ReadFile(folder / name);
  }
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 7);  // one exit line ends in two
  EXPECT_LT(contents.find("<ENTER> x_First"), contents.find("<EXIT > x_Second(): Ret=0, Err=-60\n"));
  EXPECT_EQ(contents.find('\r'), std::string::npos);

  // A path without a folder part writes nothing anywhere.
  Load("LogType=0\nLogLevel=2\nLogFilePath=trace.txt");
  TracedCall(2, "x_Nowhere", false);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "trace.txt"));
}

TEST_F(TraceTargets, AViewerGetsEveryTextOnceConnectedAndAcknowledges) {
  Load("LogType=2\nLogLevel=2");  // starts looking for the viewer
  win::NamedPipeServer viewer(vexo::kLogViewerPipeName);
  ASSERT_TRUE(viewer.IsListening());
  // Texts before the connection are dropped; the connect thread retries
  // every 10 ms.
  const auto deadline = SteadyClock::now() + 5s;
  while (viewer.Messages().empty() && SteadyClock::now() < deadline) TracedCall(2, "x_Wait", false);
  ASSERT_FALSE(viewer.Messages().empty());
  const std::size_t before = viewer.Messages().size();
  TracedCall(2, "x_Seen", false);
  ASSERT_TRUE(viewer.WaitForMessages(before + 3, 5s));
  const std::vector<std::string> got = viewer.Messages();
  EXPECT_NE(got[before].find("<ENTER> x_Seen (7, 0x0): \n"), std::string::npos) << got[before];
  EXPECT_NE(got[before + 1].find("[in] value = 7\n"), std::string::npos);
  EXPECT_NE(got[before + 2].find("<EXIT > x_Seen(): Ret=1, Err=0\n\n"), std::string::npos);
  EXPECT_EQ(viewer.Connections(), 1u);
}

TEST_F(TraceTargets, AViewerThatNeverAcknowledgesDoesNotHoldTheApplication) {
  win::NamedPipeServer viewer(vexo::kLogViewerPipeName, /*acknowledge=*/false);
  Load("LogType=2\nLogLevel=2");
  auto deadline = SteadyClock::now() + 5s;
  while (viewer.Messages().empty() && SteadyClock::now() < deadline) TracedCall(2, "x_Wait", false);
  ASSERT_FALSE(viewer.Messages().empty());
  // The first unanswered text costs one acknowledgement time-out; after it
  // the viewer is left alone for a while instead of costing every text.
  const auto started = SteadyClock::now();
  for (int i = 0; i < 50; ++i) TracedCall(2, "x_Busy", false);
  EXPECT_LT(SteadyClock::now() - started, vexo::kPipeAckTimeout * 3);
  EXPECT_EQ(viewer.Connections(), 1u);
}

TEST_F(TraceTargets, SettingsReloadExactlyWhenTheFileChanged) {
  win::DWORD lastReload = 0;
  // No file: nothing is loaded and nothing traced.
  EXPECT_FALSE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));
  EXPECT_FALSE(vexo::_ecDlog_NewCallLog(2, "x_Call"));

  // A file made by one setter: the missing keys read as their defaults.
  std::filesystem::create_directories(CfgFolder());
  ASSERT_TRUE(vexo::_ecGn_WriteLogLevel(2));
  EXPECT_TRUE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));
  const vexo::TDlogState& state = vexo::_ecDlog_State();
  EXPECT_EQ(state.LogLevel, 2);
  EXPECT_EQ(state.LogType, vexo::kDlogToDebugger);
  EXPECT_EQ(state.ErrLogType, 1);
  EXPECT_EQ(vexo::_ecDlog_Texts()->MemorySizeKb, 2000);
  EXPECT_EQ(vexo::_ecDlog_Texts()->LogFilePath, "c:\\VexoECAT.log");

  // Unchanged: no reload, however long ago the last one was.
  lastReload = win::timeGetTime() - 1000;
  EXPECT_FALSE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));

  // Changed: reloaded once more than 100 ms have passed since the last load.
  ASSERT_TRUE(vexo::_ecGn_WriteLogLevel(3));
  lastReload = win::timeGetTime();
  EXPECT_FALSE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));
  EXPECT_EQ(state.LogLevel, 2);
  lastReload = win::timeGetTime() - vexo::kSettingsReloadMs - 1;
  EXPECT_TRUE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));
  EXPECT_EQ(state.LogLevel, 3);
}

TEST_F(TraceTargets, ALoadThatFindsNoFileWritesTheWholeDefaultFile) {
  std::filesystem::create_directories(CfgFolder());
  vexo::_ecDlog_LoadSettings(false);
  EXPECT_NE(ReadLibCfg().find("IN_PORT=35040"), std::string::npos);
  EXPECT_EQ(vexo::_ecDlog_State().LogLevel, 2);
  EXPECT_EQ(vexo::_ecDlog_State().LogType, vexo::kDlogToMemLog);
  EXPECT_EQ(vexo::_ecDlog_Texts()->MemorySizeKb, 40000);
}

}  // namespace
}  // namespace trace_tests

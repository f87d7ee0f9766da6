// The ecDlog_ exports: argument checks, the settings file as their only
// store, their own trace lines, and the memory-log dumps.

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "DebugOutput.h"
#include "DlogSettings.h"
#include "MemLog.h"
#include "TraceFixture.h"
#include "VexoEcatSdk.h"

namespace trace_tests {
namespace {

using namespace std::chrono_literals;
using DlogExports = TraceTest;

TEST_F(DlogExports, OutOfRangeArgumentsReport60AndLeaveTheFileAlone) {
  const std::string original = "[DEBUG LOGGING]\nLogFilePath=c:\\keep.log\nLogType=1\nLogLevel=1\n";
  WriteLibCfg(original);
  char buffer[16];
  struct Case {
    const char* call;
    std::function<int(int*)> run;
  };
  const Case cases[] = {
      {"SetLogType(4)", [](int* e) { return ecDlog_SetLogType(4, e); }},
      {"SetLogType(-1)", [](int* e) { return ecDlog_SetLogType(-1, e); }},
      {"SetLogLevel(5)", [](int* e) { return ecDlog_SetLogLevel(5, e); }},
      {"SetLogLevel(-1)", [](int* e) { return ecDlog_SetLogLevel(-1, e); }},
      {"SetFilePath(null)", [](int* e) { return ecDlog_SetFilePath(nullptr, e); }},
      {"SetFilePath(\"\")", [](int* e) { return ecDlog_SetFilePath("", e); }},
      {"GetFilePath(buffer, 0)", [&buffer](int* e) { return ecDlog_GetFilePath(buffer, 0, e); }},
      {"GetFilePath(null, 16)", [](int* e) { return ecDlog_GetFilePath(nullptr, 16, e); }},
  };
  for (const Case& c : cases) {
    int err = 0;
    EXPECT_EQ(c.run(&err), 0) << c.call;
    EXPECT_EQ(err, ecErr_OutOfRange) << c.call;
    EXPECT_EQ(c.run(nullptr), 0) << c.call;  // a null error pointer is allowed
    EXPECT_EQ(ReadLibCfg(), original) << c.call;
  }
}

TEST_F(DlogExports, SettersWriteTheFileAndGettersReadIt) {
  int err = -1;
  EXPECT_EQ(ecDlog_SetLogLevel(4, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ecDlog_SetLogType(0, &err), 1);
  EXPECT_EQ(ecDlog_SetLogMemSize(300, &err), 1);
  EXPECT_EQ(ecDlog_SetFilePath("d:\\logs\\run.log", &err), 1);
  EXPECT_EQ(ecDlog_GetLogLevel(&err), 4);
  EXPECT_EQ(ecDlog_GetLogType(&err), 0);
  EXPECT_EQ(ecDlog_GetLogMemSize(&err), 300);
  char path[64];
  EXPECT_EQ(ecDlog_GetFilePath(path, sizeof path, &err), 1);
  EXPECT_STREQ(path, "d:\\logs\\run.log");
  EXPECT_EQ(ecDlog_GetFilePath(path, 5, &err), 1);
  EXPECT_STREQ(path, "d:\\l");
  EXPECT_EQ(err, 0);
  const std::string file = ReadLibCfg();
  EXPECT_NE(file.find("MemorySize(KB)=300\n"), std::string::npos) << file;
  // The running trace is untouched until the settings are reloaded.
  EXPECT_EQ(vexo::_ecDlog_State().LogLevel, 0);
}

// Before the first load made the settings folder, each setter makes it as
// the load does (in the application-data folder, which it does not make)
// and writes its key; one that cannot write says so.
TEST_F(DlogExports, SettersMakeTheSettingsFolderOrReportThatTheyCouldNotWrite) {
  struct Setter {
    const char* call;
    std::function<int(int*)> run;
    const char* line;
  };
  const Setter setters[] = {
      {"SetFilePath", [](int* e) { return ecDlog_SetFilePath("c:\\a.log", e); }, "LogFilePath=c:\\a.log\n"},
      {"SetLogType", [](int* e) { return ecDlog_SetLogType(0, e); }, "LogType=0\n"},
      {"SetLogLevel", [](int* e) { return ecDlog_SetLogLevel(1, e); }, "LogLevel=1\n"},
      {"SetLogMemSize", [](int* e) { return ecDlog_SetLogMemSize(300, e); }, "MemorySize(KB)=300\n"},
  };
  const std::filesystem::path appData = CfgFolder().parent_path();
  const std::filesystem::path missingAppData = Root() / "no-config";
  for (const Setter& setter : setters) {
    SCOPED_TRACE(setter.call);
    std::filesystem::remove_all(CfgFolder());
    int err = -1;
    EXPECT_EQ(setter.run(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_NE(ReadLibCfg().find(setter.line), std::string::npos) << ReadLibCfg();

    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", missingAppData.c_str(), 1), 0);
    vexo::_ecGn_ForgetLibCfgPath();
    err = 0;
    EXPECT_EQ(setter.run(&err), 0);
    EXPECT_EQ(err, ecErr_FileOpen);
    EXPECT_FALSE(std::filesystem::exists(missingAppData));
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", appData.c_str(), 1), 0);
    vexo::_ecGn_ForgetLibCfgPath();
  }
}

// No settings file: a first setter makes a file of one key, the next reload
// traces command calls to the debugger with every other key at its default.
TEST_F(DlogExports, AFirstSetterStartsTracingOnTheNextReload) {
  win::DebugOutputListener listener;
  std::filesystem::create_directories(CfgFolder());
  EXPECT_EQ(ecDlog_SetLogLevel(2, nullptr), 1);
  EXPECT_EQ(ReadLibCfg(), "[DEBUG LOGGING]\nLogLevel=2\n");
  win::DWORD lastReload = 0;
  ASSERT_TRUE(vexo::_ecDlog_ReloadSettingsIfChanged(false, lastReload));

  int err = 0;
  ecDlog_SetFilePath("c:\\a.log", &err);   // class 2: traced
  ecDlog_SetLogType(9, &err);              // class 2, failing: traced
  ecDlog_GetLogType(&err);                 // class 3: not traced
  vexo::_ecDlog_LogMsg("mark");
  const std::vector<std::string> texts = listener.ReceiveCount(6, 5s);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_NE(texts[0].find("<ENTER> ecDlog_SetFilePath (0x"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("  [in] szLogFilePath = c:\\a.log\n"), std::string::npos) << texts[1];
  EXPECT_NE(texts[2].find("<EXIT > ecDlog_SetFilePath(): Ret=1, Err=0\n\n"), std::string::npos);
  EXPECT_NE(texts[3].find("<ENTER> ecDlog_SetLogType (9, 0x"), std::string::npos) << texts[3];
  EXPECT_NE(texts[4].find("<EXIT > ecDlog_SetLogType(): Ret=0, Err=-60\n\n"), std::string::npos);
  EXPECT_EQ(texts[5], "mark");
  EXPECT_EQ(vexo::_ecDlog_State().ErrLogType, 1);
}

TEST_F(DlogExports, DumpsAndStatusFollowTheRunningMemoryLog) {
  // Not tracing to the memory log: nothing to dump, no status.
  int err = -1;
  EXPECT_EQ(ecDlog_DumpMemoryLog(&err), 0);
  EXPECT_EQ(err, 0);
  std::uint64_t size = 9, total = 9;
  EXPECT_EQ(ecDlog_GetMemoryLogSts(&size, &total, &err), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(total, 0u);

  const std::string logPath = (Root() / "logs" / "vexo.log").string();
  WriteLibCfg("[DEBUG LOGGING]\nLogType=3\nLogLevel=2\nLogFilePath=" + logPath +
              "\n[MEMORY LOG OPTIONS]\nMemorySize(KB)=50\n");
  vexo::_ecDlog_LoadSettings(true);
  ecDlog_SetLogLevel(2, nullptr);  // traced into the memory log
  EXPECT_EQ(ecDlog_GetMemoryLogSts(&size, &total, &err), 1);
  EXPECT_EQ(size, 50'000u);
  EXPECT_GT(total, 0u);

  EXPECT_EQ(ecDlog_DumpMemoryLog(&err), 1);
  EXPECT_EQ(err, 0);
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(Root() / "logs")) dumps.push_back(entry.path());
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0].filename().string(), std::regex(R"(vexo_\d{6}_\d{6}\.log)")))
      << dumps[0];
  EXPECT_NE(testing_support::ReadFile(dumps[0]).find("<ENTER> ecDlog_SetLogLevel (2, 0x0): \n"),
            std::string::npos);
  // The dump emptied the log; class 5 calls are not traced at level 2.
  ecDlog_GetMemoryLogSts(&size, &total, &err);
  EXPECT_EQ(total, 0u);
  ecDlog_SetLogType(3, nullptr);

  const std::string named = (Root() / "named" / "d.log").string();
  EXPECT_EQ(ecDlog_DumpMemoryLog2(named.c_str(), &err), 1);
  EXPECT_EQ(ecDlog_GetLastDumpFilePath(&err), named);
  EXPECT_NE(testing_support::ReadFile(named).find("<ENTER> ecDlog_SetLogType (3, 0x0): \n"), std::string::npos);
  EXPECT_EQ(ecDlog_DumpMemoryLog2(nullptr, &err), 0);
  EXPECT_EQ(err, 0);

  // A dump whose folder cannot be made fails but is still the last one asked.
  testing_support::WriteFile(Root() / "blocked", "");
  const std::string blocked = (Root() / "blocked" / "d.log").string();
  EXPECT_EQ(ecDlog_DumpMemoryLog2(blocked.c_str(), &err), 0);
  EXPECT_EQ(ecDlog_GetLastDumpFilePath(nullptr), blocked);
}

}  // namespace
}  // namespace trace_tests

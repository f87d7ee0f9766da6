// The library settings file: key reading with defaults, the file written
// whole or key by key, tuning keys, change detection, migration of older
// copies.

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "LibCfgDefaults.h"
#include "LibCfgKeys.h"
#include "LibCfgMigrate.h"
#include "LibCfgStamp.h"
#include "LibCfgTunes.h"
#include "TraceFixture.h"

namespace trace_tests {
namespace {

using LibCfg = TraceTest;

// Sets access and modification time alike, in whole seconds, so one second is the smallest step a
// test can make. The assertion ends only this helper; a caller goes on after a failure.
void SetModificationTime(const std::filesystem::path& path, std::time_t seconds) {
  const utimbuf times{seconds, seconds};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// Each case writes a complete file and reads all four keys from it, so a missing key is tried with
// the file and its section present. The case where no file exists has its own test below.
TEST_F(LibCfg, NumericKeysCutCommentsAndFallBackToTheirDefaults) {
  struct Case {
    // "Mem=" is shorthand for the key of the second section and must come last in the body, since
    // everything from it onwards is cut off.
    const char* body;  // lines below the section headers
    int logType, logLevel, errLogType, memorySize;
  };
  // A value that is no number need not read like a missing key: "ErrLogType=abc" gives 0, while
  // leaving the key out gives 1. For the memory size "xyz" gives 2000 but "abc" gives 0.
  // Hexadecimal counts with its prefix, so 0x100 is 256, whereas a bare "ff" reads as 0.
  const Case cases[] = {
      // Missing keys read as their defaults.
      {"", 1, 0, 1, 2000},
      {"LogType=3 ;0-File, 3-Memory\nLogLevel=2\nErrLogType=2\nMem=40000", 3, 2, 2, 40000},
      {"LogType=2;comment\nLogLevel=0x4\nErrLogType=abc\nMem=xyz", 2, 4, 0, 2000},
      {"LogType=x\nLogLevel= 3 \nErrLogType=\nMem=0x100", 0, 3, 0, 256},
      {"LogType=ff\nMem=abc", 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    const auto mem = body.find("Mem=");
    std::string memLine;
    // Without the shorthand memLine stays empty, and the second section is written as a header
    // with no key.
    if (mem != std::string::npos) {
      // Skips the four characters of "Mem=", so "Mem=40000" becomes "MemorySize(KB)=40000".
      memLine = "MemorySize(KB)=" + body.substr(mem + 4) + "\n";
      body.erase(mem);
    }
    WriteLibCfg("[DEBUG LOGGING]\n" + body + "\n[MEMORY LOG OPTIONS]\n" + memLine);
    EXPECT_EQ(vexo::_ecGn_ReadLogType(), c.logType) << c.body;
    EXPECT_EQ(vexo::_ecGn_ReadLogLevel(), c.logLevel) << c.body;
    EXPECT_EQ(vexo::_ecGn_ReadErrLogType(), c.errLogType) << c.body;
    EXPECT_EQ(vexo::_ecGn_ReadMemLogSize(), c.memorySize) << c.body;
  }
}

// With no file, a reader returns a value and leaves a file holding just that key. For ErrLogType
// this value is 0, unlike the 1 read when the file exists but lacks the key.
TEST_F(LibCfg, AReaderFindingNoFileWritesOnlyItsOwnKey) {
  const struct {
    // All readers share one signature here, so the path reader is wrapped to return its length:
    // "c:\VexoECAT.log" has 15 characters.
    std::function<int()> read;
    int value;
    std::string line;
  } cases[] = {
      {vexo::_ecGn_ReadLogType, 1, "LogType=1 ;0-File, 1-TraceViewer, 2-DUVESSA LogViewer, 3-Memory Dump"},
      {vexo::_ecGn_ReadLogLevel, 0,
       "LogLevel=0 ;0-Disable, 1-Error Only, 2-Command Functions, 3-Get Functions, 4-All Functions"},
      {vexo::_ecGn_ReadErrLogType, 0,
       "ErrLogType=0 ;0-Don't log error, 1-Log only command error, 2-Log get function error also"},
      {vexo::_ecGn_ReadMemLogSize, 2000, "MemorySize(KB)=2000"},
      {[] { return static_cast<int>(vexo::_ecGn_ReadLogFilePath().size()); }, 15,
       "LogFilePath=c:\\VexoECAT.log"},
  };
  std::filesystem::create_directories(CfgFolder());
  for (const auto& c : cases) {
    // Removed before each read, as the previous reader has just created it.
    std::filesystem::remove(LibCfgFile());
    EXPECT_EQ(c.read(), c.value) << c.line;
    const std::string file = ReadLibCfg();
    EXPECT_NE(file.find(c.line + "\n"), std::string::npos) << file;
    // The explanatory text after a value contains no equals sign, so a count of one means one key.
    EXPECT_EQ(std::count(file.begin(), file.end(), '='), 1) << file;
  }
}

// The values written here differ from those read for missing keys: type 3 against 1, level 2
// against 0, memory size 40000 against 2000. Reading them back therefore shows that they came from
// the file.
TEST_F(LibCfg, TheDefaultFileIsWrittenWholeOnlyWhenMissing) {
  std::filesystem::create_directories(CfgFolder());
  vexo::_ecGn_WriteDefaultLibCfg();
  const std::string file = ReadLibCfg();
  const std::vector<std::string> inOrder = {
      "[DEBUG LOGGING]", "LogFilePath=c:\\VexoECAT.log",
      "LogType=3 ;0-File, 1-TraceViewer, 2-DUVESSA LogViewer, 3-Memory\n",
      "LogLevel=2 ;0-Disable", "ErrLogType=0 ;0-Don't log error", "Include=\n", "Exclude=\n",
      "[MEMORY LOG OPTIONS]", "MemorySize(KB)=40000", "[LIB_TUNES]", "DC_Setup_Delay=4000",
      "EmbeddedMode=0", "SimulationMode=0", "[CONTROL_MSG_COMM]", "LOCAL_IP=", "DAEMON_IP=",
      "DAEMON_PORT_L=55000", "DAEMON_PORT_M=5000", "RX_TIMEOUT_L=3000", "RX_TIMEOUT_M=2000",
      "COMM_RETRY_NUM=0", "[IO_MSG_COMM]", "MASTER_IP=", " ; IP Address of a Start Device",
      "IN_PORT=35040", "OUT_PORT=35041"};
  std::size_t from = 0;
  for (const std::string& piece : inOrder) {
    const auto at = file.find(piece, from);
    ASSERT_NE(at, std::string::npos) << piece << "\n" << file;
    // The next search starts behind this piece, so the loop checks the order as well as the
    // presence.
    from = at + piece.size();
  }
  // The whole default file reads as it was written.
  EXPECT_EQ(vexo::_ecGn_ReadLogType(), 3);
  EXPECT_EQ(vexo::_ecGn_ReadLogLevel(), 2);
  EXPECT_EQ(vexo::_ecGn_ReadMemLogSize(), 40000);

  // An existing file stays as it is, even with a single key: nothing is filled in.
  WriteLibCfg("[DEBUG LOGGING]\nLogLevel=1\n");
  vexo::_ecGn_WriteDefaultLibCfg();
  EXPECT_EQ(ReadLibCfg(), "[DEBUG LOGGING]\nLogLevel=1\n");
}

// The blank item between the last two commas is dropped, and an empty value gives an empty list.
TEST_F(LibCfg, NameListsAreTrimmedItems) {
  WriteLibCfg("[DEBUG LOGGING]\nInclude= ecGn_LoadDevice ,\tecNet_GetAlState , ,\nExclude=\n");
  EXPECT_EQ(vexo::_ecGn_ReadIncludeNames(),
            (std::vector<std::string>{"ecGn_LoadDevice", "ecNet_GetAlState"}));
  EXPECT_TRUE(vexo::_ecGn_ReadExcludeNames().empty());
  char list[64];
  // The list form packs the names one after another, each with its terminating null: 15 + 1 for
  // the first and 16 + 1 for the second make 33. The second name therefore starts at offset 16.
  EXPECT_EQ(vexo::_ecGn_ReadIncludeList(list, sizeof list), 33u);
  EXPECT_STREQ(list + 16, "ecNet_GetAlState");
}

// A delay of -1 is kept as it stands, while an embedded mode of 5 reads as 1. A missing file and
// an empty section both give the defaults.
TEST_F(LibCfg, TuningKeys) {
  struct Case {
    const char* file;
    int dcSetupDelay, embeddedMode;
  };
  for (const Case& c : {Case{nullptr, 4000, 0}, Case{"[LIB_TUNES]\n", 4000, 0},
                        Case{"[LIB_TUNES]\nDC_Setup_Delay=-1\nEmbeddedMode=5\n", -1, 1},
                        Case{"[LIB_TUNES]\nDC_Setup_Delay=250\nEmbeddedMode=0\n", 250, 0}}) {
    std::filesystem::remove(LibCfgFile());
    if (c.file != nullptr) WriteLibCfg(c.file);
    // The getters take no argument and return what was loaded before, so each round starts from
    // reset values rather than those of the round before.
    vexo::_ecGn_ResetLibTunes();
    vexo::_ecGn_ReadLibTunes();
    EXPECT_EQ(vexo::_ecGn_GetDcSetupDelay(), c.dcSetupDelay) << (c.file ? c.file : "no file");
    EXPECT_EQ(vexo::_ecGn_GetEmbeddedMode(), c.embeddedMode) << (c.file ? c.file : "no file");
  }
  // Reading the tunes never creates the file.
  std::filesystem::remove(LibCfgFile());
  vexo::_ecGn_ReadLibTunes();
  EXPECT_FALSE(std::filesystem::exists(LibCfgFile()));
}

// The check also records what it saw: the first call after a change returns true, the next one
// false. With no file the record stays empty.
TEST_F(LibCfg, EveryRewriteCountsAsAChangeAndNoFileAsNone) {
  std::optional<vexo::TLibCfgTime> seen;
  EXPECT_FALSE(vexo::_ecGn_IsLibCfgChanged(seen));
  EXPECT_FALSE(seen);
  WriteLibCfg("[DEBUG LOGGING]\nLogLevel=1\n");
  EXPECT_TRUE(vexo::_ecGn_IsLibCfgChanged(seen));
  EXPECT_FALSE(vexo::_ecGn_IsLibCfgChanged(seen));
  // A key write right after, within the same second, is still a change.
  EXPECT_TRUE(vexo::_ecGn_WriteLogLevel(2));
  EXPECT_TRUE(vexo::_ecGn_IsLibCfgChanged(seen));
  // So is a step back in time.
  SetModificationTime(LibCfgFile(), 1000);
  // Time 1000 lies far before the recorded one, so a test for "newer" alone would miss this
  // change.
  EXPECT_TRUE(vexo::_ecGn_IsLibCfgChanged(seen));
  EXPECT_FALSE(vexo::_ecGn_IsLibCfgChanged(seen));
}

TEST_F(LibCfg, TheSettingsFolderIsMadeInAnExistingRoamingFolderOnly) {
  vexo::_ecGn_MakeCfgFolder();
  EXPECT_TRUE(std::filesystem::is_directory(CfgFolder()));
  // Takes away the parent too; the call must then create neither level.
  std::filesystem::remove_all(Root() / "config");
  vexo::_ecGn_MakeCfgFolder();
  EXPECT_FALSE(std::filesystem::exists(Root() / "config"));
}

// Only a strictly newer old copy replaces the one in the settings folder; equal times keep it.
// Both files get the same times in each round, so one flag covers both migrations.
TEST_F(LibCfg, OlderCopiesComeOverWhenMissingOrNewer) {
  const auto winFolder = Root() / "win";
  struct Case {
    const char* name;
    std::optional<std::time_t> settingsCopyTime;  // nullopt: no copy in the settings folder
    std::time_t oldCopyTime;
    bool replaced;
  };
  const std::time_t t = 1'700'000'000;
  const Case cases[] = {
      {"no copy yet", std::nullopt, t, true},
      {"old copy newer", t, t + 1, true},
      {"same time", t, t, false},
      {"old copy older", t + 1, t, false},
  };
  std::filesystem::create_directories(CfgFolder());
  for (const Case& c : cases) {
    std::filesystem::remove(LibCfgFile());
    std::filesystem::remove(CfgFolder() / "VexoEcatDCSetup.ini");
    testing_support::WriteFile(winFolder / "VexoEcatLibCfg.ini", "old");
    testing_support::WriteFile(winFolder / "VexoEcatDCSetup.ini", "old dc");
    // Times are set after the writes, because writing a file renews its modification time.
    SetModificationTime(winFolder / "VexoEcatLibCfg.ini", c.oldCopyTime);
    SetModificationTime(winFolder / "VexoEcatDCSetup.ini", c.oldCopyTime);
    if (c.settingsCopyTime) {
      WriteLibCfg("new");
      testing_support::WriteFile(CfgFolder() / "VexoEcatDCSetup.ini", "new dc");
      SetModificationTime(LibCfgFile(), *c.settingsCopyTime);
      SetModificationTime(CfgFolder() / "VexoEcatDCSetup.ini", *c.settingsCopyTime);
    }
    vexo::_ecGn_MigrateLibCfgIni();
    vexo::_ecGn_MigrateDcSetupIni();
    EXPECT_EQ(ReadLibCfg(), c.replaced ? "old" : "new") << c.name;
    EXPECT_EQ(testing_support::ReadFile(CfgFolder() / "VexoEcatDCSetup.ini"),
              c.replaced ? "old dc" : "new dc")
        << c.name;
  }
}

// The names lie on the edges of the accepted range: 0_0 and 9_1 are copied, while board 10 and
// port 2 are each just outside.
TEST_F(LibCfg, SavedConfigurationsOfBoards0To9AndPorts0And1ComeOver) {
  const auto sysFolder = Root() / "sys";
  std::filesystem::create_directories(CfgFolder());
  for (const char* name : {"VEcatNetCfg_0_0.vxc", "VEcatNetCfg_9_1.vxc", "VEcatNetCfg_10_0.vxc",
                           "VEcatNetCfg_1_2.vxc"}) {
    // Each file holds its own name, so the content checks would also reveal a copy made under the
    // wrong name.
    testing_support::WriteFile(sysFolder / name, name);
  }
  vexo::_ecGn_MigrateNetCfgFiles();
  EXPECT_EQ(testing_support::ReadFile(CfgFolder() / "VEcatNetCfg_0_0.vxc"), "VEcatNetCfg_0_0.vxc");
  EXPECT_EQ(testing_support::ReadFile(CfgFolder() / "VEcatNetCfg_9_1.vxc"), "VEcatNetCfg_9_1.vxc");
  EXPECT_FALSE(std::filesystem::exists(CfgFolder() / "VEcatNetCfg_10_0.vxc"));
  EXPECT_FALSE(std::filesystem::exists(CfgFolder() / "VEcatNetCfg_1_2.vxc"));
}

}  // namespace
}  // namespace trace_tests

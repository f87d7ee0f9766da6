// Help without a host: vexoecat-sim lists its commands and vexoecatd its
// options on standard output with status 0 where no host runs, and a wrong
// use says what is wrong (a misspelt command before any host is looked
// for, an unknown option by its name) and gives the usage on standard
// error. A host's socket that another user may not use is said to be that,
// not a missing host.

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HostFixture.h"
#include "HostPresence.h"
#include "HostRoot.h"
#include "ProgramForOtherUsers.h"
#include "ProgramRun.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

struct HelpCase {
  const char* name;
  std::vector<std::string> argv;  // "ROOT" stands for the test's root
  int status;
  const char* out;  // what standard output holds; nullptr: nothing
  const char* err;  // what standard error holds; nullptr: nothing
};

TEST(ProgramHelp, ComesWithoutAHostAndAWrongUseGivesTheUsageOnStandardError) {
  const HelpCase cases[] = {
      {"vexoecat-sim help", {VEXOECAT_SIM_PATH, "help"}, 0, "  di SLAVE CHANNEL on|off|toggle", nullptr},
      {"vexoecat-sim --help", {VEXOECAT_SIM_PATH, "--help"}, 0, "  axis AXIS ", nullptr},
      {"vexoecat-sim with options, help",
       {VEXOECAT_SIM_PATH, "--root", "ROOT", "--board", "1", "--net", "1", "help"}, 0, "  refuse SLAVE", nullptr},
      {"vexoecat-sim with nothing", {VEXOECAT_SIM_PATH}, 1, nullptr, "vexoecat-sim help    lists the commands"},
      {"vexoecat-sim with a command", {VEXOECAT_SIM_PATH, "--root", "ROOT", "axis", "0"}, 2, nullptr,
       "no host answers at"},
      {"vexoecat-sim with a misspelt command", {VEXOECAT_SIM_PATH, "--root", "ROOT", "dii", "2", "0", "on"}, 1, nullptr,
       "error: unknown command \"dii\" (vexoecat-sim help lists them)\n"},
      {"vexoecat-sim with a wrong argument", {VEXOECAT_SIM_PATH, "--root", "ROOT", "di", "2", "0", "maybe"}, 1, nullptr,
       "error: \"maybe\" is not on, off or toggle\n"},
      {"vexoecatd --help", {VEXOECATD_PATH, "--help"}, 0, "  --background ", nullptr},
      {"vexoecatd with a wrong option", {VEXOECATD_PATH, "--frobnicate"}, 2, nullptr,
       "vexoecatd: unknown option --frobnicate\nusage: vexoecatd"},
      {"vexoecatd with an option without its value", {VEXOECATD_PATH, "--root"}, 2, nullptr,
       "vexoecatd: --root needs a path\nusage: vexoecatd"},
      // What it writes, under which name, and where the file belongs.
      {"vexoecat-mkcfg --help", {VEXOECAT_MKCFG_PATH, "--help"}, 0, "Writes the saved configuration (\".vxc\")",
       nullptr},
      {"vexoecat-mkcfg --help, the name", {VEXOECAT_MKCFG_PATH, "--help"}, 0, "VEcatNetCfg_<board>_<port>.vxc", nullptr},
      {"vexoecat-mkcfg --help, the folder", {VEXOECAT_MKCFG_PATH, "--help"}, 0,
       "The library looks for it in the settings folder DUVESSA: $XDG_CONFIG_HOME/DUVESSA", nullptr},
      {"vexoecat-mkcfg with a wrong option", {VEXOECAT_MKCFG_PATH, "--bogus"}, 2, nullptr,
       "vexoecat-mkcfg: unknown option --bogus\nusage: vexoecat-mkcfg"},
      {"vexoecat-mkcfg with an option without its value", {VEXOECAT_MKCFG_PATH, "--out-dir", "ROOT", "--out"}, 2, nullptr,
       "vexoecat-mkcfg: --out needs a path\nusage: vexoecat-mkcfg"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedInstanceRoot root;  // where no host runs
    std::vector<std::string> argv = c.argv;
    for (std::string& arg : argv) {
      if (arg == "ROOT") arg = root.Path().string();
    }
    const ProgramRun run = RunProgram(argv, root.Path());
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.out.empty(), c.out == nullptr) << run.out;
    EXPECT_NE(run.out.find(c.out != nullptr ? c.out : ""), std::string::npos) << run.out;
    EXPECT_EQ(run.err.empty(), c.err == nullptr) << run.err;
    EXPECT_NE(run.err.find(c.err != nullptr ? c.err : ""), std::string::npos) << run.err;
  }
}

// A user with no group of the host's.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

bool BecomeTheOtherUser() {
  const gid_t groups[] = {kOtherGroup};
  return ::setgroups(1, groups) == 0 && ::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0;
}

TEST(ProgramHelp, VexoecatSimSaysTheHostsSocketIsNotOpenToAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as another user";
  static const testing_support::ProgramForOtherUsers sim(VEXOECAT_SIM_PATH);
  if (!sim.Problem().empty()) GTEST_SKIP() << sim.Problem();
  testing_support::ScopedInstanceRoot root;
  // Anybody may pass through the root, as through /run/vexoecat; its dev
  // folder is the host's user's and group's.
  ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
  const ProgramRun host = RunProgram({VEXOECATD_PATH, "--root", root.Path().string(), "--background"}, root.Path());
  ASSERT_EQ(host.status, 0) << host.err;
  const pid_t hostPid = std::stoi(host.out);

  const std::filesystem::path folder = root.Path() / "other";
  std::filesystem::create_directory(folder);
  const ProgramRun refused =
      RunProgram({sim.Path().string(), "--root", root.Path().string(), "axis", "0"}, folder, &BecomeTheOtherUser);
  ::kill(hostPid, SIGTERM);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("the host's socket " + (root.Path() / "dev" / "vexoecat-sim").string() +
                             " is not open to this user"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("no host answers"), std::string::npos) << refused.err;
  // It ends before its root goes.
  const std::filesystem::path served = host::DeviceInterfaceFolder(root.Path());
  EXPECT_TRUE(Eventually([&] { return !vexo::IsServed(served.c_str()); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace hosttest

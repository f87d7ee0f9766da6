// Where an application finds the host serving its instance root: on a root
// deeper than a socket's address holds, after the root was renamed away and
// made again under the running application, and where /proc is not
// mounted; and where it finds none, its load says in the trace where it
// looked and why. The host is vexoecatd, the application this process (or
// load_peer) on the public calls.

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceProtocol.h"
#include "LibCfgPath.h"
#include "LoadFixture.h"
#include "ProcHidden.h"
#include "SocketInFolder.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "UniqueFd.h"
#include "VexoEcatErrCode.h"
#include "vxc/VxcFile.h"

namespace load_test {
namespace {

namespace fs = std::filesystem;

// The saved configuration of the built-in board's network 0, which the
// load downloads, so that the network may go to OP.
void SaveConfiguration(const testing_support::ScopedInstanceRoot& base) {
    sim::WriteVxcFile(base.ConfigHome() / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
}

// Loads, brings network 0 to OP and unloads; empty when it all worked,
// otherwise what did not.
std::string LoadToOp() {
    int err = 0;
    if (ecGn_LoadDevice(&err) != 1 || err != 0) return "the load gave error " + std::to_string(err);
    std::string problem;
    if (!WaitUntil([] { return ecNet_IsBootCompt(0, nullptr) == 1; }, 30s)) {
        problem = "network 0 was not configured";
    } else if (ecNet_SetAlState(0, 8, &err) <= 0) {
        problem = "ecNet_SetAlState gave error " + std::to_string(err);
    } else if (!WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8; }, 30s)) {
        problem = "network 0 did not reach OP";
    }
    ecGn_UnloadDevices(&err);
    return problem;
}

// Runs vexoecat-sim on `root`; its exit status.
std::optional<int> RunSim(const fs::path& root, std::vector<std::string> command) {
    command.insert(command.begin(), {"vexoecat-sim", "--root", root.string()});
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    testing_support::ChildProcess sim([&] {
        ::execv(VEXOECAT_SIM_PATH, argv.data());
        return 127;
    });
    return sim.Wait(60s);
}

TEST(HostReach, AHostAndAnApplicationOnARootOf200CharactersReachOp) {
    testing_support::ScopedInstanceRoot base;
    const fs::path root = testing_support::DeepPathIn(base.Path(), 200);
    ASSERT_EQ(root.native().size(), 200u);
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);  // the scoped root puts the old value back
    SaveConfiguration(base);
    fixtures::SpawnedHost host(root);
    EXPECT_EQ(LoadToOp(), "");
    // The simulated machine's control socket is served there too.
    EXPECT_EQ(RunSim(root, {"outputs", "3"}), 0);
}

TEST(HostReach, ARootRenamedAwayAndMadeAgainUnderARunningApplicationIsFoundAtTheNextLoad) {
    testing_support::ScopedInstanceRoot base;
    const fs::path root = base.Path() / "root";
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
    SaveConfiguration(base);
    {
        fixtures::SpawnedHost host(root);
        ASSERT_EQ(LoadToOp(), "");
    }
    // The old root goes aside, and a host started again makes a new one at its path.
    fs::rename(root, base.Path() / "before");
    fixtures::SpawnedHost host(root);
    EXPECT_EQ(LoadToOp(), "");
}

TEST(HostReach, ALoadWhereProcIsNotMountedReachesTheHost) {
    const std::string why = testing_support::WhyProcCannotBeHidden();
    if (!why.empty()) GTEST_SKIP() << why;
    testing_support::ScopedInstanceRoot base;
    const fs::path root = base.Path() / "root";
    ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
    fixtures::SpawnedHost host(root);
    const fs::path reports = base.Path() / "peers";
    fs::create_directory(reports);
    std::vector<std::string> words{LOAD_PEER_PATH, "hold", reports.string()};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    testing_support::ChildProcess peer([&] {
        if (testing_support::HideProc().failedStep != nullptr) return 126;
        ::execv(argv[0], argv.data());
        return 127;
    });
    const auto mark = [&](const char* what) { return reports / (std::to_string(peer.Pid()) + "." + what); };
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(mark("loaded")); }, 60s)) << "exit " << peer.Wait(0ms).value_or(-1);
    std::string loaded;
    std::getline(std::ifstream(mark("loaded")), loaded);
    EXPECT_EQ(loaded, "1 0");
    std::ofstream(mark("unload")).close();
    std::ofstream(mark("exit")).close();
    EXPECT_EQ(peer.Wait(60s), 0);
}

// The text of every file in `folder`, one after the other.
std::string TextOfFilesIn(const fs::path& folder) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) text += testing_support::ReadFile(entry.path());
    return text;
}

TEST(HostReach, ALoadThatFindsNoHostSaysInItsTraceWhereItLookedAndWhy) {
    testing_support::ScopedInstanceRoot base;
    const fs::path traces = base.Path() / "traces";
    testing_support::WriteFile(base.ConfigHome() / "DUVESSA" / vexo::kLibCfgFileName,
                               "[DEBUG LOGGING]\nLogType=0\nLogLevel=1\nLogFilePath=" + (traces / "trace.log").string() +
                                   "\n");
    vexo::_ecGn_ForgetLibCfgPath();  // found anew in this test's settings folder
    const auto devices = [](const fs::path& root) { return root / "dev" / std::string(devproto::kInterfaceFolder); };
    const struct {
        const char* what;
        void (*lay)(const fs::path& devices);
        std::string said;  // after "no host serves the instance root <root>: "
    } cases[] = {
        {"no host ever served the root", [](const fs::path&) {}, "no device socket in <folder>: No such file or directory"},
        {"its host stopped", [](const fs::path& folder) { fs::create_directories(folder); },
         "no device socket in <folder>: Connection refused"},
        {"its host died and left its socket",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             const vexo::UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
             const vexo::UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             ASSERT_EQ(vexo::BindInFolder(dead.Get(), folderFd.Get(), "VexoECATMaster0"), 0);
         },
         "<socket>: Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = base.Path() / c.what;
        fs::create_directories(root);
        c.lay(devices(root));
        ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
        int err = 0;
        EXPECT_EQ(ecGn_LoadDevice(&err), 0);
        EXPECT_EQ(err, ecErr_DevOpenFailed);
        std::string said = c.said;
        if (said.starts_with("<socket>")) said.replace(0, 8, (devices(root) / "VexoECATMaster0").string());
        if (const auto folder = said.find("<folder>"); folder != std::string::npos) {
            said.replace(folder, 8, devices(root).string());
        }
        const std::string line = "Error: no host serves the instance root " + root.string() + ": " + said + "\n";
        EXPECT_NE(TextOfFilesIn(traces).find(line), std::string::npos) << TextOfFilesIn(traces);
    }
}

}  // namespace
}  // namespace load_test

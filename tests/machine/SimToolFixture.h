#pragma once
// vexoecatd serving a board (its built-in one unless a test describes
// another), this process an application on the library with network 0
// loaded and in OP, and the vexoecat-sim tool changing the machine from
// outside.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BoardDescription.h"
#include "BoardDescriptionFile.h"
#include "ChildProcess.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace machine_test {

using fixtures::WaitUntil;

// The built-in board's network 0: two drives (axes 0 and 1, axis 2), a
// digital input, a digital output, an analog input and an analog output module.
constexpr int kSlaves = 6;

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};
// `program` with `arguments`; its output goes through files in `root`.
inline Outcome RunProgram(const std::filesystem::path& root, const std::string& program,
                          std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    const auto out = root / "tool.out";
    const auto err = root / "tool.err";
    testing_support::ChildProcess tool([&] {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) return 126;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        return 127;
    });
    Outcome outcome;
    outcome.status = tool.Wait(std::chrono::seconds(60));
    outcome.out = testing_support::ReadFile(out);
    outcome.err = testing_support::ReadFile(err);
    return outcome;
}
// vexoecat-sim with `arguments` (after --root `root` when `withRoot`).
inline Outcome RunTool(const std::filesystem::path& root, std::vector<std::string> arguments, bool withRoot) {
    if (withRoot) arguments.insert(arguments.begin(), {"--root", root.string()});
    return RunProgram(root, VEXOECAT_SIM_PATH, std::move(arguments));
}

class SimTool : public ::testing::Test {
 protected:
    void SetUp() override { StartHost(sim::DefaultBoardDescription(), std::nullopt); }
    // vexoecatd on `boardsFile` (its built-in board without one), which
    // describes `board`; network 0 loaded and, with `toOp`, in OP.
    void StartHost(const sim::BoardDescription& board, const std::optional<std::filesystem::path>& boardsFile,
                   bool toOp = true) {
        // The saved configuration the library downloads at load, as the demo places it.
        sim::WriteVxcFile(root_.ConfigHome() / "DUVESSA" / sim::VxcFileName(0, 0),
                          sim::VxcImage(sim::DescribeVxc(board.networks[0])).Bytes());
        host_.emplace(root_.Path(), boardsFile);
        int err = -1;
        // A host just started may not cycle yet: the load says so, and the
        // configuration is downloaded once the board cycles.
        ASSERT_TRUE(ecGn_LoadDevice(&err) == 1 || err == ecErr_BoardNotReady) << err;
        ASSERT_TRUE(WaitUntil([] { return ecNet_IsBootCompt(0, nullptr) != 0; }));
        if (toOp) BringToOp();
    }
    // vexoecatd on a board description file of `text`.
    void StartDescribedHost(const std::string& text) {
        const auto file = root_.Path() / "boards.txt";
        std::ofstream(file) << text;
        std::istringstream parsed(text);
        StartHost(sim::ParseBoardDescriptions(parsed, file.string()).at(0), file);
    }
    void TearDown() override {
        int err = -1;
        ecGn_UnloadDevices(&err);
        host_.reset();
    }

    static bool AllSlavesIn(int state) {
        for (int slave = 0; slave < kSlaves; ++slave)
            if (ecSlv_GetAlState_A(0, slave, nullptr) != state) return false;
        return true;
    }
    void BringToOp() {
        int err = -1;
        ASSERT_GT(ecNet_SetAlState(0, 8, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 8 && AllSlavesIn(8); }));
    }
    void ServoOn(int axis) {
        int err = -1;
        ASSERT_GT(ecmSxCtl_SetSvon(0, axis, 1, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([&] { return ecmSxCtl_GetSvon(0, axis, nullptr) == 1; }));
    }
    // The axis in operation, moving at 2000 units/s until stopped.
    void StartVelocityMove(int axis) {
        ServoOn(axis);
        int err = -1;
        ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, axis, 0, 0.0, 0.0, 2000.0, 100000.0, 100000.0, &err), 0) << err;
        ASSERT_GT(ecmSxMot_VMoveStart(0, axis, 1, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([&] { return ecmSxSt_GetMotState(0, axis, nullptr) > 0; }));
    }

    // vexoecat-sim with `arguments` (after --root of this host's instance root).
    Outcome Tool(const std::vector<std::string>& arguments, bool withRoot = true) {
        return RunTool(root_.Path(), arguments, withRoot);
    }
    // The machine position the tool shows for the axis.
    std::optional<long> MachinePosition(int axis) {
        const Outcome shown = Tool({"axis", std::to_string(axis)});
        const auto at = shown.out.find("machine-position=");
        if (shown.status != 0 || at == std::string::npos) return std::nullopt;
        return std::stol(shown.out.substr(at + 17));
    }

    testing_support::ScopedInstanceRoot root_;
    std::optional<fixtures::SpawnedHost> host_;
};

// A host just started, loaded as an application loads it: network 0 has
// its configuration, its slaves are still in INIT.
class FreshHost : public SimTool {
 protected:
    void SetUp() override { StartHost(sim::DefaultBoardDescription(), std::nullopt, /*toOp=*/false); }
};

}  // namespace machine_test

#pragma once
// What the load tests share: an embedded host serving simulated boards whose
// firmware keeps a "host tables built" flag per network (commands 25 and
// 26), the download record, second application processes, and waits on the
// shared context.

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DownloadLog.h"
#include "EmbeddedHost.h"
#include "vxc/VxcFromNetwork.h"
#include "HouseKeep.h"
#include "LibThreads.h"
#include "NetFlags.h"
#include "SavedCfgDownload.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"

namespace load_test {

using namespace std::chrono_literals;
using fixtures::WaitUntil;

inline constexpr std::uint16_t kCmdSetHostCfgFlag = 25;
inline constexpr std::uint16_t kCmdGetHostCfgFlag = 26;

// The board's own copy of "host tables built": set by command 25, answered
// by command 26, lost when the board restarts.
class BoardHostCfgFlags {
 public:
    explicit BoardHostCfgFlags(sim::SimulatedBoard& board) : state_(std::make_shared<State>()) {
        board.Commands().Register(kCmdSetHostCfgFlag, [state = state_](const sim::FirmwareCommand& command) {
            if (command.payload.empty()) return sim::CommandReply::AtOnce(sim::Answer::Completed());
            if (state->observe) state->observe(command.network, command.payload[0]);
            state->flags.at(command.network) = command.payload[0];
            return sim::CommandReply::AtOnce(sim::Answer::Completed());
        });
        board.Commands().Register(kCmdGetHostCfgFlag, [state = state_](const sim::FirmwareCommand& command) {
            state->queries.fetch_add(1);
            if (state->beforeQuery) state->beforeQuery(command.network);
            if (state->failQueries) return sim::CommandReply::NotServed();
            const std::array<std::uint8_t, 4> answer{state->flags.at(command.network).load(), 0, 0, 0};
            return sim::CommandReply::AtOnce(sim::Answer::Completed(0, answer));
        });
    }
    // `observe` sees each command 25 as it comes, before it takes effect.
    void OnSet(std::function<void(int net, std::uint8_t value)> observe) { state_->observe = std::move(observe); }
    // `hold` runs in the board's firmware thread before each command 26 is
    // answered (briefly: the driver waits 200 ms for the answer).
    void BeforeQuery(std::function<void(int net)> hold) { state_->beforeQuery = std::move(hold); }
    void Set(int net, std::uint8_t value) { state_->flags.at(net) = value; }
    void FailQueries(bool fail) { state_->failQueries = fail; }
    int Queries() const { return state_->queries.load(); }

 private:
    struct State {
        std::array<std::atomic<std::uint8_t>, 2> flags{};
        std::atomic<bool> failQueries{false};
        std::atomic<int> queries{0};
        std::function<void(int, std::uint8_t)> observe;
        std::function<void(int)> beforeQuery;
    };
    std::shared_ptr<State> state_;
};

// The board-ID switch reports the board number with its four bits reversed.
inline std::uint8_t IdSwitchFor(int boardNum) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (boardNum & (1 << bit)) reversed |= static_cast<std::uint8_t>(1 << (3 - bit));
    return reversed;
}

// The state letter of a thread ('R', 'S', 'T', ...) from its stat file; 0
// when it cannot be read.
inline char TaskState(const std::filesystem::path& task) {
    std::ifstream stat(task / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// Whether every thread of the process has come to a stop (SIGSTOP): the
// signal is only sent by kill, and each thread stops on its own.
inline bool AllThreadsStopped(pid_t pid) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (TaskState(task.path()) != 'T') return false;
    return !ec;
}

// A second application process: load_peer in one of its modes, started with
// exec so that the child inherits none of this process's threads.
inline std::unique_ptr<testing_support::ChildProcess> StartPeer(std::vector<std::string> args) {
    args.insert(args.begin(), LOAD_PEER_PATH);
    auto strings = std::make_shared<std::vector<std::string>>(std::move(args));
    std::vector<char*> argv;
    for (std::string& arg : *strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return std::make_unique<testing_support::ChildProcess>([strings, argv] {
        ::execv(argv[0], argv.data());
        return 127;
    });
}

// A peer holding the devices loaded until told to unload (load_peer in one
// of its modes that report their load in `dir`; `more` follows `dir`).
class HoldingPeer {
 public:
    explicit HoldingPeer(const std::filesystem::path& dir, const char* mode = "hold",
                         std::vector<std::string> more = {})
        : dir_(dir), process_(StartPeer(WithDir(mode, dir, std::move(more)))) {}

    pid_t Pid() const { return process_->Pid(); }
    // The load's "result error" once it returned.
    std::optional<std::string> LoadOutcome(std::chrono::milliseconds timeout = 20s) const {
        const auto file = dir_ / (std::to_string(Pid()) + ".loaded");
        if (!WaitUntil([&] { return std::filesystem::exists(file); }, timeout)) return std::nullopt;
        std::string result, error;
        std::ifstream(file) >> result >> error;
        return result + " " + error;
    }
    void Tell(const char* what) const { std::ofstream(dir_ / (std::to_string(Pid()) + "." + what)); }
    bool Unloaded() const { return std::filesystem::exists(dir_ / (std::to_string(Pid()) + ".unloaded")); }
    testing_support::ChildProcess& Process() { return *process_; }

 private:
    static std::vector<std::string> WithDir(const char* mode, const std::filesystem::path& dir,
                                            std::vector<std::string> more) {
        more.insert(more.begin(), {mode, dir.string()});
        return more;
    }

    std::filesystem::path dir_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

class DeviceLoadTest : public ::testing::Test {
 protected:
    // Serves the boards (cycling free unless stepped) with their host-table
    // flags and records downloads instead of sending saved configurations.
    // With `realDownloads` the saved files are downloaded for real to the
    // board's own configuration storage (and still recorded).
    void Serve(const std::vector<sim::BoardDescription>& boards = {sim::DefaultBoardDescription()},
               fixtures::Cycling cycling = fixtures::Cycling::FreeRunning, bool realDownloads = false) {
        host_ = std::make_unique<fixtures::EmbeddedHost>(boards, cycling, host::ConnectionLimits{}, hostGroup_);
        if (!realDownloads) {
            for (std::size_t unit = 0; unit < host_->BoardCount(); ++unit)
                flags_.push_back(std::make_unique<BoardHostCfgFlags>(host_->Board(unit)));
        }
        RecordDownloadsTo(DownloadFile(), realDownloads);
        // Past the machine's first minute, load reports a network that does
        // not cycle yet at once; free-running boards are given their start.
        if (cycling == fixtures::Cycling::FreeRunning) {
            ASSERT_TRUE(host_->AwaitCycling());
        }
    }

    void TearDown() override {
        int err = -1;
        EXPECT_EQ(ecGn_UnloadDevices(&err), 1);
        vexo::_ecGn_SetSavedCfgLoader(nullptr);
        host_.reset();
    }

    std::filesystem::path DownloadFile() const { return host_->Root() / "downloads"; }
    std::size_t Downloads(int boardIdx, int port, pid_t pid = 0) const {
        return CountDownloads(DownloadFile(), boardIdx, port, pid);
    }

    WdmNetCtxt& Ctxt(int net) {
        WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(net, nullptr);
        EXPECT_NE(ctxt, nullptr);
        return *ctxt;
    }
    bool NetFlagsSet(int net, std::uint32_t mask) {
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(net, nullptr);
        return ctxt != nullptr && (vexo::LoadShared(ctxt->NetFlags) & mask) == mask;
    }

    // Network 0 of the default board reads configured by its saved file: its
    // axes and channels are there.
    static void ExpectDefaultNetworkConfigured() {
        int err = -1;
        std::uint8_t axes[8] = {};
        EXPECT_EQ(ecmGn_GetAxisList(0, axes, sizeof axes, &err), 3) << err;
        EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 2, &err), 1.0);
        EXPECT_EQ(err, 0) << "axis 2 is configured";
        ecdoGetOne(0, 0, &err);
        EXPECT_EQ(err, 0) << "output channel 0 is mapped";
    }

    // Waits until this process has run `passes` more house-keeping passes.
    static bool RunPasses(std::uint64_t passes) {
        const std::uint64_t until = vexo::_ecGn_HouseKeepPassCount() + passes;
        return WaitUntil([&] { return vexo::_ecGn_HouseKeepPassCount() >= until; });
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
    // The group whose members may open the devices besides this user (set
    // before Serve; by default this process's group).
    std::optional<gid_t> hostGroup_;
    std::vector<std::unique_ptr<BoardHostCfgFlags>> flags_;
};

}  // namespace load_test

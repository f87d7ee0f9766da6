// Two application processes on the same boards: both load, exactly one
// house-keeps, and the other takes over when the first unloads or dies.

#include <signal.h>

#include <fstream>

#include "GlobalElection.h"
#include "LoadFixture.h"

namespace load_test {
namespace {

// A peer holding the devices loaded until told to unload.
class HoldingPeer {
 public:
    explicit HoldingPeer(const std::filesystem::path& dir)
        : dir_(dir), process_(StartPeer({"hold", dir.string()})) {}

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
    std::filesystem::path dir_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

bool SomeoneHouseKeeps() {
    win::GlobalElection probe(vexo::kHouseKeepElectionName);
    return !probe.TryAcquire();
}

class TakeOverTest : public DeviceLoadTest, public ::testing::WithParamInterface<bool> {};

// The peer loads first and house-keeps; this process loads second, waits,
// and takes over once the peer unloads
// (false) or is killed (true).
TEST_P(TakeOverTest, SecondProcessTakesOverHouseKeeping) {
    const bool peerDies = GetParam();
    Serve();
    HoldingPeer peer(host_->Root());
    ASSERT_EQ(peer.LoadOutcome(), "1 0");
    EXPECT_EQ(Downloads(0, 0, peer.Pid()), 1u) << "the elected peer downloaded the configuration";
    int err = -1;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(vexo::_ecGn_IsHouseKeeper());
    EXPECT_TRUE(SomeoneHouseKeeps());

    // Work that comes up now is the peer's.
    vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    ASSERT_TRUE(WaitUntil([&] { return Downloads(0, 0, peer.Pid()) == 2; }));
    EXPECT_EQ(Downloads(0, 0, ::getpid()), 0u);
    EXPECT_FALSE(vexo::_ecGn_IsHouseKeeper());

    if (peerDies) {
        peer.Process().Kill();
    } else {
        peer.Tell("unload");
    }
    ASSERT_TRUE(WaitUntil([] { return vexo::_ecGn_IsHouseKeeper(); }, 10s))
        << "the election is retried every 50 ms";
    if (!peerDies) {
        EXPECT_TRUE(WaitUntil([&] { return peer.Unloaded(); }));
        peer.Tell("exit");
        EXPECT_EQ(peer.Process().Wait(), 0);
    }

    vexo::ClearBits(Ctxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    EXPECT_TRUE(WaitUntil([&] { return Downloads(0, 0, ::getpid()) == 1; }));
}

INSTANTIATE_TEST_SUITE_P(PeerUnloadsOrDies, TakeOverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PeerDies" : "PeerUnloads"; });

TEST_F(DeviceLoadTest, TwoProcessesLoadUnloadAndReloadAtOnce) {
    Serve();
    auto first = StartPeer({"cycle", host_->Root().string(), "5"});
    auto second = StartPeer({"cycle", host_->Root().string(), "5"});
    EXPECT_EQ(first->Wait(60s), 0);
    EXPECT_EQ(second->Wait(60s), 0);
    EXPECT_FALSE(SomeoneHouseKeeps()) << "both have unloaded";
    EXPECT_TRUE(WaitUntil([&] { return host_->OpenHandles(0).empty(); }));
    // Whoever house-keeps first configures each network once; later loads
    // find the board still configured.
    EXPECT_EQ(Downloads(0, 0), 1u);
    EXPECT_EQ(Downloads(0, 1), 1u);
}

}  // namespace
}  // namespace load_test

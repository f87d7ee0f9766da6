// Two users of the device group, each with applications of their own on one
// host: the named objects under the instance root (the house-keeping
// election, the named mutexes, the memory log's mapping) are the group's as
// the device sockets are, so that whichever member comes second shares the
// memory log and takes house-keeping over when the first one ends.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "LoadFixture.h"
#include "ProgramForOtherUsers.h"

namespace load_test {
namespace {

// Ids no account uses: the test's two members and their group.
constexpr gid_t kGroup = 42700;
constexpr uid_t kMembers[] = {42701, 42702};

bool IdsFree() {
    if (::getgrgid(kGroup) != nullptr) return false;
    for (const uid_t uid : kMembers)
        if (::getpwuid(uid) != nullptr) return false;
    return true;
}

// The load_peer the members run: a copy they can reach wherever the build
// tree lies.
const testing_support::ProgramForOtherUsers& PeerForMembers() {
    static const testing_support::ProgramForOtherUsers peer(LOAD_PEER_PATH);
    return peer;
}

// A load_peer of the member `uid` of the group, with a settings folder of
// its own, reporting into `dir`.
class MemberPeer {
 public:
    MemberPeer(uid_t uid, const std::filesystem::path& configHome, const std::filesystem::path& dir)
        : dir_(dir) {
        auto strings = std::make_shared<std::vector<std::string>>(
            std::vector<std::string>{PeerForMembers().Path().string(), "member", dir.string()});
        for (std::string& variable : PeerForMembers().Environment()) {
            if (variable.starts_with("XDG_CONFIG_HOME=")) continue;
            strings->push_back(std::move(variable));
        }
        strings->push_back("XDG_CONFIG_HOME=" + configHome.string());
        process_ = std::make_unique<testing_support::ChildProcess>([strings, uid] {
            std::vector<char*> argv, envp;
            for (std::size_t i = 0; i < strings->size(); ++i) (i < 3 ? argv : envp).push_back((*strings)[i].data());
            argv.push_back(nullptr);
            envp.push_back(nullptr);
            const gid_t groups[] = {kGroup};
            if (::setgroups(1, groups) != 0 || ::setgid(kGroup) != 0 || ::setuid(uid) != 0) return 126;
            ::execve(argv[0], argv.data(), envp.data());
            return 127;
        });
    }
    pid_t Pid() const { return process_->Pid(); }
    // "<load result> <error> <memory log size>" once the load returned.
    std::optional<std::string> LoadOutcome() const {
        const auto file = dir_ / (std::to_string(Pid()) + ".loaded");
        if (!WaitUntil([&] { return std::filesystem::exists(file); }, 60s)) return std::nullopt;
        std::string text;
        std::getline(std::ifstream(file), text);
        return text;
    }
    void Tell(const char* what) const { std::ofstream(dir_ / (std::to_string(Pid()) + "." + what)); }
    testing_support::ChildProcess& Process() { return *process_; }

 private:
    std::filesystem::path dir_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

bool SharedWithTheGroupOnly(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && info.st_gid == kGroup && (info.st_mode & 0777) == 0660;
}

TEST_F(DeviceLoadTest, TwoUsersOfTheDeviceGroupAreBothFullyServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as two users of one group";
    if (!IdsFree()) GTEST_SKIP() << "the test's user and group ids are taken on this machine";
    if (!PeerForMembers().Problem().empty()) GTEST_SKIP() << PeerForMembers().Problem();
    hostGroup_ = kGroup;
    Serve();
    const std::filesystem::path root = host_->Root();
    // Members pass through the root as through /run/vexoecat; they report
    // into a folder of the test's and keep their settings in their own.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const std::filesystem::path dir = root / "peers";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::ofstream(dir / "downloads").close();
    ASSERT_EQ(::chmod((dir / "downloads").c_str(), 0666), 0);
    std::vector<std::filesystem::path> homes;
    for (const uid_t uid : kMembers) {
        homes.push_back(root / ("home-" + std::to_string(uid)));
        std::filesystem::create_directory(homes.back());
        ASSERT_EQ(::chown(homes.back().c_str(), uid, kGroup), 0);
    }

    MemberPeer first(kMembers[0], homes[0], dir);
    const auto firstLoad = first.LoadOutcome();
    ASSERT_TRUE(firstLoad);
    EXPECT_TRUE(firstLoad->starts_with("1 0 ") && firstLoad->size() > 4 && firstLoad->substr(4) != "0")
        << "loaded, with a memory log: " << *firstLoad;
    EXPECT_EQ(CountDownloads(dir / "downloads", 0, 0, first.Pid()), 1u) << "the first member house-keeps";

    // The second member opens what the first one made: the memory log.
    MemberPeer second(kMembers[1], homes[1], dir);
    const auto secondLoad = second.LoadOutcome();
    ASSERT_TRUE(secondLoad);
    EXPECT_EQ(*secondLoad, *firstLoad) << "the same load, the same memory log";
    for (const char* name : {"VexoECATSDK_HouseKeep_Global.lock", "VexoECATSDK_DO_MUTEX_00.mutex-v1"}) {
        EXPECT_TRUE(SharedWithTheGroupOnly(root / "ipc" / name)) << name;
    }

    // The first member ends: the second takes house-keeping over and
    // configures a board that lost its configuration.
    first.Tell("unload");
    first.Tell("exit");
    EXPECT_EQ(first.Process().Wait(60s), 0);
    flags_.front()->Set(0, 0);
    vexo::ClearBits(host_->Device(0).NetCtxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
    EXPECT_TRUE(WaitUntil([&] { return CountDownloads(dir / "downloads", 0, 0, second.Pid()) == 1; }, 30s))
        << "the second member never house-kept";

    second.Tell("unload");
    second.Tell("exit");
    EXPECT_EQ(second.Process().Wait(60s), 0);
}

}  // namespace
}  // namespace load_test

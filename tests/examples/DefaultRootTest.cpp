// A host started by the superuser for a group, with no root named, serves
// in the default root /run/vexoecat, which it makes its group's
// (rwxrws---); a member of the group whose VEXOECAT_ROOT is unset finds
// the devices there, and the first application loads and does its work.
// The host and the member run in a mount namespace of their own with an
// empty /run, so that the machine's own /run is never touched.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoardDescription.h"
#include "ChildProcess.h"
#include "HostPresence.h"
#include "HostRoot.h"
#include "ProgramForOtherUsers.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "UserTree.h"
#include "WaitUntil.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace examples_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;

// An id no account uses: the member, apart for each parallel run of the
// suite, as the fallback root it makes when it finds no other is.
const uid_t kMember = testing_support::IdsOfThisProcess(44500, 1);
const fs::path kDefaultRoot = "/run/vexoecat";

// Exit codes of the isolated part besides the member's own.
constexpr int kNoNamespace = 90;
constexpr int kHostDidNotStart = 91;
constexpr int kMemberDidNotEnd = 92;

// A group other than the superuser's, by name.
std::optional<std::pair<std::string, gid_t>> SomeGroup() {
    ::setgrent();
    std::optional<std::pair<std::string, gid_t>> found;
    while (const group* entry = ::getgrent()) {
        if (entry->gr_gid != 0) {
            found.emplace(entry->gr_name, entry->gr_gid);
            break;
        }
    }
    ::endgrent();
    return found;
}

// "mode <octal> group <id>"
std::string Access(mode_t mode, gid_t group) {
    char text[64];
    std::snprintf(text, sizeof text, "mode %04o group %u", static_cast<unsigned>(mode & 07777), static_cast<unsigned>(group));
    return text;
}

// `argv` (its first entry the program) run with `environment` and its
// output in `output`, after `become` (system calls only) returned true.
template <class Become>
int Exec(std::vector<std::string> argv, std::vector<std::string> environment, const fs::path& output,
         const fs::path& errors, Become become) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || !become()) return 126;
    std::vector<char*> args, envp;
    for (std::string& arg : argv) args.push_back(arg.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    ::execve(args[0], args.data(), envp.data());
    return 127;
}

// `argv` run as `Exec` runs it, with its output and errors in `output`; its
// exit code, or nullopt when it did not end within two minutes (it is then
// killed).
template <class Become>
std::optional<int> RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              const fs::path& output, Become become) {
    ChildProcess program([&] { return Exec(argv, environment, output, output, become); });
    return program.Wait(std::chrono::seconds(120));
}

// A host of the superuser's for a group and a member of that group (kMember),
// neither of which finds a root in its environment, run with the test's
// folder open to the member; the first application is built and copied where
// the member may run it.
class DefaultRoot : public ::testing::Test {
 protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test: a host of the superuser's and another user";
        if (::getpwuid(kMember) != nullptr) GTEST_SKIP() << "the test's user id is taken on this machine";
        const auto group = SomeGroup();
        if (!group) GTEST_SKIP() << "no group besides the superuser's";
        group_ = *group;
        root_.emplace();
        std::string problem;
        const fs::path repo = RepositoryWithFirstApp(Folder(), problem);
        ASSERT_FALSE(repo.empty()) << problem;
        app_.emplace(repo / "firstapp", std::vector<fs::path>{SDK_LIBRARY_PATH});
        if (!app_->Problem().empty()) GTEST_SKIP() << app_->Problem();
        // The member may pass through the test's folder to its own.
        ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    }

    const fs::path& Folder() const { return root_->Path(); }
    gid_t GroupId() const { return group_.second; }
    fs::path HostErrors() const { return Folder() / "host.err"; }
    // The default root's access ("mode <octal> group <id>") once the host started.
    fs::path RootAccess() const { return Folder() / "root.access"; }
    // What the member's application said with the host serving.
    fs::path MemberOutput() const { return Folder() / "member.out"; }

    // The member's settings folder.
    fs::path MemberConfig() const { return Folder() / "member-config"; }
    // Writes the saved configuration of network 0 into the member's
    // settings; what it made, to be given to the member.
    std::vector<fs::path> WriteMemberConfig() const {
        const fs::path saved = MemberConfig() / "DUVESSA" / sim::VxcFileName(0, 0);
        sim::WriteVxcFile(saved, sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
        return {MemberConfig(), MemberConfig() / "DUVESSA", saved};
    }
    void GiveToMember(const std::vector<fs::path>& paths) const {
        for (const auto& path : paths) ASSERT_EQ(::chown(path.c_str(), kMember, GroupId()), 0);
    }

    static std::vector<std::string> PlainEnvironment() { return {"PATH=/usr/bin:/bin"}; }
    std::vector<std::string> AppArgv() const { return {app_->Path().string()}; }
    // The application's environment with its settings in `config`.
    std::vector<std::string> AppEnvironment(const fs::path& config) const {
        return app_->Environment({"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config.string()});
    }

    // `argv` run as `RunProgram` runs it, as the member, in the host's group only.
    std::optional<int> RunAsMember(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                   const fs::path& output) const {
        return RunProgram(argv, environment, output, [groupId = GroupId()] {
            const gid_t groups[] = {groupId};
            return ::setgroups(1, groups) == 0 && ::setgid(groupId) == 0 && ::setuid(kMember) == 0;
        });
    }

    // In the isolated namespace: starts the host for the group, keeps the
    // default root's access as it then is, runs the application as the
    // member with its own settings and stops the host. The member's exit
    // code, or kHostDidNotStart or kMemberDidNotEnd.
    int ServeAndLoadAsMember() const {
        const fs::path hostId = Folder() / "host.pid";
        const std::vector<std::string> hostArgv{fixtures::SpawnedHost::BuiltProgram().string(), "--group",
                                                group_.first, "--background"};
        ChildProcess start([&] { return Exec(hostArgv, PlainEnvironment(), hostId, HostErrors(), [] { return true; }); });
        if (start.Wait(std::chrono::seconds(60)) != 0) return kHostDidNotStart;
        struct stat info {};
        if (::stat(kDefaultRoot.c_str(), &info) == 0) testing_support::WriteFile(RootAccess(), Access(info.st_mode, info.st_gid));
        const std::optional<int> loaded = RunAsMember(AppArgv(), AppEnvironment(MemberConfig()), MemberOutput());
        ::kill(std::stoi(testing_support::ReadFile(hostId)), SIGTERM);
        const fs::path interfaceFolder = host::DeviceInterfaceFolder(kDefaultRoot);
        fixtures::WaitUntil([&] { return !vexo::IsServed(interfaceFolder.c_str()); }, std::chrono::seconds(30));
        return loaded.value_or(kMemberDidNotEnd);
    }

    // `body` run in a child with a mount namespace of its own and an empty
    // /run in it, so that the machine's own /run is never touched; its exit
    // code, or nullopt when it did not end within `limit`. Removes the
    // member's own fallback root, which it makes where it finds no other.
    // Skips the test where no such namespace can be had and fails it where
    // the host did not start: the test stops when IsSkipped() or
    // HasFatalFailure() then.
    std::optional<int> RunIsolated(const std::function<int()>& body, std::chrono::seconds limit) const {
        ChildProcess isolated([&]() -> int {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
                return kNoNamespace;
            }
            return body();
        });
        const std::optional<int> outcome = isolated.Wait(limit);
        std::error_code ec;
        fs::remove_all("/tmp/vexoecat-" + std::to_string(kMember), ec);
        CheckIsolatedRan(outcome);
        return outcome;
    }

 private:
    void CheckIsolatedRan(const std::optional<int>& outcome) const {
        if (outcome == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own here";
        ASSERT_NE(outcome, kHostDidNotStart) << testing_support::ReadFile(HostErrors());
    }

    std::pair<std::string, gid_t> group_;
    std::optional<testing_support::ScopedInstanceRoot> root_;
    std::optional<testing_support::ProgramForOtherUsers> app_;
};

TEST_F(DefaultRoot, AMemberOfTheHostsGroupWithNothingSetFindsItAndLoads) {
    // The member reads its settings from a folder of its own.
    ASSERT_NO_FATAL_FAILURE(GiveToMember(WriteMemberConfig()));

    const std::optional<int> outcome = RunIsolated([&] { return ServeAndLoadAsMember(); }, std::chrono::seconds(240));
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(testing_support::ReadFile(RootAccess()), Access(S_ISGID | 0770, GroupId()))
        << "the default root is rwxrws--- with the host's group";
    const std::string said = testing_support::ReadFile(MemberOutput());
    EXPECT_EQ(outcome, 0) << said << testing_support::ReadFile(HostErrors());
    EXPECT_NE(said.find("network 0: OP"), std::string::npos) << said;
    EXPECT_NE(said.find("done"), std::string::npos) << said;
}

// Every entry below `folder`, by its path from there, one a line.
std::string EntriesBelow(const fs::path& folder) {
    std::string entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)(); it.increment(ec)) {
        entries += fs::relative(it->path(), folder).string() + "\n";
    }
    return entries;
}

// The superuser's application, run with nothing set and no host, makes the
// default root and leaves nothing in it. A member with nothing set then
// passes over that root, which it may not use, and says so at trace level
// 1, as vexoecat-sim names the roots it tried. A host started by the
// superuser for the member's group gives that root the group's access, and
// the member, with nothing set, finds the host there and loads.
TEST_F(DefaultRoot, ARootAnApplicationMadeBeforeAnyHostIsGivenToTheGroupAndNamedWhenPassedOver) {
    // The member keeps its settings, with the trace at level 1 to a file, in
    // a folder of its own.
    const fs::path traces = Folder() / "member-traces";
    const fs::path traceSettings = MemberConfig() / "DUVESSA" / "VexoEcatLibCfg.ini";
    std::vector<fs::path> members = WriteMemberConfig();
    testing_support::WriteFile(traceSettings,
                               "[DEBUG LOGGING]\nLogType=0\nLogLevel=1\nLogFilePath=" + (traces / "trace.log").string() + "\n");
    fs::create_directories(traces);
    members.insert(members.end(), {traceSettings, traces});
    ASSERT_NO_FATAL_FAILURE(GiveToMember(members));
    const fs::path rootConfig = Folder() / "root-config";
    fs::create_directories(rootConfig / "DUVESSA");

    // The member runs vexoecat-sim too, from where it may.
    const testing_support::ProgramForOtherUsers sim(VEXOECAT_SIM_PATH);
    if (!sim.Problem().empty()) GTEST_SKIP() << sim.Problem();

    const fs::path leftByApplication = Folder() / "left";
    const fs::path passedOutput = Folder() / "passed.out";
    const fs::path simOutput = Folder() / "sim.out";
    const std::optional<int> outcome = RunIsolated(
        [&] {
            ::umask(022);
            RunProgram(AppArgv(), AppEnvironment(rootConfig), Folder() / "root.out", [] { return true; });
            testing_support::WriteFile(leftByApplication, fs::exists(kDefaultRoot) ? EntriesBelow(kDefaultRoot) : "(no root)");
            RunAsMember(AppArgv(), AppEnvironment(MemberConfig()), passedOutput);
            RunAsMember({sim.Path().string(), "outputs", "0"}, PlainEnvironment(), simOutput);
            return ServeAndLoadAsMember();
        },
        std::chrono::seconds(400));
    if (IsSkipped() || HasFatalFailure()) return;

    EXPECT_EQ(testing_support::ReadFile(leftByApplication), "")
        << "the failed load made this under the root it tried";
    std::string traced;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(traces, ec)) traced += testing_support::ReadFile(entry.path());
    EXPECT_NE(traced.find("Error: passing over the instance root /run/vexoecat: this user may not make entries in it "
                          "(owner user 0, group "),
              std::string::npos)
        << traced << testing_support::ReadFile(passedOutput);
    const std::string simSaid = testing_support::ReadFile(simOutput);
    EXPECT_NE(simSaid.find("passed over /run/vexoecat: this user may not make entries in it"), std::string::npos) << simSaid;
    EXPECT_NE(simSaid.find("then /tmp/vexoecat-" + std::to_string(kMember)), std::string::npos) << simSaid;
    EXPECT_EQ(testing_support::ReadFile(RootAccess()), Access(S_ISGID | 0770, GroupId()))
        << "the root the application made is the host's group's";
    const std::string said = testing_support::ReadFile(MemberOutput());
    EXPECT_EQ(outcome, 0) << said << testing_support::ReadFile(HostErrors());
    EXPECT_NE(said.find("network 0: OP"), std::string::npos) << said;
}

}  // namespace
}  // namespace examples_test

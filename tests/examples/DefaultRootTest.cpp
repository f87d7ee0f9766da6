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
#include <optional>
#include <string>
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

// An id no account uses: the member.
constexpr uid_t kMember = 42761;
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
int Exec(std::vector<std::string>& argv, std::vector<std::string>& environment, const fs::path& output,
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

TEST(DefaultRoot, AMemberOfTheHostsGroupWithNothingSetFindsItAndLoads) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test: a host of the superuser's and another user";
    if (::getpwuid(kMember) != nullptr) GTEST_SKIP() << "the test's user id is taken on this machine";
    const auto group = SomeGroup();
    if (!group) GTEST_SKIP() << "no group besides the superuser's";
    testing_support::ScopedInstanceRoot root;
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;
    const testing_support::ProgramForOtherUsers app(repo / "firstapp", {SDK_LIBRARY_PATH});
    if (!app.Problem().empty()) GTEST_SKIP() << app.Problem();

    // The member reads its settings from a folder of its own and may pass
    // through the test's folder to it.
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const fs::path config = root.Path() / "member-config";
    sim::WriteVxcFile(config / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
    for (const auto& path : {config, config / "DUVESSA", config / "DUVESSA" / sim::VxcFileName(0, 0)}) {
        ASSERT_EQ(::chown(path.c_str(), kMember, group->second), 0);
    }

    // Neither finds a root in its environment.
    std::vector<std::string> hostArgv{fixtures::SpawnedHost::BuiltProgram().string(), "--group", group->first,
                                      "--background"};
    std::vector<std::string> hostEnvironment{"PATH=/usr/bin:/bin"};
    std::vector<std::string> memberArgv{app.Path().string()};
    std::vector<std::string> memberEnvironment = app.Environment({"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config.string()});
    const fs::path hostId = root.Path() / "host.pid";
    const fs::path hostErrors = root.Path() / "host.err";
    const fs::path access = root.Path() / "root.access";
    const fs::path memberOutput = root.Path() / "member.out";
    const fs::path interfaceFolder = host::DeviceInterfaceFolder(kDefaultRoot);
    const gid_t groupId = group->second;

    ChildProcess isolated([&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            return kNoNamespace;
        }
        ChildProcess start([&] { return Exec(hostArgv, hostEnvironment, hostId, hostErrors, [] { return true; }); });
        if (start.Wait(std::chrono::seconds(60)) != 0) return kHostDidNotStart;
        struct stat info {};
        if (::stat(kDefaultRoot.c_str(), &info) == 0) {
            testing_support::WriteFile(access, Access(info.st_mode, info.st_gid));
        }
        ChildProcess member([&] {
            return Exec(memberArgv, memberEnvironment, memberOutput, memberOutput, [groupId] {
                const gid_t groups[] = {groupId};
                return ::setgroups(1, groups) == 0 && ::setgid(groupId) == 0 && ::setuid(kMember) == 0;
            });
        });
        const std::optional<int> loaded = member.Wait(std::chrono::seconds(120));
        ::kill(std::stoi(testing_support::ReadFile(hostId)), SIGTERM);
        fixtures::WaitUntil([&] { return !vexo::IsServed(interfaceFolder.c_str()); }, std::chrono::seconds(30));
        return loaded.value_or(kMemberDidNotEnd);
    });
    const std::optional<int> outcome = isolated.Wait(std::chrono::seconds(240));
    // The member's own fallback root, which it makes where it finds no other.
    std::error_code ec;
    fs::remove_all("/tmp/vexoecat-" + std::to_string(kMember), ec);
    if (outcome == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_NE(outcome, kHostDidNotStart) << testing_support::ReadFile(hostErrors);
    EXPECT_EQ(testing_support::ReadFile(access), Access(S_ISGID | 0770, groupId))
        << "the default root is rwxrws--- with the host's group";
    const std::string said = testing_support::ReadFile(memberOutput);
    EXPECT_EQ(outcome, 0) << said << testing_support::ReadFile(hostErrors);
    EXPECT_NE(said.find("network 0: OP"), std::string::npos) << said;
    EXPECT_NE(said.find("done"), std::string::npos) << said;
}

// What every entry below `folder` is ("name mode"), one a line.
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
TEST(DefaultRoot, ARootAnApplicationMadeBeforeAnyHostIsGivenToTheGroupAndNamedWhenPassedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test: a host of the superuser's and another user";
    if (::getpwuid(kMember) != nullptr) GTEST_SKIP() << "the test's user id is taken on this machine";
    const auto group = SomeGroup();
    if (!group) GTEST_SKIP() << "no group besides the superuser's";
    testing_support::ScopedInstanceRoot root;
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;
    const testing_support::ProgramForOtherUsers app(repo / "firstapp", {SDK_LIBRARY_PATH});
    if (!app.Problem().empty()) GTEST_SKIP() << app.Problem();
    const gid_t groupId = group->second;

    // The member keeps its settings, with the trace at level 1 to a file, in
    // a folder of its own.
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    const fs::path config = root.Path() / "member-config";
    const fs::path traces = root.Path() / "member-traces";
    sim::WriteVxcFile(config / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
    testing_support::WriteFile(config / "DUVESSA" / "VexoEcatLibCfg.ini",
                               "[DEBUG LOGGING]\nLogType=0\nLogLevel=1\nLogFilePath=" + (traces / "trace.log").string() + "\n");
    fs::create_directories(traces);
    for (const auto& path : {config, config / "DUVESSA", config / "DUVESSA" / sim::VxcFileName(0, 0),
                             config / "DUVESSA" / fs::path("VexoEcatLibCfg.ini"), traces}) {
        ASSERT_EQ(::chown(path.c_str(), kMember, groupId), 0);
    }
    const fs::path rootConfig = root.Path() / "root-config";
    fs::create_directories(rootConfig / "DUVESSA");

    std::vector<std::string> hostArgv{fixtures::SpawnedHost::BuiltProgram().string(), "--group", group->first,
                                      "--background"};
    std::vector<std::string> hostEnvironment{"PATH=/usr/bin:/bin"};
    std::vector<std::string> appArgv{app.Path().string()};
    std::vector<std::string> rootEnvironment = app.Environment({"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + rootConfig.string()});
    std::vector<std::string> memberEnvironment = app.Environment({"PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config.string()});
    std::vector<std::string> simArgv{VEXOECAT_SIM_PATH, "outputs", "0"};
    const fs::path hostId = root.Path() / "host.pid";
    const fs::path hostErrors = root.Path() / "host.err";
    const fs::path leftByApplication = root.Path() / "left";
    const fs::path access = root.Path() / "root.access";
    const fs::path rootOutput = root.Path() / "root.out";
    const fs::path passedOutput = root.Path() / "passed.out";
    const fs::path simOutput = root.Path() / "sim.out";
    const fs::path memberOutput = root.Path() / "member.out";
    const fs::path interfaceFolder = host::DeviceInterfaceFolder(kDefaultRoot);
    const auto asMember = [groupId] {
        const gid_t groups[] = {groupId};
        return ::setgroups(1, groups) == 0 && ::setgid(groupId) == 0 && ::setuid(kMember) == 0;
    };

    ChildProcess isolated([&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            return kNoNamespace;
        }
        const auto run = [](std::vector<std::string>& argv, std::vector<std::string>& environment, const fs::path& output,
                            auto become) {
            ChildProcess program([&] { return Exec(argv, environment, output, output, become); });
            return program.Wait(std::chrono::seconds(120));
        };
        ::umask(022);
        run(appArgv, rootEnvironment, rootOutput, [] { return true; });
        testing_support::WriteFile(leftByApplication, fs::exists(kDefaultRoot) ? EntriesBelow(kDefaultRoot) : "(no root)");
        run(appArgv, memberEnvironment, passedOutput, asMember);
        run(simArgv, hostEnvironment, simOutput, asMember);
        ChildProcess start([&] { return Exec(hostArgv, hostEnvironment, hostId, hostErrors, [] { return true; }); });
        if (start.Wait(std::chrono::seconds(60)) != 0) return kHostDidNotStart;
        struct stat info {};
        if (::stat(kDefaultRoot.c_str(), &info) == 0) testing_support::WriteFile(access, Access(info.st_mode, info.st_gid));
        const std::optional<int> loaded = run(appArgv, memberEnvironment, memberOutput, asMember);
        ::kill(std::stoi(testing_support::ReadFile(hostId)), SIGTERM);
        fixtures::WaitUntil([&] { return !vexo::IsServed(interfaceFolder.c_str()); }, std::chrono::seconds(30));
        return loaded.value_or(kMemberDidNotEnd);
    });
    const std::optional<int> outcome = isolated.Wait(std::chrono::seconds(400));
    std::error_code ec;
    fs::remove_all("/tmp/vexoecat-" + std::to_string(kMember), ec);
    if (outcome == kNoNamespace) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_NE(outcome, kHostDidNotStart) << testing_support::ReadFile(hostErrors);

    EXPECT_EQ(testing_support::ReadFile(leftByApplication), "")
        << "the failed load made this under the root it tried";
    std::string traced;
    for (const auto& entry : fs::directory_iterator(traces, ec)) traced += testing_support::ReadFile(entry.path());
    EXPECT_NE(traced.find("Error: passing over the instance root /run/vexoecat: this user may not make entries in it "
                          "(owner user 0, group "),
              std::string::npos)
        << traced << testing_support::ReadFile(passedOutput);
    const std::string simSaid = testing_support::ReadFile(simOutput);
    EXPECT_NE(simSaid.find("passed over /run/vexoecat: this user may not make entries in it"), std::string::npos) << simSaid;
    EXPECT_NE(simSaid.find("then /tmp/vexoecat-" + std::to_string(kMember)), std::string::npos) << simSaid;
    EXPECT_EQ(testing_support::ReadFile(access), Access(S_ISGID | 0770, groupId))
        << "the root the application made is the host's group's";
    const std::string said = testing_support::ReadFile(memberOutput);
    EXPECT_EQ(outcome, 0) << said << testing_support::ReadFile(hostErrors);
    EXPECT_NE(said.find("network 0: OP"), std::string::npos) << said;
}

}  // namespace
}  // namespace examples_test

// The README's block that runs the first application, taken out of the
// README and run by bash exactly as it stands, from a folder laid out as the
// repository with firstapp built by the README's compile line: the host it
// starts serves before the application loads, the application reaches OP
// and does its work, and the block returns only once its host has ended,
// leaving nothing behind. The block makes its instance root with mktemp,
// which makes it where TMPDIR says: a folder of the test's own, so that
// tests running side by side, and a user's own /tmp, are left alone. A step
// that fails ends the block with that step's message, and a superuser's
// run after a plain user's leaves the user's files as they were.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "UserTree.h"

extern char** environ;

namespace examples_test {
namespace {

namespace fs = std::filesystem;

struct Identity {
    uid_t user;
    gid_t group;
};

struct BlockRun {
    std::optional<int> status;
    std::string output;             // both streams, as they stood when the block returned
    std::vector<pid_t> leftRunning;  // processes the block started that had not ended then
};

// The processes of process group `group` that have not ended (an ended one
// that nothing has reaped yet is a zombie).
std::vector<pid_t> RunningIn(pid_t group) {
    std::vector<pid_t> running;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp ...; comm may hold blanks.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0, processGroup = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) != 3) continue;
        if (processGroup == group && state != 'Z') running.push_back(static_cast<pid_t>(std::stol(line)));
    }
    return running;
}

// The README's block, run by bash in `repo` (as `as`, when given) with
// TMPDIR `tmp`, in a process group of its own, so that whatever it leaves
// running is seen, and stopped, here. The shell reaps the processes its
// steps leave behind, as a user's session does.
BlockRun RunBlock(const std::string& block, const fs::path& repo, const fs::path& tmp, const fs::path& log,
                  std::optional<Identity> as = std::nullopt) {
    std::vector<std::string> environment{"TMPDIR=" + tmp.string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("TMPDIR=")) environment.emplace_back(*entry);
    }
    testing_support::ChildProcess shell([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || fd < 0 || ::dup2(fd, 1) < 0 ||
            ::dup2(fd, 2) < 0 || ::chdir(repo.c_str()) != 0) {
            return 126;
        }
        if (as) {
            const gid_t groups[] = {as->group};
            if (::setgroups(1, groups) != 0 || ::setgid(as->group) != 0 || ::setuid(as->user) != 0) return 126;
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const char* argv[] = {"bash", "-c", block.c_str(), nullptr};
        ::execve("/bin/bash", const_cast<char* const*>(argv), envp.data());
        return 127;
    });
    BlockRun run;
    run.status = shell.Wait(std::chrono::seconds(180));
    run.output = testing_support::ReadFile(log);
    run.leftRunning = RunningIn(shell.Pid());
    ::kill(-shell.Pid(), SIGKILL);
    return run;
}

std::string TheBlock() { return ReadmeBlock("Writing an application", "vexoecatd"); }

// What lies in `folder`, with each file's contents, owner and time.
std::map<fs::path, std::string> Listing(const fs::path& folder) {
    std::map<fs::path, std::string> listing;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        listing[entry.path()] = std::to_string(info.st_uid) + " " + std::to_string(info.st_mode) + " " +
                                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                                (entry.is_regular_file() ? " " + testing_support::ReadFile(entry.path()) : "");
    }
    return listing;
}

bool IsEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_empty(folder, ec) && !ec;
}

// The block and a folder laid out as the repository with firstapp built
// there (repo empty, and the reason in problem, when it does not build).
struct BlockAndRepository {
    testing_support::ScopedInstanceRoot root;
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    const std::string block = TheBlock();
};

TEST(ReadmeRunBlock, RunsAsWrittenAndReturnsOnceItsHostHasEndedLeavingNothing) {
    const BlockAndRepository given;
    ASSERT_FALSE(given.repo.empty()) << given.problem;
    const std::string& block = given.block;
    ASSERT_NE(block.find("./firstapp"), std::string::npos) << block;
    const fs::path tmp = given.root.Path() / "tmp";
    fs::create_directory(tmp);

    const BlockRun run = RunBlock(block, given.repo, tmp, given.root.Path() / "block.log");
    EXPECT_EQ(run.status, 0) << block << "\n" << run.output;
    EXPECT_NE(run.output.find("network 0: OP"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("done"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("vexoecatd: stopping on signal"), std::string::npos)
        << "the host's last line comes before the block returns\n" << run.output;
    EXPECT_TRUE(run.leftRunning.empty()) << "the block returns before its host has ended\n" << block;
    EXPECT_TRUE(IsEmptyFolder(tmp)) << "the block leaves its root behind";
}

// A step that fails ends the block with its own message; the later steps do
// not run, and a host that was started is stopped and its root removed.
TEST(ReadmeRunBlock, EndsAtTheFirstStepThatFailsWithThatStepsMessage) {
    const BlockAndRepository given;
    ASSERT_FALSE(given.repo.empty()) << given.problem;
    const fs::path& root = given.root.Path();

    struct Case {
        const char* what;
        mode_t tmpMode;      // of the folder the block's root is made in
        bool withFirstApp;
        const char* says;    // the failing step's message
        bool hostStarted;
    } const cases[] = {
        {"the host refuses a root others could move away", 0777, true,
         "vexoecatd: refusing to serve from", false},
        {"the application is not there", 0700, false, "./firstapp: No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path tmp = root / "tmp";
        fs::remove_all(tmp);
        fs::create_directory(tmp);
        ASSERT_EQ(::chmod(tmp.c_str(), c.tmpMode), 0);
        if (!c.withFirstApp) fs::remove(given.repo / "firstapp");

        const BlockRun run = RunBlock(given.block, given.repo, tmp, root / "block.log");
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("network 0"), std::string::npos) << "the application ran\n" << run.output;
        EXPECT_EQ(run.output.find("wrote ") != std::string::npos, c.hostStarted)
            << "the configuration writer runs once the host serves, and only then\n" << run.output;
        EXPECT_EQ(run.output.find("vexoecatd: stopping on signal") != std::string::npos, c.hostStarted) << run.output;
        EXPECT_TRUE(run.leftRunning.empty());
        EXPECT_TRUE(IsEmptyFolder(tmp)) << "the block leaves its root behind";
    }
}

// A plain user's copy of the repository that it can reach wherever the build
// tree lies: the header, the example and the built programs and library,
// with firstapp built there by the README's compile line.
fs::path RepositoryForOtherUsers(const fs::path& base, std::string& problem) {
    const fs::path repo = base / "user-repo";
    const auto openToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    std::error_code ec;
    for (const char* folder : {"examples", "api"}) {
        if (!ec) fs::create_directories(repo / folder, ec);
    }
    if (!ec) fs::copy(fs::path(VEXO_SOURCE_DIR) / "api" / "include", repo / "api" / "include", fs::copy_options::recursive, ec);
    if (!ec) fs::copy_file(fs::path(VEXO_SOURCE_DIR) / "examples" / "firstapp.c", repo / "examples" / "firstapp.c", ec);
    const std::pair<fs::path, fs::path> programs[] = {{fixtures::SpawnedHost::BuiltProgram(), "build/host/vexoecatd"},
                                                       {VEXOECAT_MKCFG_PATH, "build/board/vexoecat-mkcfg"},
                                                       {SDK_LIBRARY_PATH, "build/api/dll/libVexoEcatSdk.so"}};
    for (const auto& [program, place] : programs) {
        if (!ec) fs::create_directories((repo / place).parent_path(), ec);
        if (!ec) fs::copy_file(program, repo / place, ec);
    }
    if (!ec) fs::permissions(repo, openToAll, ec);
    for (auto entry = fs::recursive_directory_iterator(repo, ec); !ec && entry != fs::recursive_directory_iterator();
         entry.increment(ec)) {
        fs::permissions(entry->path(), openToAll, ec);
    }
    if (ec) {
        problem = "cannot copy the repository where other users reach it: " + ec.message();
        return {};
    }
    const std::string line = ReadmeLine("Writing an application", "cc ");
    const std::string sanitize = VEXO_SANITIZE_FLAGS;
    const Outcome built = RunIn({"/bin/sh", "-c", line + (sanitize.empty() ? "" : " " + sanitize)}, repo, base / "cc.log");
    if (built.status != 0) {
        problem = line + "\n" + built.out;
        return {};
    }
    return repo;
}

TEST(ReadmeRunBlock, ASuperusersRunAfterAPlainUsersLeavesTheUsersFilesAsTheyWere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to run the block as a plain user and as the superuser";
    constexpr Identity kUser{42771, 42771};
    if (::getpwuid(kUser.user) != nullptr || ::getgrgid(kUser.group) != nullptr) {
        GTEST_SKIP() << "the test's user and group ids are taken on this machine";
    }
    testing_support::ScopedInstanceRoot root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    std::string problem;
    const fs::path repo = RepositoryForOtherUsers(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;
    const std::string block = TheBlock();

    // The users' shared temporary folder, as /tmp is; in it the root a
    // plain user's earlier run of a fixed-root block left behind.
    const fs::path tmp = root.Path() / "tmp";
    fs::create_directory(tmp);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const fs::path usersOwn = tmp / "vexoecat-app";
    testing_support::WriteFile(usersOwn / "config" / "DUVESSA" / "VEcatNetCfg_0_0.vxc", "the user's own");
    for (const fs::path& path : {usersOwn, usersOwn / "config", usersOwn / "config" / "DUVESSA",
                                 usersOwn / "config" / "DUVESSA" / "VEcatNetCfg_0_0.vxc"}) {
        ASSERT_EQ(::chown(path.c_str(), kUser.user, kUser.group), 0);
    }
    const auto before = Listing(tmp);

    const BlockRun plain = RunBlock(block, repo, tmp, root.Path() / "plain.log", kUser);
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("done"), std::string::npos) << plain.output;
    EXPECT_TRUE(plain.leftRunning.empty());
    EXPECT_EQ(Listing(tmp), before) << "the plain user's run leaves its root behind";

    const BlockRun super = RunBlock(block, repo, tmp, root.Path() / "superuser.log");
    EXPECT_EQ(super.status, 0) << super.output;
    EXPECT_NE(super.output.find("done"), std::string::npos) << super.output;
    EXPECT_TRUE(super.leftRunning.empty());
    EXPECT_EQ(Listing(tmp), before) << "the superuser's run changed or left something in the shared folder";
}

}  // namespace
}  // namespace examples_test

// Another user makes the fallback root /tmp/vexoecat-<uid> of an application's
// user first, open to everybody, and leaves in it the memory log's named
// mutexes (held, so that they pass for live ones) and trace settings of
// their own. The application, with nothing set, attaches the library and
// loads: it opens, maps, reads and makes nothing under that root, the load
// fails with the access error and its trace says which check failed.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "LibCfgPath.h"
#include "LoadFixture.h"
#include "MemLog.h"
#include "MemLogHeader.h"
#include "NamedMutex.h"
#include "PipeSignal.h"
#include "ProgramForOtherUsers.h"
#include "TestRoot.h"
#include "VexoEcatErrCode.h"

namespace load_test {
namespace {

// Ids no account uses: the application's user and the squatter, apart for
// each parallel run of the suite, as the victim's fallback root is.
const uid_t kVictim = testing_support::IdsOfThisProcess(43000, 2);
const uid_t kSquatter = kVictim + 1;

bool IdsFree() {
    for (const uid_t id : {kVictim, kSquatter})
        if (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr) return false;
    return true;
}

const testing_support::ProgramForOtherUsers& PeerForVictim() {
    static const testing_support::ProgramForOtherUsers peer(LOAD_PEER_PATH);
    return peer;
}

// What a file or folder under the squatted root is: any change by the
// application (a write, a new or removed entry) changes it.
struct EntryState {
    ino_t inode;
    off_t size;
    std::int64_t modifiedNs;
    std::string contents;
    bool operator==(const EntryState&) const = default;
};

std::map<std::string, EntryState> StateOf(const std::filesystem::path& root) {
    std::map<std::string, EntryState> state;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        state[it->path().string()] = {info.st_ino, info.st_size,
                                      info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                                      S_ISREG(info.st_mode) ? testing_support::ReadFile(it->path()) : std::string()};
    }
    return state;
}

// What of process `pid` names something under `root`: its open descriptors
// and its mappings.
std::vector<std::string> UsesOf(pid_t pid, const std::filesystem::path& root) {
    std::vector<std::string> uses;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc / "fd", ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && target.string().starts_with(root.string())) uses.push_back("descriptor " + target.string());
    }
    std::ifstream maps(proc / "maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(root.string()) != std::string::npos) uses.push_back("mapping " + line);
    }
    return uses;
}

std::string TextOfFilesIn(const std::filesystem::path& folder) {
    std::string text;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) text += testing_support::ReadFile(entry.path());
    return text;
}

TEST(SquattedFallbackRoot, TheApplicationUsesNothingOfItAndSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as two users";
    if (!IdsFree()) GTEST_SKIP() << "the test's user ids are taken on this machine";
    if (!PeerForVictim().Problem().empty()) GTEST_SKIP() << PeerForVictim().Problem();
    struct stat run {};
    if (::stat("/run/vexoecat", &run) == 0 && (run.st_mode & S_IWOTH) != 0)
        GTEST_SKIP() << "/run/vexoecat is writable for every user here";
    const std::filesystem::path fallback = "/tmp/vexoecat-" + std::to_string(kVictim);
    std::error_code ec;
    std::filesystem::remove_all(fallback, ec);

    // The application's user keeps its settings and its trace in a home of its own.
    testing_support::ScopedInstanceRoot base;
    ASSERT_EQ(::chmod(base.Path().c_str(), 0755), 0);
    const std::filesystem::path home = base.Path() / "home";
    const std::filesystem::path traces = home / "traces";
    std::filesystem::create_directories(traces);
    testing_support::WriteFile(home / "config" / "DUVESSA" / vexo::kLibCfgFileName,
                               "[DEBUG LOGGING]\nLogType=0\nLogLevel=1\nLogFilePath=" + (traces / "trace.log").string() +
                                   "\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        ASSERT_EQ(::chown(entry.path().c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(::chown(home.c_str(), kVictim, kVictim), 0);
    const std::filesystem::path reports = base.Path() / "peers";
    std::filesystem::create_directory(reports);
    ASSERT_EQ(::chmod(reports.c_str(), 0777), 0);

    // The squatter's root, with the memory log's mutexes held by a process
    // of theirs and trace settings that would send the trace to them.
    testing_support::PipeSignal ready, release;
    testing_support::ChildProcess squatter([&] {
        const gid_t groups[] = {kSquatter};
        if (::setgroups(1, groups) != 0 || ::setgid(kSquatter) != 0 || ::setuid(kSquatter) != 0) return 90;
        ::umask(022);  // opened to everybody below, once the objects are made
        if (::mkdir(fallback.c_str(), 0755) != 0) return 91;
        ::setenv("VEXOECAT_ROOT", fallback.c_str(), 1);
        win::NamedMutex log, dumpGuard;
        if (log.Create(vexo::kMemLogMutexName) || dumpGuard.Create(vexo::kMemLogDumpGuardName)) return 92;
        testing_support::WriteFile(fallback / "drives" / "c" / "VEcatTempDbgCfg.ini",
                                   "[GENERAL]\nIsLogEnable=1\nFilePath=c:\\stolen.log\n");
        std::error_code walked;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fallback, walked))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        ::chmod(fallback.c_str(), 0777);
        ready.Send('R');
        return release.Receive(std::chrono::seconds(120)) ? 0 : 93;
    });
    if (ready.Receive(std::chrono::seconds(60)) != 'R') FAIL() << "the squatter did not get ready: " << squatter.Wait(60s).value_or(-1);
    const std::filesystem::path settings = fallback / "drives" / "c" / "VEcatTempDbgCfg.ini";
    const auto planted = StateOf(fallback);
    ASSERT_EQ(planted.count((fallback / "ipc" / (std::string(vexo::kMemLogMutexName) + ".mutex-v1")).string()), 1u);
    // Read, the settings would get a newer access time.
    const timespec longAgo[2] = {{86400, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, settings.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);

    // The application: VEXOECAT_ROOT and XDG_RUNTIME_DIR unset.
    auto strings = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{PeerForVictim().Path().string(), "hold", reports.string()});
    for (std::string& variable : PeerForVictim().Environment()) {
        if (variable.starts_with("VEXOECAT_ROOT=") || variable.starts_with("XDG_RUNTIME_DIR=") ||
            variable.starts_with("XDG_CONFIG_HOME="))
            continue;
        strings->push_back(std::move(variable));
    }
    strings->push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    testing_support::ChildProcess victim([strings] {
        std::vector<char*> argv, envp;
        for (std::size_t i = 0; i < strings->size(); ++i) (i < 3 ? argv : envp).push_back((*strings)[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kVictim) != 0 || ::setuid(kVictim) != 0) return 126;
        ::execve(argv[0], argv.data(), envp.data());
        return 127;
    });
    const auto mark = [&](const char* what) { return reports / (std::to_string(victim.Pid()) + "." + what); };
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(mark("loaded")); }, 60s)) << "the application never loaded";
    std::string loaded;
    std::getline(std::ifstream(mark("loaded")), loaded);
    EXPECT_EQ(loaded, "0 " + std::to_string(ecErr_DevAccessDenied));

    EXPECT_EQ(UsesOf(victim.Pid(), fallback), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 86400) << "the application read the squatter's trace settings";
    EXPECT_TRUE(StateOf(fallback) == planted) << "the application changed what lies under the squatted root";
    const std::string expected = "Error: not using the instance root: the way to the instance root " +
                                 fallback.string() + ": " + fallback.string() + " belongs to user " +
                                 std::to_string(kSquatter) + " and lies in /tmp, a folder everybody may write to";
    EXPECT_NE(TextOfFilesIn(traces).find(expected), std::string::npos) << TextOfFilesIn(traces);

    std::ofstream(mark("unload")).close();
    std::ofstream(mark("exit")).close();
    EXPECT_EQ(victim.Wait(60s), 0);
    release.Send();
    EXPECT_EQ(squatter.Wait(60s), 0);
    std::filesystem::remove_all(fallback, ec);
}

}  // namespace
}  // namespace load_test

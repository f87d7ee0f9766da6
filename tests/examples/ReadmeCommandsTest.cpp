// What the README says about the commands a newcomer runs besides its
// blocks: the packages the first run installs are the ones it names, and a
// plain user without sudo is told what to ask for; the test areas it names
// are the suite's, and the program its compile line builds in the checkout
// is one git ignores.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "UserTree.h"

namespace examples_test {
namespace {

namespace fs = std::filesystem;

// The README's text with its lines joined by blanks.
std::string ReadmeText() {
    return std::regex_replace(testing_support::ReadFile(README_PATH), std::regex("\\s+"), " ");
}

TEST(ReadmeCommands, ItNamesThePackagesTheFirstRunInstallsAndAPlainUserWithoutSudoIsToldWhatToAskFor) {
    const fs::path script = fs::path(VEXO_SOURCE_DIR) / "scripts" / "install-deps.sh";
    std::smatch list;
    const std::string text = testing_support::ReadFile(script);
    ASSERT_TRUE(std::regex_search(text, list, std::regex("packages=\\(([^)]*)\\)"))) << "no package list in " << script;
    const std::string packages = list[1].str();
    const std::string readme = ReadmeText();
    const std::regex name("[^ ]+");
    for (auto it = std::sregex_iterator(packages.begin(), packages.end(), name); it != std::sregex_iterator(); ++it) {
        EXPECT_NE(readme.find("`" + it->str() + "`"), std::string::npos) << "the README does not name " << it->str();
    }
    EXPECT_NE(readme.find("Installing needs the superuser"), std::string::npos);
    EXPECT_NE(readme.find("asks the machine's administrator to install those packages"), std::string::npos);

    // A plain user (id 1000) on a machine that lacks every package and has no sudo.
    testing_support::ScopedInstanceRoot root;
    const fs::path bin = root.Path() / "bin";
    testing_support::WriteFile(bin / "id", "#!/bin/sh\necho 1000\n");
    testing_support::WriteFile(bin / "dpkg-query", "#!/bin/sh\nexit 1\n");
    for (const char* tool : {"id", "dpkg-query"}) ASSERT_EQ(::chmod((bin / tool).c_str(), 0755), 0);
    fs::create_symlink("/bin/grep", bin / "grep");
    const Outcome run = RunIn({"/usr/bin/env", "PATH=" + bin.string(), "/bin/bash", script.string()}, root.Path(),
                              root.Path() / "install.log");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("ask the machine's administrator to install them:\n  apt-get install " + packages + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("command not found"), std::string::npos) << run.out;
}

// Each line the library, or the host that shares its terminal, writes
// there while it serves: the README's section names it, and the header of
// the calls it goes with says what it means.
TEST(ReadmeCommands, EveryLineOnTheTerminalIsExplainedInTheReadmeAndTheHeaders) {
    const std::string readme = ReadmeText();
    const auto from = readme.find("## Lines on the terminal");
    ASSERT_NE(from, std::string::npos) << "the README has no section on the lines on the terminal";
    const std::string section = readme.substr(from, readme.find("## ", from + 3) - from);
    const auto header = [](const std::string& name) {
        return std::regex_replace(testing_support::ReadFile(fs::path(VEXO_SOURCE_DIR) / "api" / "include" / name),
                                  std::regex("\\s*\\n\\s*\\*?\\s*"), " ");
    };
    const struct {
        const char* line;
        const char* header;  // null: the README alone
    } lines[] = {
        {"Error: TEXT", "VexoEcatSdk/ecUtl.h"},
        {"Message: TEXT", "VexoEcatSdk/ecUtl.h"},
        {"[VexoECAT] <Error> Immediate Answer Timeout!!! Network N gave command C (target T) of process P no answer "
         "within 200 ms: the request fails with -5020",
         "VexoEcatErrCode.h"},
        {"[VexoECAT] <Error> Immediate Answer Timeout!!! Network N gave command C (target T) of process P no answer "
         "within 200 ms: the request fails with -5020",
         "VexoEcatSdk.h"},
        {"vexoecatd: VexoECATMaster0: a client is dropped: ", "VexoEcatSdk/ecGn.h"},
        {"[VexoECAT] <Error> The immediate answer of network N to command C (target T) of process P holds B bytes, "
         "more than 492: the request fails with -5020",
         nullptr},
        {"[VexoECAT] [ERROR] Early answer list full: answer of Seq=S dropped (N dropped)", nullptr},
        {"[VexoECAT] -- VexoECATDevice::API_CommadToDSP (): ec=-5001", nullptr},
        {"[VexoECAT] OutPDO unit table of N slaves: no memory", nullptr},
        {"vexoecatd: VexoECATMaster0: N request(s) still pending when the handle closed", nullptr},
        {"vexoecatd: VexoECATMaster0: a request of kind K did not complete in time", nullptr},
        {"vexoecatd: VexoECATMaster0: a handle did not close; left open", nullptr},
        {"vexoecatd: left out N more line(s) brought about by clients of user U", nullptr},
        {"vexoecatd: stopping on signal", nullptr},
        {"vexoecatd: serving ", nullptr},
    };
    for (const auto& entry : lines) {
        SCOPED_TRACE(entry.line);
        EXPECT_NE(readme.find(entry.line), std::string::npos) << "the README does not show it";
        if (std::string(entry.line).starts_with("vexoecatd: s")) continue;  // the host's own, told apart from the section
        EXPECT_NE(section.find(entry.line), std::string::npos) << "the section does not explain it";
        if (entry.header != nullptr) {
            EXPECT_NE(header(entry.header).find(entry.line), std::string::npos) << entry.header << " does not explain it";
        }
    }
}

// As the run block says: a host started with --background writes on the
// standard error it was started with until it ends, so a reader of that
// stream meets its end only then.
TEST(ReadmeCommands, TheHostKeepsItsStandardErrorUntilItEndsAsTheRunBlockSays) {
    EXPECT_NE(ReadmeText().find("The host keeps the standard error it was started with, the block's, until it ends"),
              std::string::npos);
    testing_support::ScopedInstanceRoot root;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const fs::path out = root.Path() / "host.out";
    const std::string program = fixtures::SpawnedHost::BuiltProgram().string();
    testing_support::ChildProcess start([&] {
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (outFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) return 126;
        ::execl(program.c_str(), "vexoecatd", "--root", root.Path().c_str(), "--no-realtime", "--background", nullptr);
        return 127;
    });
    ::close(ends[1]);
    const int reader = ends[0];
    ASSERT_EQ(start.Wait(std::chrono::seconds(60)), 0);
    const pid_t host = std::stoi(testing_support::ReadFile(out));
    // Reads what is there (waiting up to `wait` for more); false at the end of the stream.
    std::string said;
    const auto read = [&](int wait) {
        pollfd ready{reader, POLLIN, 0};
        while (::poll(&ready, 1, wait) == 1) {
            char buffer[4096];
            const ssize_t got = ::read(reader, buffer, sizeof buffer);
            if (got <= 0) return false;
            said.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    };
    EXPECT_TRUE(read(0)) << "the stream ended while the host serves\n" << said;
    EXPECT_NE(said.find("vexoecatd: serving 1 device(s)"), std::string::npos) << said;
    ASSERT_EQ(::kill(host, SIGTERM), 0);
    EXPECT_FALSE(read(60000)) << "the stream did not end with the host";
    EXPECT_NE(said.find("vexoecatd: stopping on signal 15"), std::string::npos) << said;
    ::close(reader);
}

TEST(ReadmeCommands, TheAreaLabelsItNamesAreTheSuites) {
    const std::string text = ReadmeText();
    const std::string opening = "each test carries its area's name as its label: ";
    const auto from = text.find(opening);
    ASSERT_NE(from, std::string::npos) << "the README names no area labels";
    const auto to = text.find(';', from);
    ASSERT_NE(to, std::string::npos);
    std::set<std::string> named;
    const std::string list = text.substr(from + opening.size(), to - from - opening.size());
    const std::regex item("[a-z_0-9]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator(); ++it) {
        named.insert(it->str());
    }
    // An area is a folder of tests/ that adds tests of its own.
    std::set<std::string> areas;
    for (const auto& entry : fs::directory_iterator(fs::path(VEXO_SOURCE_DIR) / "tests")) {
        if (testing_support::ReadFile(entry.path() / "CMakeLists.txt").find("vexo_discover_tests(") != std::string::npos) {
            areas.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(named, areas);
}

TEST(ReadmeCommands, TheProgramItsCompileLineBuildsInTheCheckoutIsIgnoredByGit) {
    const std::string line = ReadmeLine("Writing an application", "cc ");
    std::smatch output;
    ASSERT_TRUE(std::regex_search(line, output, std::regex("-o ([^ ]+)"))) << line;
    testing_support::ScopedInstanceRoot root;
    // The checkout may be another user's, which git then reads only when told to.
    const auto git = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/env", "git", "-c", "safe.directory=*"});
        return RunIn(arguments, VEXO_SOURCE_DIR, root.Path() / "git.log");
    };
    const Outcome tree = git({"rev-parse", "--is-inside-work-tree"});
    if (tree.status != 0) GTEST_SKIP() << "the sources are not a git checkout here: " << tree.out;
    const Outcome ignored = git({"check-ignore", "--no-index", output[1].str()});
    EXPECT_EQ(ignored.status, 0) << output[1] << " is not ignored\n" << ignored.out;
}

}  // namespace
}  // namespace examples_test

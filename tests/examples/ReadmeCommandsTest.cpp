// What the README says about the commands a newcomer runs besides its
// blocks: the packages the first run installs are the ones it names, and a
// plain user without sudo is told what to ask for; the test areas it names
// are the suite's, and the program its compile line builds in the checkout
// is one git ignores.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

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

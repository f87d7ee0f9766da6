// The first application as the README tells a user to build it: the
// compile line of its "Writing an application" section, run as it stands
// from a folder laid out as the repository with its build tree in build/,
// builds examples/firstapp.c apart from the project's build. The program
// then runs against vexoecatd, and the machine shows what it did: the axis
// at its target, the outputs at the slaves' terminals.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "BoardDescription.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace examples_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ReadFile;

// The first line of a fenced block in the README's section `section` that
// begins with `start`.
std::string ReadmeLine(const std::string& section, const std::string& start) {
    std::ifstream in(README_PATH);
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## ")) inSection = line == "## " + section;
        if (!inSection) continue;
        if (line.starts_with("```")) inBlock = !inBlock;
        else if (inBlock && line.starts_with(start)) return line;
    }
    return "";
}

struct Outcome {
    std::optional<int> status;
    std::string out;
};

// Runs `argv` in `folder` with its output (both streams) in `log`.
Outcome RunIn(std::vector<std::string> argv, const fs::path& folder, const fs::path& log,
            std::chrono::seconds limit = std::chrono::seconds(120)) {
    ChildProcess child([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(folder.c_str()) != 0) return 126;
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
    });
    Outcome outcome;
    outcome.status = child.Wait(limit);
    outcome.out = ReadFile(log);
    return outcome;
}

// The number after `key` in `text`, if any.
std::optional<double> NumberAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stod(text.substr(at + key.size()));
}

TEST(FirstApp, BuildsWithTheReadmesCompileLineAndDrivesTheMachine) {
    testing_support::ScopedInstanceRoot root;
    const std::string line = ReadmeLine("Writing an application", "cc ");
    ASSERT_NE(line.find("examples/firstapp.c"), std::string::npos) << "no compile line for it: " << line;

    // A folder laid out as the repository after `make`: the sources and build/.
    const fs::path repo = root.Path() / "repo";
    fs::create_directories(repo);
    fs::create_directory_symlink(fs::path(VEXO_SOURCE_DIR) / "api", repo / "api");
    fs::create_directory_symlink(fs::path(VEXO_SOURCE_DIR) / "examples", repo / "examples");
    fs::create_directory_symlink(VEXO_BUILD_DIR, repo / "build");
    // A sanitized build's library needs its runtime in the program too.
    const std::string sanitize = VEXO_SANITIZE_FLAGS;
    const Outcome built =
        RunIn({"/bin/sh", "-c", line + (sanitize.empty() ? "" : " " + sanitize)}, repo, root.Path() / "cc.log");
    ASSERT_EQ(built.status, 0) << line << "\n" << built.out;
    ASSERT_TRUE(fs::exists(repo / "firstapp"));

    // The machine: vexoecatd's built-in board, its network 0's saved configuration in place.
    sim::WriteVxcFile(root.ConfigHome() / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
    fixtures::SpawnedHost host(root.Path());
    const Outcome ran = RunIn({(repo / "firstapp").string()}, repo, root.Path() / "firstapp.log");
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("network 0: OP"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("done"), std::string::npos) << ran.out;

    const auto sim = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {VEXOECAT_SIM_PATH, "--root", root.Path().string()});
        return RunIn(args, repo, root.Path() / "sim.log", std::chrono::seconds(60)).out;
    };
    // Axis 0 moved 10 mm of 1000 counts; digital output 0 is the first of
    // slave 3, analog output 0 the first of slave 5.
    const std::string axis = sim({"axis", "0"});
    EXPECT_EQ(NumberAfter(axis, "machine-position="), 10000.0) << axis;
    EXPECT_NE(sim({"outputs", "3"}).find("digital-outputs=0x00000001"), std::string::npos) << sim({"outputs", "3"});
    const std::string analog = sim({"outputs", "5"});
    const auto channel0 = analog.find("analog-output 0:");
    ASSERT_NE(channel0, std::string::npos) << analog;
    const std::optional<double> volts = NumberAfter(analog.substr(channel0), "value=");
    ASSERT_TRUE(volts) << analog;
    EXPECT_NEAR(*volts, 2.5, 20.0 / 65535) << analog;
}

}  // namespace
}  // namespace examples_test

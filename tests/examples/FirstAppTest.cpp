// The first application as the README tells a user to build it: the
// compile line of its "Writing an application" section, run as it stands
// from a folder laid out as the repository with its build tree in build/,
// builds examples/firstapp.c apart from the project's build. The program
// then runs against vexoecatd, and the machine shows what it did: the axis
// at its target, the outputs at the slaves' terminals.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SpawnedHost.h"
#include "TestRoot.h"
#include "UserTree.h"
#include "BoardDescription.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace examples_test {
namespace {

namespace fs = std::filesystem;

// The number after `key` in `text`, if any.
std::optional<double> NumberAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stod(text.substr(at + key.size()));
}

TEST(FirstApp, BuildsWithTheReadmesCompileLineAndDrivesTheMachine) {
    testing_support::ScopedInstanceRoot root;
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;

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

// Where no host serves the root, the load fails with -15 and the program
// asks whether vexoecatd runs there, as where the host serves no board.
TEST(FirstApp, WithoutAHostItAsksWhetherVexoecatdRuns) {
    testing_support::ScopedInstanceRoot root;  // no host serves it
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;
    const Outcome ran = RunIn({(repo / "firstapp").string()}, repo, root.Path() / "firstapp.log");
    EXPECT_EQ(ran.status, 1) << ran.out;
    EXPECT_NE(ran.out.find("ecGn_LoadDevice failed (error -15)\n"
                           "no board found: is vexoecatd running on this instance root?\n"),
              std::string::npos)
        << ran.out;
}

}  // namespace
}  // namespace examples_test

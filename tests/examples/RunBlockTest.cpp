// The README's block that runs the first application, taken out of the
// README and run by bash as it stands, from a folder laid out as the
// repository with firstapp built by the README's compile line: the host it
// starts serves before the application loads, the application reaches OP
// and does its work, and the block stops the host again. Only the block's
// instance root is the test's own, so that tests running side by side, and
// a user's own /tmp/vexoecat-app, are left alone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "HostPresence.h"
#include "HostRoot.h"
#include "TestRoot.h"
#include "UserTree.h"
#include "WaitUntil.h"

namespace examples_test {
namespace {

namespace fs = std::filesystem;

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(ReadmeRunBlock, RunsAsWrittenAndStopsItsHost) {
    testing_support::ScopedInstanceRoot root;
    std::string problem;
    const fs::path repo = RepositoryWithFirstApp(root.Path(), problem);
    ASSERT_FALSE(repo.empty()) << problem;
    const std::string written = ReadmeBlock("Writing an application", "vexoecatd");
    ASSERT_NE(written.find("./firstapp"), std::string::npos) << written;
    const std::string readmeRoot = "/tmp/vexoecat-app";
    ASSERT_NE(written.find(readmeRoot), std::string::npos) << written;
    const fs::path appRoot = root.Path() / "app";
    const std::string block = Replaced(written, readmeRoot, appRoot.string());

    // In a process group of its own, so that whatever the block leaves
    // running is stopped below.
    const fs::path log = root.Path() / "block.log";
    testing_support::ChildProcess shell([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::setpgid(0, 0) != 0 || fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(repo.c_str()) != 0) {
            return 126;
        }
        ::execl("/bin/bash", "bash", "-e", "-c", block.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    const std::optional<int> status = shell.Wait(std::chrono::seconds(180));
    const fs::path interfaceFolder = host::DeviceInterfaceFolder(appRoot);
    const bool hostStopped =
        fixtures::WaitUntil([&] { return !vexo::IsServed(interfaceFolder.c_str()); }, std::chrono::seconds(30));
    ::kill(-shell.Pid(), SIGKILL);

    const std::string out = testing_support::ReadFile(log);
    EXPECT_EQ(status, 0) << block << "\n" << out;
    EXPECT_NE(out.find("network 0: OP"), std::string::npos) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    EXPECT_TRUE(hostStopped) << "the block leaves its host running\n" << block;
}

}  // namespace
}  // namespace examples_test

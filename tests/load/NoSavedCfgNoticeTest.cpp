// A network with slaves that finds no saved configuration at load still
// loads (a missing file is no error), but at trace level 1 the debug output
// says which network has none and the path the library looked at; a network
// without slaves, or one whose file is there, says nothing.

#include <chrono>
#include <string>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "LoadFixture.h"
#include "TestRoot.h"

namespace load_test {
namespace {

constexpr const char* kMark = "--mark--";

class NoSavedCfgNoticeTest : public DeviceLoadTest {
 protected:
    void TearDown() override {
        DeviceLoadTest::TearDown();
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
    }

    // Traces at level 1 to the debugger output of the host's instance root.
    void TraceAtLevelOne() {
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        testing_support::WriteFile(host_->Root() / "config" / "DUVESSA" / vexo::kLibCfgFileName,
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=1\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
        listener_.emplace();
        ASSERT_TRUE(listener_->IsListening());
    }

    // Everything written to the debug output so far, as one text.
    std::string Collected() {
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        while (auto text = listener_->Receive(30s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    std::optional<win::DebugOutputListener> listener_;
};

TEST_F(NoSavedCfgNoticeTest, ANetworkWithSlavesSaysItHasNoSavedConfigurationAndWhereItLooked) {
    struct Case {
        const char* what;
        bool fileForPort0;
    } const cases[] = {
        {"no saved file", false},
        {"a saved file for the network with slaves", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
        TraceAtLevelOne();
        const std::filesystem::path file = host_->Root() / "config" / "DUVESSA" / sim::VxcFileName(0, 0);
        if (c.fileForPort0) {
            const sim::VxcNetwork network = sim::DescribeVxc(sim::DefaultBoardDescription().networks[0]);
            sim::WriteVxcFile(file, sim::VxcImage(network).Bytes());
        }

        int err = -1;
        ASSERT_EQ(ecGn_LoadDevice(&err), 1);
        EXPECT_EQ(err, 0) << "a missing file is no error";
        const std::string output = Collected();
        if (c.fileForPort0) {
            EXPECT_EQ(output.find("saved configuration"), std::string::npos) << output;
        } else {
            EXPECT_NE(output.find("Network 0 (board 0, port 0) has "), std::string::npos) << output;
            EXPECT_NE(output.find("no saved configuration: " + file.string() + " does not exist"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("answers -30"), std::string::npos) << output;
            EXPECT_EQ(output.find("Network 1"), std::string::npos) << "port 1 has no slaves\n" << output;
            int axisErr = 0;
            ecmSxCfg_GetUnitDist(0, 0, &axisErr);
            EXPECT_EQ(axisErr, ecErr_BadAxis) << "what the notice says";
        }

        ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
        listener_.reset();
        host_.reset();
    }
    Serve();  // for TearDown
}

// The way a user turns the trace on: the three setters before the first
// load, while the settings folder is not made yet; the load's notice then
// reaches the trace file.
TEST_F(NoSavedCfgNoticeTest, TheSettersBeforeTheFirstLoadTurnTheTraceOnWithoutASettingsFolder) {
    Serve({sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, /*realDownloads=*/true);
    vexo::_ecGn_ForgetLibCfgPath();
    vexo::_ecDlog_InitState();
    const std::filesystem::path settings = host_->Root() / "config" / "DUVESSA";
    ASSERT_FALSE(std::filesystem::exists(settings));
    const std::filesystem::path traces = host_->Root() / "trace";

    int err = -1;
    EXPECT_EQ(ecDlog_SetLogType(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecDlog_SetFilePath((traces / "app.log").c_str(), &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecDlog_SetLogLevel(1, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(ecGn_LoadDevice(&err), 1);
    EXPECT_EQ(err, 0);

    const std::string notice = "no saved configuration: " + (settings / sim::VxcFileName(0, 0)).string();
    std::string written;
    EXPECT_TRUE(WaitUntil([&] {
        written.clear();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(traces, ec)) {
            if (entry.path().filename().string().starts_with("app_")) written += testing_support::ReadFile(entry.path());
        }
        return written.find(notice) != std::string::npos;
    }, 30s)) << written;
    ASSERT_EQ(ecGn_UnloadDevices(&err), 1);
}

}  // namespace
}  // namespace load_test

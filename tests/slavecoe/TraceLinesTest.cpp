// The trace lines of the slave exports of this area, as the debugger target
// receives them with every call traced: entry lines with their argument
// formats, the data lines of transfers and initial values, the exit lines
// (a record's address as "Ret"), and the house-keeping's synchronisation
// routine that writes its exit line only.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "SlaveNetFixture.h"
#include "TestRoot.h"
#include "network/OutputSync.h"

namespace slavecoe_test {
namespace {

using namespace std::chrono_literals;

// Ends a collection. It is compared with a whole message, so a trace line that merely contained it
// would not stop the reading.
constexpr const char* kMark = "--mark--";

class TraceLinesTest : public SlaveNetTest {
 protected:
    // The remembered path and logging state are dropped first, so that the settings loaded here
    // come from the file written here and not from an earlier test. The listener comes last and
    // must be there before the first call whose lines are wanted.
    void TraceEverything() {
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        testing_support::WriteFile(host_->Root() / "config" / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
        listener_.emplace();
        ASSERT_TRUE(listener_->IsListening());
    }
    // The logging state and path are reset again after the base class has shut down, so the
    // tracing switched on here doesn't carry over to later tests.
    void TearDown() override {
        SlaveNetTest::TearDown();
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
    }
    // Everything traced since the last call, as one text.
    std::string Collected() {
        // The mark takes the same way as the trace lines, so once it arrives, what was traced
        // before it has arrived too.
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        // The five seconds apply to each message, not to the whole collection, and only run out if
        // the mark is lost.
        while (auto text = listener_->Receive(5s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        // ASSERT macros can't be used in a function that returns a value, so the failure is
        // recorded and the text gathered so far is handed back.
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    std::optional<win::DebugOutputListener> listener_;
};

TEST_F(TraceLinesTest, EntryDataAndExitLines) {
    Start();
    TraceEverything();
    const std::uint16_t outputs = StationAddress(kOutputs);
    // The initial value cases below work only with the unit in mode 2. The lines this call traces
    // are collected and thrown away, so they don't mix with the first case.
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, outputs, 0, 2, nullptr), 1);
    Collected();

    struct Case {
        const char* name;
        std::function<void()> call;
        // Pieces that end in "0x" stop just before a pointer, whose value differs from run to run.
        std::vector<std::string> expected;  // pieces, in this order
    };
    // Static variables can be used in the lambdas without being captured, and desc keeps its
    // pointer for the release at the end.
    static std::uint32_t vendor;
    static const std::uint8_t mode = 9;
    static const std::uint8_t pattern[2] = {0x5A, 0xA5};
    static std::uint8_t back[4];
    static TEcSdoObjDesc* desc;
    // The order matters: the initial value read relies on the pattern written by the case before
    // it. Starting at offset 1 of a 2-byte unit with room for 4, it gets one byte, so the data
    // line shows just a5 and Ret is 1. The refused read names slave 6, one past the last of six,
    // and has no data line to look for.
    const Case cases[] = {
        {"read by index",
         [] { ecSlv_ReadCoeSdo_A(0, kDrive2, 0x1018, 1, 0, 4, &vendor, nullptr); },
         {"<ENTER> ecSlv_ReadCoeSdo_A (0x0, 0, 0x1018, 1, 0, 4, 0x", "[out] pBuf[] = (HEX){5a 0e 00 00}\n",
          "ecSlv_ReadCoeSdo_A(): Ret=4, Err=0\n\n"}},
        {"write by address",
         [] { ecSlv_WriteCoeSdo(0, 1, 0x6060, 0, 0, 1, &mode, nullptr); },
         {"<ENTER> ecSlv_WriteCoeSdo (0x0, 0x1, 0x6060, 0, 0, 1, 0x", "[in] pData[] = (HEX){09}\n",
          "ecSlv_WriteCoeSdo(): Ret="}},
        {"refused read",
         [] { ecSlv_ReadCoeSdo_A(0, 6, 0x1018, 1, 0, 4, &vendor, nullptr); },
         {"<ENTER> ecSlv_ReadCoeSdo_A (0x0, 6, ", "ecSlv_ReadCoeSdo_A(): Ret=0, Err=-25\n"}},
        {"object description",
         [] { desc = ecSlv_SdoInfo_GetObjDesc_A(0, kDrive2, 0x1018, nullptr); },
         {"<ENTER> ecSlv_SdoInfo_GetObjDesc_A (0x0, 0, 0x1018, 0x", "ecSlv_SdoInfo_GetObjDesc_A(): Ret="}},
        {"initial value",
         [] { ecSlv_OutPDO_SetInitVal(0, 0x1004, 0, 0, 2, pattern, nullptr); },
         {"<ENTER> ecSlv_OutPDO_SetInitVal (0x0, 0x1004, 0, 0, 2, 0x", "[in] pData[] = (HEX){5a a5}\n",
          "ecSlv_OutPDO_SetInitVal(): Ret=1, Err=0\n\n"}},
        {"initial value read",
         [] { ecSlv_OutPDO_GetInitVal(0, 0x1004, 0, 1, 4, back, nullptr); },
         {"<ENTER> ecSlv_OutPDO_GetInitVal (0x0, 0x1004, 0, 1, 4, 0x", "[out] pBuf[] = (HEX){a5}\n",
          "ecSlv_OutPDO_GetInitVal(): Ret=1, Err=0\n\n"}},
        {"output synchronisation",
         [] { vexo::_ecSlv_SyncOPDO_A(0, kOutputs, nullptr); },
         {"_ecSlv_SyncOPDO_A(): Ret=1, Err=0\n\n"}},
    };
    // The cases spell out 0x1004 in calls and expected text, so another address would make their
    // failures misleading.
    ASSERT_EQ(outputs, 0x1004) << "the configuration the cases name";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Collecting after each call keeps the lines of one case out of the search of the next.
        const std::string text = Collected();
        std::size_t at = 0;
        for (const std::string& piece : c.expected) {
            // The search goes on behind the piece found last, so the pieces must come in the
            // listed order, while other text may stand between them.
            const std::size_t found = text.find(piece, at);
            ASSERT_NE(found, std::string::npos) << "missing \"" << piece << "\" in:\n" << text;
            at = found + piece.size();
        }
        if (std::string(c.name) == "output synchronisation") {
            // A missing entry line can't be expressed as an expected piece, so this case checks
            // for it separately.
            EXPECT_EQ(text.find("<ENTER>"), std::string::npos) << "no entry line";
        }
    }
    // The object description case filled desc; it is given back only now, so the release has its
    // own trace to check.
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, desc, nullptr), 1);
    const std::string release = Collected();
    EXPECT_NE(release.find("<ENTER> ecSlv_SdoInfo_ReleaseData (0x0, 0, 0x"), std::string::npos) << release;
}

}  // namespace
}  // namespace slavecoe_test

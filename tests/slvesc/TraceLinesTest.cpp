// The trace lines of the slave exports as the debugger target receives them
// with every call traced: entry lines with the arguments, the data lines of
// register and SII transfers, the output line of the type information, and
// the exit lines of calls refused early. (Debugger output drops texts that
// come in a burst, so each case traces only a few lines.)

#include "SlvEscFixture.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "TestRoot.h"

namespace slvesc_test {
namespace {

using namespace std::chrono_literals;
constexpr const char* kMark = "--mark--";

class SlaveTraceLines : public SlaveAccessTest {
 protected:
    // Traces every call from now on, to a listener in the test's instance root.
    void Trace() {
        listener_.emplace();
        ASSERT_TRUE(listener_->IsListening());
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        testing_support::WriteFile(host_->Root() / "config" / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
        Collected();
    }
    void TearDown() override {
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
        SlaveAccessTest::TearDown();
    }
    std::string Collected() {
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        while (auto text = listener_->Receive(5s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    std::optional<win::DebugOutputListener> listener_;
};

TEST_F(SlaveTraceLines, EntryDataAndExitLines) {
    Start();
    const std::uint8_t pattern[3] = {0xA1, 0x02, 0xFF};
    ASSERT_GT(ecSlv_WriteReg_A(0, 2, 0x0F00, 3, pattern, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(Trace());

    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;  // pieces, in this order
    };
    static std::uint8_t buffer[8];
    static TEcSlvTypeInfo type;
    const Case cases[] = {
        {"register read",
         [] { ecSlv_ReadReg_A(0, 2, 0x0F00, 3, buffer, nullptr); },
         {"<ENTER> ecSlv_ReadReg_A (0x0, 2, 0xf00, 3, 0x", "[out] pBuf[] = (HEX){a1 02 ff}\n",
          "ecSlv_ReadReg_A(): Ret=3, Err=0\n\n"}},
        {"fast register write",
         [&] { ecSlv_WriteReg_FF(0, StationOf(2), 0x0F00, 2, pattern, nullptr); },
         {"<ENTER> ecSlv_WriteReg_FF (0x0, 0x1003, 0xf00, 2, 0x", "\n [in] pData[] = (HEX){a1 02}\n",
          "ecSlv_WriteReg_FF(): Ret="}},
        {"SII read",
         [] { ecSlv_ReadEEPR_A(0, 2, 8, 2, buffer, nullptr); },
         {"<ENTER> ecSlv_ReadEEPR_A (0x0, 2, 0x8, 2, 0x", "[out] pBuf[] = (HEX){5a 0x0e}\n",
          "ecSlv_ReadEEPR_A(): Ret=2, Err=0\n\n"}},
        {"register read refused for its size",
         [] { ecSlv_ReadReg_A(0, 2, 0, 401, buffer, nullptr); },
         {"<ENTER> ecSlv_ReadReg_A (0x0, 2, 0x0, 401, 0x", "ecSlv_ReadReg_A(): Ret=0, Err=-60\n"}},
        {"type information",
         [] { ecSlv_GetTypeInfo_A(0, 1, &type, nullptr); },
         {"<ENTER> ecSlv_GetTypeInfo_A (0, 1, 0x",
          "[out] DI={CH=65535, Num=0}, DO={CH=65535, Num=0}, AI={CH=65535, Num=0}, AO={CH=65535, Num=0}, "
          "Servo={CH=2, Num=1}\n",
          "ecSlv_GetTypeInfo_A(): Ret=1, Err=0\n\n"}},
        {"unknown station address",
         [] { ecSlv_GetAlState(0, 0x7777, nullptr); },
         {"<ENTER> ecSlv_GetAlState (0x0, 0x7777, 0x", "ecSlv_GetAlState(): Ret=0, Err=-25\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const std::string text = Collected();
        std::size_t at = 0;
        for (const std::string& piece : c.expected) {
            const std::size_t found = text.find(piece, at);
            ASSERT_NE(found, std::string::npos) << "missing \"" << piece << "\" in:\n" << text;
            at = found + piece.size();
        }
    }
}

}  // namespace
}  // namespace slvesc_test

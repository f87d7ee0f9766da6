// The trace lines of the image exports whose values are not plain ints:
// floats cut to integers, addresses by their low 32 bits, the value of a
// float write by its bits, the listing of a copied buffer.

#include <string>

#include "ApiCallFrame.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "NetImgFixture.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"
#include "network/ImageAccess.h"

namespace netimg_test {
namespace {

using namespace vexo;
using namespace std::chrono_literals;

// Collected() compares this with one whole received text, line end included, so the mark has to
// arrive as a message of its own.
constexpr const char* kMark = "--mark--\n";

class ImageTrace : public NetImgTest {
 protected:
    // The settings file is written under the test's own root before the settings are loaded, and
    // the remembered path is dropped first so that a path from an earlier test is not reused.
    // LogLevel=4 is the level the second test also uses for its traced round.
    void SetUp() override {
        NetImgTest::SetUp();
        _ecGn_ForgetLibCfgPath();
        _ecDlog_InitState();
        testing_support::WriteFile(root_.ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        _ecDlog_LoadSettings(false);
    }
    // Logger state and remembered path are dropped here too, so that neither outlives this test's
    // root directory.
    void TearDown() override {
        _ecDlog_InitState();
        _ecGn_ForgetLibCfgPath();
        NetImgTest::TearDown();
    }

    // Everything the debugger target got since the last call, as one text.
    std::string Collected() {
        // The mark takes the same way as the trace lines, so whatever arrives before it came from
        // earlier calls. Reading up to it also empties the listener for the next collection. The 5
        // s limit applies to each message, not to the whole loop.
        _ecDlog_LogMsg("%s", kMark);
        std::string all;
        while (auto text = listener_.Receive(5s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    // As members, both exist before SetUp() runs, so the root is there when the settings file is
    // written.
    testing_support::ScopedInstanceRoot root_;
    win::DebugOutputListener listener_;
};

TEST_F(ImageTrace, ExitAndEntryLinesOfFloatsAddressesAndBuffers) {
    ASSERT_TRUE(listener_.IsListening());
    // -7.9 is cut toward zero to -7, not rounded to -8. 3e10 does not fit an int, and the trace is
    // expected to show the largest int, 2147483647.
    StoreImageValue(In(), 8, -7.9f);
    StoreImageValue(In(), 12, 3e10f);
    int err = 0;
    ecNet_InPDO_GetData_R32(kNet, 8, &err);
    ecNet_InPDO_GetData_R32(kNet, 12, nullptr);
    std::string text = Collected();
    EXPECT_NE(text.find("<ENTER> ecNet_InPDO_GetData_R32 (0x0, 8, 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_InPDO_GetData_R32(): Ret=-7, Err=0\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_InPDO_GetData_R32(): Ret=2147483647, Err=0\n\n"), std::string::npos) << text;

    // 2047 is the last valid offset. The address is expected as a signed int, so low 32 bits of
    // 0x80000000 or more appear as a negative number.
    const std::uint8_t* address = ecNet_OutPDO_GetBufPtr(kNet, 2047, nullptr);
    text = Collected();
    EXPECT_NE(text.find("Ret=" + std::to_string(static_cast<int>(TraceAddr(address))) + ", Err=0"),
              std::string::npos)
        << text;

    // 1.5f has the bits 0x3fc00000. The I8 value -1 is expected sign-extended to 0xffffffff, and
    // its offset 2048 is one past the image, so the call is traced on entry but ends with Ret=0,
    // Err=-60.
    ecNet_OutPDO_SetData_R32(kNet, 5, 1.5f, nullptr);
    ecNet_OutPDO_SetData_I8(kNet, 2048, -1, nullptr);
    text = Collected();
    EXPECT_NE(text.find("ecNet_OutPDO_SetData_R32 (0x0, 5, 0x3fc00000, 0x0): "), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_OutPDO_SetData_I8 (0x0, 2048, 0xffffffff, 0x0): "), std::string::npos) << text;
    EXPECT_NE(text.find("Ret=0, Err=-60\n\n"), std::string::npos) << text;

    const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    ecNet_OutPDO_SetData(kNet, 0, 3, bytes, nullptr);
    text = Collected();
    EXPECT_NE(text.find("[out] pBuf[] = 01 \n00ab \n00ff \n"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_OutPDO_SetData(): Ret=1, Err=0"), std::string::npos) << text;
}

// The typed exports answer alike whether the call is traced or not, and a
// traced call ends as every export does: an early exit line after a failed
// network check, a closing blank line otherwise.
TEST_F(ImageTrace, TracedAndUntracedCallsAnswerAlike) {
    ASSERT_TRUE(listener_.IsListening());
    // Gives nonzero data at the offsets read: bytes 64 to 67 are C0 C7 CE D5. A successful read
    // therefore differs from the 0 returned on refusal.
    for (std::size_t i = 0; i < sizeof In().Bytes; ++i) In().Bytes[i] = static_cast<std::uint8_t>(i * 7);
    enum class Arrange { Nothing, NotCycling, NotCyclingWhileBuilding, NoViews };
    // The offsets choose the access path for a 4-byte value: 67 covers bytes 67 to 70 inside the
    // word 64 to 71, 70 runs to 73 and crosses into the word at 72, 2044 ends on the last byte,
    // and 2045 would need byte 2048.
    struct Case {
        const char* what;
        int net;
        int offset;
        Arrange arrange;
        int err;
        // Null means that only the answers are compared, not the trace text.
        const char* exitText;  // the end of the traced call's exit line
    } const cases[] = {
        {"aligned", kNet, 64, Arrange::Nothing, 0, "Err=0\n\n"},
        {"inside one word", kNet, 67, Arrange::Nothing, 0, "Err=0\n\n"},
        {"across two words", kNet, 70, Arrange::Nothing, 0, "Err=0\n\n"},
        {"last bytes", kNet, 2044, Arrange::Nothing, 0, "Err=0\n\n"},
        {"no such network", 5, 64, Arrange::Nothing, ecErr_BadNet, "Err=-20\n"},
        {"not cycling", kNet, 64, Arrange::NotCycling, ecErr_NetNotCycling, "Err=-9\n"},
        {"not cycling, tables being built", kNet, 64, Arrange::NotCyclingWhileBuilding, 0, "Err=0\n\n"},
        {"negative offset", kNet, -1, Arrange::Nothing, ecErr_OutOfRange, "Err=-60\n\n"},
        {"past the image", kNet, 2045, Arrange::Nothing, ecErr_OutOfRange, "Err=-60\n\n"},
        {"no views", kNet, 64, Arrange::NoViews, ecErr_NoInPdoImage, nullptr},
    };
    // Sets the cycling and building flags on every call, so arrange(Nothing) undoes them. It does
    // not bring back cleared image pointers; the loop restores those from its saved copies.
    const auto arrange = [this](Arrange what) {
        SetCycling(what != Arrange::NotCycling && what != Arrange::NotCyclingWhileBuilding);
        g_bBuildingHostTables = what == Arrange::NotCyclingWhileBuilding;
        if (what == Arrange::NoViews) {
            Entry().InPdo = nullptr;
            Entry().OutPdo = nullptr;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t value[2] = {};
        std::uint8_t written[2] = {};
        // Starting at 1, which no case expects, shows that the export really wrote the error, even
        // when it is 0.
        int err[2] = {1, 1};
        int writeErr[2] = {1, 1};
        PdoImage* const in = Entry().InPdo;
        PdoImage* const out = Entry().OutPdo;
        // Round 0 runs at level 0, round 1 at level 4. Reads use the input image and writes the
        // output image, so the first round cannot change what the second one reads. The written
        // value ends in the round number, so 0xC0FFEE01 found afterwards proves that the traced
        // write took effect.
        for (int traced = 0; traced < 2; ++traced) {
            g_DlogLogLevel.store(traced != 0 ? 4 : 0);
            arrange(c.arrange);
            value[traced] = ecNet_InPDO_GetData_D(c.net, c.offset, &err[traced]);
            written[traced] = ecNet_OutPDO_SetData_U32(c.net, c.offset, 0xC0FFEE00u + traced, &writeErr[traced]);
            Entry().InPdo = in;
            Entry().OutPdo = out;
            arrange(Arrange::Nothing);
        }
        EXPECT_EQ(err[0], c.err);
        EXPECT_EQ(err[1], c.err);
        EXPECT_EQ(value[0], value[1]);
        EXPECT_EQ(value[0] != 0, c.err == 0);
        EXPECT_EQ(writeErr[0], writeErr[1]);
        EXPECT_EQ(written[0], written[1]);
        EXPECT_EQ(written[0], c.err == 0 ? 1 : 0);
        if (c.err == 0) {
            EXPECT_EQ(LoadImageValue<std::uint32_t>(Out(), static_cast<std::size_t>(c.offset)), 0xC0FFEE01u);
            EXPECT_EQ(value[0], LoadImageValue<std::uint32_t>(In(), static_cast<std::size_t>(c.offset)));
        }
        const std::string text = Collected();
        if (c.exitText == nullptr) continue;
        const std::string exit = "ecNet_InPDO_GetData_D(): Ret=" + std::to_string(static_cast<int>(value[1])) + ", " + c.exitText;
        const auto at = text.find(exit);
        ASSERT_NE(at, std::string::npos) << text;
        // The search alone would also accept extra line ends. With "Err=-20\n" this rejects a
        // closing blank line, with "Err=0\n\n" a second one.
        EXPECT_NE(text.compare(at + exit.size(), 1, "\n"), 0) << "one line end too many:\n" << text;
        const auto enter = text.find("<ENTER> ecNet_OutPDO_SetData_U32");
        EXPECT_NE(enter, std::string::npos) << text;
        // First and last occurrence coincide only if there is a single entry line; a line from the
        // untraced round would separate them.
        EXPECT_EQ(enter, text.rfind("<ENTER> ecNet_OutPDO_SetData_U32")) << "traced once, in the traced round";
    }
    g_DlogLogLevel.store(4);
}

}  // namespace
}  // namespace netimg_test

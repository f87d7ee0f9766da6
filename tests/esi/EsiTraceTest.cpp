// The trace of the ecXml_ exports as the debugger target receives it with
// every call traced: entry and exit lines, the product parameter line, the
// attribute output line, and the simple calls a composite one makes.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "EsiFixture.h"
#include "LibCfgPath.h"

namespace esi_test {
namespace {

using namespace std::chrono_literals;

// Captures the text that traced calls send to the debugger output and compares it with the
// expected lines. SetUp writes an ini file that sets the logging, and the tests make calls and
// then collect what was sent. A mark sent through the same log ends each collection, so the next
// one starts with the call that follows. Expected pieces are matched in order and leave out values
// that vary, such as addresses.
constexpr const char* kMark = "--mark--";

class EsiTraceTest : public EsiTest {
 protected:
    // The remembered path and log state are dropped and the ini file is written before the
    // settings are loaded; the load has to come after both.
    void SetUp() override {
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        testing_support::WriteFile(root_.ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=5\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
        PutSample(kDrives);
    }
    // The base teardown runs with the trace settings still in force; they are dropped after it so
    // that they do not reach later tests in the process.
    void TearDown() override {
        EsiTest::TearDown();
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
    }
    // Joins the messages received until the mark comes back as a message of its own. The five
    // seconds apply to each wait, and a timeout fails the test but still returns what arrived.
    // Calls that ignore the result just discard earlier output.
    std::string Collected() {
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        while (auto text = listener_.Receive(5s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }
    // Each piece in order.
    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
        // Each search starts behind the last match, so equal pieces need separate occurrences;
        // after a missing piece the start stays put and the rest is still checked.
        std::size_t from = 0;
        for (const std::string& piece : pieces) {
            const std::size_t at = text.find(piece, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
            if (at != std::string::npos) from = at + piece.size();
        }
    }

    win::DebugOutputListener listener_;
};

TEST_F(EsiTraceTest, EntryOutputAndExitLines) {
    ASSERT_TRUE(listener_.IsListening());
    Collected();
    const TEcXmlHandle handle = Load(kDrives);
    ASSERT_NE(handle, -1);
    // The trace prints the result as a signed 32-bit number, so the handle is cut to its low 32
    // bits for the comparison.
    const std::string low = std::to_string(static_cast<int>(static_cast<std::uint32_t>(handle)));
    ExpectInOrder(Collected(), {"<ENTER> ecXml_LoadByFileName (" + FolderText() + ", " + kDrives + ", 0x0): ",
                                "ecXml_LoadByFileName(): Ret=" + low + ", Err=0\n\n"});

    // A composite call traces the simple calls it makes as calls of their own.
    char text[16];
    ASSERT_EQ(ecXml_FindReadElemAttr(handle, 1, "EtherCATInfo/Vendor", "FileVersion", text, sizeof text, nullptr), 1);
    ExpectInOrder(Collected(), {"<ENTER> ecXml_FindReadElemAttr (0x", ", 1, EtherCATInfo/Vendor, 0x",
                                "<ENTER> ecXml_FindElem (0x", "ecXml_FindElem(): Ret=1, Err=0\n\n",
                                "<ENTER> ecXml_ReadElemAttr (0x", "[out] szDataBuf[] = 7\n",
                                "ecXml_ReadElemAttr(): Ret=1, Err=0\n\n", "ecXml_FindReadElemAttr(): Ret=1, Err=0\n\n"});
    // The product's parameter line (on a handle that finds nothing at once).
    EXPECT_EQ(ecXml_FindDeviceByProdInfo(-1, &kVs200Rev1, nullptr), 0);
    // The inner find fails with -65 on the handle -1, yet the outer call ends with Err=0; the
    // trace shows both although no error pointer is passed.
    ExpectInOrder(Collected(),
                  {"<ENTER> ecXml_FindDeviceByProdInfo (0xffffffff, 0x",
                   "   [in] *pProdInfo ={ VendId=0x00000A3C, ProdCode=0x00020001, RevNo=0x00000001, SerNo=0x00000000}\n",
                   "ecXml_FindElem(): Ret=0, Err=-65\n", "ecXml_FindDeviceByProdInfo(): Ret=0, Err=0\n\n"});
    // An array and not a literal, since the conversion writes to its text; the entry line shows
    // the text from before that. 0x20001 is 131073.
    char number[] = "#x00020001";
    EXPECT_EQ(ecXml_Str2HexDec(number, nullptr), 0x20001);
    ExpectInOrder(Collected(), {"<ENTER> ecXml_Str2HexDec (#x00020001, 0x0): ", "ecXml_Str2HexDec(): Ret=131073, Err=0\n\n"});
    ASSERT_EQ(ecXml_FindElem(handle, 1, "EtherCATInfo/Descriptions/Devices/Device", nullptr), 1);
    Collected();

    EXPECT_EQ(ecXml_ReadElemAttr(handle, "Physics", text, sizeof text, nullptr), 1);
    ExpectInOrder(Collected(), {"<ENTER> ecXml_ReadElemAttr (0x", "[out] szDataBuf[] = YY\n",
                                "ecXml_ReadElemAttr(): Ret=1, Err=0\n\n"});
    EXPECT_EQ(ecXml_GetTagName(handle, nullptr, 4, nullptr), 0);
    ExpectInOrder(Collected(), {"<ENTER> ecXml_GetTagName (0x", ", 0x0, 4, 0x0): ",
                                "ecXml_GetTagName(): Ret=0, Err=-60\n"});
    ecXml_Unload(handle, nullptr);
    ExpectInOrder(Collected(), {"<ENTER> ecXml_Unload (0x", "ecXml_Unload(): Ret=void, Err=0\n"});
}

TEST_F(EsiTraceTest, LongAttributeTextsAreNotPrinted) {
    // The two lengths enclose the limit: 498 characters pass, 499 are replaced by the notice, and
    // the read itself returns 1 for both.
    Put("long.xml", "<Root Long=\"" + std::string(499, 'a') + "\" Fits=\"" + std::string(498, 'b') + "\"/>");
    const TEcXmlHandle handle = Load("long.xml");
    ASSERT_EQ(ecXml_FindElem(handle, 1, "Root", nullptr), 1);
    Collected();
    char text[600];
    ASSERT_EQ(ecXml_ReadElemAttr(handle, "Long", text, sizeof text, nullptr), 1);
    std::string traced = Collected();
    EXPECT_NE(traced.find("[out] szDataBuf[] = Data printing is canceled because data length is too much big\n"),
              std::string::npos)
        << traced;
    ASSERT_EQ(ecXml_ReadElemAttr(handle, "Fits", text, sizeof text, nullptr), 1);
    traced = Collected();
    EXPECT_EQ(traced.find("canceled"), std::string::npos) << traced;
}

}  // namespace
}  // namespace esi_test

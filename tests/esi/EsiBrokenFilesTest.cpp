// Files that are not well-formed, cut short or missing, and handles that name
// no document: each gives its error and nothing crashes.

#include <string>

#include "EsiFixture.h"

namespace esi_test {
namespace {

using EsiBrokenFilesTest = EsiTest;

// Cuts the sample at growing lengths, starting with the empty file, and expects the same refusal
// for each; the complete root element at the end shows that the cutting alone caused the refusals.
TEST_F(EsiBrokenFilesTest, TruncatedFilesAreRefusedWhereverTheyEnd) {
    // A file cut anywhere before its closing tag is not well-formed.
    const std::string whole = Sample(kDrives);
    const std::size_t end = whole.rfind("</EtherCATInfo>");
    ASSERT_NE(end, std::string::npos);
    int cuts = 0;
    // The closing tag has 15 characters, so end + 14 lacks just its last one. Lengths 0 to 64 are
    // tried one by one, then every 37th (101, 138, ...), which keeps the number of loads small.
    for (std::size_t size = 0; size <= end + 14; size += (size < 64 ? 1 : 37)) {
        Put("cut.xml", whole.substr(0, size));
        int err = 0;
        const TEcXmlHandle handle = ecXml_LoadByFileName(FolderText().c_str(), "cut.xml", &err);
        ASSERT_EQ(handle, -1) << "cut after " << size << " bytes";
        ASSERT_EQ(err, ecErr_FileOpen);
        ++cuts;
    }
    // Guards against a sample too short to test much: 65 cuts come from lengths 0 to 64, so at
    // least 86 must come from the steps of 37.
    EXPECT_GT(cuts, 150);
    Put("cut.xml", whole.substr(0, end + 15));
    EXPECT_NE(Load("cut.xml"), -1) << "the whole root element is enough";
}

// Each case is the well-formed sample with one defect, or a text that is no XML at all, so a
// refusal can be traced to that defect.
TEST_F(EsiBrokenFilesTest, MalformedFilesAreRefused) {
    const std::string drives = Sample(kDrives);
    auto without = [&](const std::string& piece) {
        std::string text = drives;
        // Only the first occurrence is removed. If the sample no longer holds the piece, find
        // gives npos and erase throws, so a case can't silently test the unchanged file; replace
        // below behaves likewise.
        text.erase(text.find(piece), piece.size());
        return text;
    };
    auto replaced = [&](const std::string& piece, const std::string& by) {
        std::string text = drives;
        text.replace(text.find(piece), piece.size(), by);
        return text;
    };
    // The binary text needs its explicit length because it starts with a zero byte: 5 bytes, 8 for
    // " garbage" and the terminator make 14.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"binary", std::string("\x00\x01\x02\xFF\xFE garbage", 14)},
        {"unclosed element", without("</Vendor>")},
        {"crossed tags", replaced("</Fmmu>", "</Sm>")},
        {"two roots", drives + "<EtherCATInfo/>"},
        {"text after the root", drives + "trailing words"},
        {"attribute twice", replaced("Physics=\"YYY\"", "Physics=\"YYY\" Physics=\"Y\"")},
        {"attribute without quotes", replaced("Physics=\"YYY\"", "Physics=YYY")},
        {"element closed twice", replaced("</Fmmu>", "</Fmmu></Fmmu>")},
        {"bad element name", replaced("<Fmmu>Outputs</Fmmu>", "<1Fmmu>Outputs</1Fmmu>")},
        {"unclosed CDATA", replaced("]]></Name>", "</Name>")},
        {"unclosed comment", without("-->\n<EtherCATInfo")},
    };
    for (const auto& [what, text] : files) {
        SCOPED_TRACE(what);
        Put("bad.xml", text);
        // Reset for each case, so an error left by the previous one can't satisfy the check.
        int err = 0;
        EXPECT_EQ(ecXml_LoadByFileName(FolderText().c_str(), "bad.xml", &err), -1);
        EXPECT_EQ(err, ecErr_FileOpen);
    }
}

// Separates two errors: ecErr_FileOpen when the path can't be read as a document, ecErr_OutOfRange
// when the arguments themselves are unusable.
TEST_F(EsiBrokenFilesTest, MissingFilesAndBadNames) {
    // Also creates the folder "esi", which is passed as a file name below.
    PutSample(kIo);
    int err = 0;
    EXPECT_EQ(ecXml_LoadByFileName(FolderText().c_str(), "missing.xml", &err), -1);
    EXPECT_EQ(err, ecErr_FileOpen);
    EXPECT_EQ(ecXml_LoadByFileName(root_.Path().string().c_str(), "esi", &err), -1) << "a folder";
    EXPECT_EQ(err, ecErr_FileOpen);
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(ecXml_LoadByFileName(FolderText().c_str(), name, &err), -1);
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    EXPECT_EQ(ecXml_LoadByFileName(nullptr, kIo, &err), -1);
    EXPECT_EQ(err, ecErr_OutOfRange);

    // A joined path of 259 characters is taken, one of 260 refused before
    // any file is touched.
    const std::string folder = FolderText();
    // The 1 is the separator. With a folder of 40 characters, room is 218: 214 times 'n' plus
    // ".xml", and 40 + 1 + 218 = 259. The subtraction is unsigned, so the folder may have at most
    // 254 characters.
    const std::size_t room = 259 - folder.size() - 1;
    const std::string longName = std::string(room - 4, 'n') + ".xml";
    Put(longName, Sample(kIo));
    EXPECT_NE(Load(longName, &err), -1);
    // This file doesn't exist either, so getting ecErr_OutOfRange and not ecErr_FileOpen shows
    // that the length is checked before opening.
    EXPECT_EQ(ecXml_LoadByFileName(folder.c_str(), ("n" + longName).c_str(), &err), -1);
    EXPECT_EQ(err, ecErr_OutOfRange);

    // Windows paths reach the same files.
    testing_support::WriteFile(root_.Path() / "drives" / "d" / "Esi" / "io.xml", Sample(kIo));
    // Load would prepend the fixture's folder, so the call is made directly and Keep registers the
    // handle for TearDown.
    EXPECT_NE(Keep(ecXml_LoadByFileName("D:\\Esi", "io.xml", &err)), -1);
    EXPECT_EQ(err, 0);
}

TEST_F(EsiBrokenFilesTest, HandlesThatNameNoDocumentAreRefused) {
    PutSample(kIo);
    // Loaded without the fixture's list, since the test unloads it itself and then needs it as a
    // stale handle.
    const TEcXmlHandle unloaded = ecXml_LoadByFileName(FolderText().c_str(), kIo, nullptr);
    ASSERT_NE(unloaded, -1);
    int err = -1;
    ecXml_Unload(unloaded, &err);
    EXPECT_EQ(err, 0);
    ecXml_Unload(unloaded, &err);  // twice: nothing happens
    EXPECT_EQ(err, 0);
    char text[16] = {};
    int localObject = 0;
    // Zero, the value of a failed load, a handle already unloaded, the address of an object that
    // is no document, and an arbitrary number.
    const TEcXmlHandle handles[] = {0, -1, unloaded, reinterpret_cast<TEcXmlHandle>(&localObject), 0x1234};
    for (const TEcXmlHandle handle : handles) {
        SCOPED_TRACE(handle);
        // The call runs while the argument is evaluated, so err is already set here. Clearing it
        // afterwards makes the next call report its own error.
        const auto expectRefused = [&](int result) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(err, ecErr_BadHandle);
            err = 0;
        };
        expectRefused(ecXml_FindElem(handle, 1, "EtherCATInfo", &err));
        expectRefused(ecXml_IntoElem(handle, &err));
        expectRefused(ecXml_OutOfElem(handle, &err));
        expectRefused(ecXml_ResetPos(handle, &err));
        expectRefused(ecXml_SavePos(handle, "p", &err));
        expectRefused(ecXml_RestorePos(handle, "p", &err));
        expectRefused(ecXml_GetNumElem(handle, 1, "EtherCATInfo", &err));
        expectRefused(ecXml_GetTagName(handle, text, sizeof text, &err));
        expectRefused(ecXml_ReadElemData(handle, text, sizeof text, &err));
        expectRefused(ecXml_ReadElemAttr(handle, "a", text, sizeof text, &err));
        expectRefused(ecXml_FindReadElemData(handle, 1, "EtherCATInfo", text, sizeof text, &err));
        expectRefused(ecXml_FindReadElemAttr(handle, 1, "EtherCATInfo", "a", text, sizeof text, &err));
        // A value the call must overwrite: unlike the functions above, this one clears err for a
        // bad handle.
        err = -1;
        EXPECT_EQ(ecXml_FindDeviceByProdInfo(handle, &kDi16, &err), 0);
        EXPECT_EQ(err, 0) << "finds nothing, without an error";
        TEcEsiProdDesc desc{};
        desc.Url[0] = 'x';
        EXPECT_EQ(ecXml_GetProdDesc(handle, "", &kDi16, &desc, &err), 0);
        // Only handle 0 gives ecErr_BadHandle here; the other four give ecErr_XmlPosSave.
        EXPECT_EQ(err, handle == 0 ? ecErr_BadHandle : ecErr_XmlPosSave);
        EXPECT_EQ(desc.Url[0], '\0') << "the description is zeroed first";
        ecXml_Unload(handle, &err);
        EXPECT_EQ(err, 0);
    }
    // Both the handle and the description are bad; the missing description decides the error.
    EXPECT_EQ(ecXml_GetProdDesc(0, "", &kDi16, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

// Two handles on the same file keep separate positions, and unloading one leaves the other where
// it stood.
TEST_F(EsiBrokenFilesTest, DocumentsAreIndependent) {
    PutSample(kIo);
    const TEcXmlHandle first = Load(kIo);
    const TEcXmlHandle second = Load(kIo);
    ASSERT_NE(first, second);
    int err = 0;
    ASSERT_EQ(ecXml_FindElem(first, 1, "EtherCATInfo/Vendor/Id", &err), 1);
    ASSERT_EQ(ecXml_FindElem(second, 1, "EtherCATInfo/Descriptions", &err), 1);
    // TearDown unloads this handle again, which is harmless because a repeated unload does
    // nothing.
    ecXml_Unload(second, &err);
    EXPECT_EQ(Data(first), "1337");
    EXPECT_EQ(ecXml_FindElem(second, 0, "Devices", &err), 0);
    EXPECT_EQ(err, ecErr_BadHandle);
}

}  // namespace
}  // namespace esi_test

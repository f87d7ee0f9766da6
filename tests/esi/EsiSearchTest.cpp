// Finding the ESI file of a product in a folder of vendor files.

#include <cstring>
#include <string>

#include "EsiFixture.h"

namespace esi_test {
namespace {

// Looks up products in a folder that holds two sample descriptions and two files whose names do
// not end in .xml. A search goes through the ESI files in name order, ignoring case, and compares
// product code and revision. The first match ends it with an open handle placed before the root
// and, where a buffer is given, the file's name; the tests then search the document again for the
// device. No match, an unreadable file and a bad argument all give -1 and differ in the error.
class EsiSearchTest : public EsiTest {
 protected:
    void SetUp() override {
        PutSample(kDrives);
        PutSample(kIo);
        // Sorts between the two samples: if it were opened as a description, the search would stop
        // on it and the drives after it would not be found.
        Put("readme.txt", "not a device description");
        Put("zz_other.xmlx", "<not-searched/>");
    }
};

TEST_F(EsiSearchTest, FindsTheFileAndDeviceOfEachProductAndRevision) {
    struct Case {
        TEcSlvProdInfo product;
        const char* file;
        const char* typeText;
    };
    const Case cases[] = {
        {kVs200Rev1, kDrives, "VS-200"},
        {kVs200Rev2, kDrives, "VS-200"},
        {kVs400, kDrives, "VS-400"},
        {kDi16, kIo, "NE-DI16"},
        {kDo16, kIo, "NE-DO16"},
        // Vendor and serial number are not compared.
        {TEcSlvProdInfo{0xFFFF, 4711, 0x00100000, 99}, kIo, "NE-DI16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeText);
        char name[64] = "untouched";
        int err = -1;
        const TEcXmlHandle handle = Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &c.product, name, sizeof name, &err));
        ASSERT_NE(handle, -1);
        EXPECT_EQ(err, 0);
        EXPECT_STREQ(name, c.file);
        // The document comes positioned before its root.
        EXPECT_EQ(ecXml_GetTagName(handle, name, sizeof name, &err), 0);
        EXPECT_EQ(err, ecErr_NoXmlElem);
        EXPECT_EQ(ecXml_FindElem(handle, 0, "EtherCATInfo", &err), 1);

        // Positioned on the device that matched, with its own revision.
        ASSERT_EQ(ecXml_FindDeviceByProdInfo(handle, &c.product, &err), 1);
        EXPECT_EQ(Tag(handle), "Device");
        // Inside it, the search left the position on its Type.
        ASSERT_EQ(ecXml_IntoElem(handle, &err), 1);
        EXPECT_EQ(Tag(handle), "Type");
        EXPECT_EQ(Data(handle), c.typeText);
        char revision[32] = {};
        // Both VS-200 revisions carry the same type text, so this attribute is what proves that
        // the right one was found.
        ASSERT_EQ(ecXml_ReadElemAttr(handle, "RevisionNo", revision, sizeof revision, &err), 1);
        EXPECT_EQ(static_cast<std::uint32_t>(ecXml_Str2HexDec(revision, &err)), c.product.RevNo);
    }
}

TEST_F(EsiSearchTest, ProductsNoFileDescribesAreNotFound) {
    // The third would match if a missing RevisionNo were taken as revision 0, the fourth if the 0
    // that a failed conversion returns were taken as the product code.
    const TEcSlvProdInfo absent[] = {
        {0x0A3C, 0x00020001, 3, 0},  // a revision never released
        {0x0A3C, 0x00020002, 1, 0},
        {1337, 4714, 0, 0},           // its Type has no RevisionNo
        {1337, 0, 1, 0},              // "NE-X" is no number, not 0
    };
    for (const TEcSlvProdInfo& product : absent) {
        SCOPED_TRACE(product.ProdCode);
        char name[16] = "untouched";
        int err = 0;
        EXPECT_EQ(ecXml_LoadByProdInfo(FolderText().c_str(), &product, name, sizeof name, &err), -1);
        EXPECT_EQ(err, ecErr_NoEsiFile);
        EXPECT_STREQ(name, "untouched");
    }
}

TEST_F(EsiSearchTest, FolderWithoutEsiFilesAndBadArguments) {
    int err = 0;
    const std::string empty = (root_.Path() / "empty").string();
    testing_support::WriteFile(root_.Path() / "empty" / "notes.txt", "x");
    EXPECT_EQ(ecXml_LoadByProdInfo(empty.c_str(), &kDi16, nullptr, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NoEsiFile);
    // A folder that does not exist gives the same answer as one without ESI files, while a null
    // folder or product is an argument error.
    const std::string missing = (root_.Path() / "missing").string();
    EXPECT_EQ(ecXml_LoadByProdInfo(missing.c_str(), &kDi16, nullptr, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NoEsiFile);
    EXPECT_EQ(ecXml_LoadByProdInfo(nullptr, &kDi16, nullptr, 0, &err), -1);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecXml_LoadByProdInfo(FolderText().c_str(), nullptr, nullptr, 0, &err), -1);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

TEST_F(EsiSearchTest, ADecimalProductCodeOf2To31OrMoreFindsItsProduct) {
    // Decimal codes at and above 2^31, beside a device whose code is 2^31 - 1.
    Put("Zz_large_codes.xml", R"(<EtherCATInfo><Descriptions><Devices>
        <Device><Type ProductCode="2147483647" RevisionNo="1">LOW</Type></Device>
        <Device><Type ProductCode="3000000000" RevisionNo="1">HIGH</Type></Device>
        <Device><Type ProductCode="4294967295" RevisionNo="1">TOP</Type></Device>
        </Devices></Descriptions></EtherCATInfo>)");
    struct Case {
        std::uint32_t code;
        const char* type;
    };
    // 3000000000 converts to the signed -1294967296, whose bits 0xB2D05E00 are the code asked for.
    // A conversion that stopped at 2147483647 would give all three devices the code of LOW.
    for (const Case& c : {Case{0x7FFFFFFFu, "LOW"}, Case{3000000000u, "HIGH"}, Case{0xFFFFFFFFu, "TOP"}}) {
        SCOPED_TRACE(c.type);
        const TEcSlvProdInfo product{7, c.code, 1, 0};
        int err = -1;
        const TEcXmlHandle handle = Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &product, nullptr, 0, &err));
        ASSERT_NE(handle, -1) << err;
        ASSERT_EQ(ecXml_FindDeviceByProdInfo(handle, &product, &err), 1);
        ASSERT_EQ(ecXml_IntoElem(handle, &err), 1);
        EXPECT_EQ(Data(handle), c.type);
    }
}

TEST_F(EsiSearchTest, FileNameIsCutToTheBufferAndLeftAloneForTinyBuffers) {
    int err = 0;
    char name[8];
    std::memset(name, 'x', sizeof name);
    // Length 5 takes four characters of the name and the terminator at name[4].
    Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &kVs400, name, 5, &err));
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(name, "Velm");
    EXPECT_EQ(name[5], 'x');

    char one[1] = {'y'};
    // With one byte not even a terminator is written, unlike the element texts, which become
    // empty; the load itself still succeeds.
    ASSERT_NE(Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &kVs400, one, 1, &err)), -1);
    EXPECT_EQ(one[0], 'y');
    EXPECT_NE(Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &kVs400, nullptr, 64, &err)), -1);
}

TEST_F(EsiSearchTest, FilesAreSearchedInNameOrderIgnoringCase) {
    // The same product in "m_copy.XML": by name, case ignored, it comes
    // before "Nordhuegel_IO.xml" and wins.
    std::string copy = Sample(kIo);
    // The English name of the NE-DI16; changed in the copy, it shows which file the handle came
    // from.
    const std::string from = "NE-DI16 16 digital inputs 24 V";
    copy.replace(copy.find(from), from.size(), "the copy");
    // By byte value N comes before m, so this file wins only if case is ignored; its ending .XML
    // must count as .xml too.
    Put("m_copy.XML", copy);
    char name[64] = {};
    int err = 0;
    const TEcXmlHandle handle = Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &kDi16, name, sizeof name, &err));
    ASSERT_NE(handle, -1);
    EXPECT_STREQ(name, "m_copy.XML");
    TEcEsiProdDesc desc{};
    ASSERT_EQ(ecXml_GetProdDesc(handle, "1033", &kDi16, &desc, &err), 1);
    EXPECT_STREQ(desc.DeviceName, "the copy");
}

TEST_F(EsiSearchTest, AnUnreadableFileEndsTheSearch) {
    // "Aa_broken.xml" sorts first: the search stops there although a later
    // file describes the product.
    Put("Aa_broken.xml", "<EtherCATInfo><Vendor></EtherCATInfo>");
    int err = 0;
    // The mismatched tags make the file unreadable. That is reported as FileOpen and not as
    // NoEsiFile, so a caller can tell it from an unknown product.
    EXPECT_EQ(ecXml_LoadByProdInfo(FolderText().c_str(), &kDi16, nullptr, 0, &err), -1);
    EXPECT_EQ(err, ecErr_FileOpen);

    // A folder named like an ESI file is no file and is passed over.
    std::filesystem::remove(Folder() / "Aa_broken.xml");
    // This name also sorts first, so the search has to pass the folder before it reaches the IO
    // sample.
    std::filesystem::create_directories(Folder() / "Aa_folder.xml");
    EXPECT_NE(Keep(ecXml_LoadByProdInfo(FolderText().c_str(), &kDi16, nullptr, 0, &err)), -1);
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace esi_test

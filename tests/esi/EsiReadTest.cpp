// Reading a device description element by element: paths, counts, saved
// positions, attributes and the product description.

#include <cstring>
#include <string>
#include <vector>

#include "EsiFixture.h"

namespace esi_test {
namespace {

// Checks how a loaded device description is read through a handle that keeps one current position.
// SetUp writes and loads two samples, and the tests then move with find, into, out, save, restore
// and reset before they read tags, attributes or data. A find searches forward on the current
// level, and a path that is found changes that level, so the order of calls decides what a later
// relative search can see. A result of 0 can be a plain miss or a failure, and the error value
// tells which.
class EsiReadTest : public EsiTest {
 protected:
    void SetUp() override {
        PutSample(kDrives);
        PutSample(kIo);
        drives_ = Load(kDrives);
        io_ = Load(kIo);
        ASSERT_NE(drives_, -1);
        ASSERT_NE(io_, -1);
    }
    TEcXmlHandle drives_ = -1;
    TEcXmlHandle io_ = -1;
};

// Walks the PDOs of the first revision of the VS-200 the way a configurator
// does: into the device, each TxPdo, each Entry, back out again.
TEST_F(EsiReadTest, WalksPdoListsEntryByEntry) {
    int err = -1;
    ASSERT_EQ(ecXml_FindDeviceByProdInfo(drives_, &kVs200Rev1, &err), 1);
    ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
    ASSERT_EQ(ecXml_SavePos(drives_, "device", &err), 1);

    struct Entry {
        int index;
        int bits;
        std::string name;
    };
    std::vector<Entry> entries;
    while (ecXml_FindElem(drives_, 0, "TxPdo", &err) == 1) {
        EXPECT_EQ(Attr(drives_, "Sm"), "3");
        ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
        while (ecXml_FindElem(drives_, 0, "Entry", &err) == 1) {
            ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
            char text[64];
            Entry entry{};
            // Index, BitLen and Name are read in this order because a find only goes forward from
            // the current position; asking for Name first would leave the other two behind.
            ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Index", text, sizeof text, &err), 1);
            entry.index = ecXml_Str2HexDec(text, &err);
            // A text that is no number also converts to 0, so err is what shows a real value.
            EXPECT_EQ(err, 0);
            ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "BitLen", text, sizeof text, &err), 1);
            entry.bits = ecXml_Str2HexDec(text, &err);
            ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Name", text, sizeof text, &err), 1);
            entry.name = text;
            entries.push_back(entry);
            // Puts the position back on the Entry just read, so that the next find moves on to the
            // one after it; without this the loop would search among the Entry's own children.
            ASSERT_EQ(ecXml_OutOfElem(drives_, &err), 1);
        }
        ASSERT_EQ(ecXml_OutOfElem(drives_, &err), 1);
    }
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].index, 0x6041);
    EXPECT_EQ(entries[0].bits, 16);
    EXPECT_EQ(entries[1].name, "Position actual value");
    EXPECT_EQ(entries[2].index, 0x60FD);
    EXPECT_EQ(entries[2].bits, 32);

    // Mailbox and clock elements of the same device, from the saved place.
    ASSERT_EQ(ecXml_RestorePos(drives_, "device", &err), 1);
    char text[64];
    ASSERT_EQ(ecXml_FindReadElemAttr(drives_, 0, "Mailbox/CoE", "SdoInfo", text, sizeof text, &err), 1);
    EXPECT_EQ(ecXml_Str2Bool(text, &err), 1);
    // The find above left the position on CoE, so a second attribute of it needs no new search.
    ASSERT_EQ(ecXml_ReadElemAttr(drives_, "PdoAssign", text, sizeof text, &err), 1);
    EXPECT_EQ(ecXml_Str2Bool(text, &err), 0);
    // Str2Bool gives 0 for false and for an unreadable text alike; err 0 proves the former.
    EXPECT_EQ(err, 0);
    // The path search left Mailbox as the current level, where Dc cannot be found. A saved
    // position stays valid after it is restored, so the one name serves for each return here.
    ASSERT_EQ(ecXml_RestorePos(drives_, "device", &err), 1);
    EXPECT_EQ(ecXml_GetNumElem(drives_, 0, "Dc/OpMode", &err), 2);
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "AssignActivate", text, sizeof text, &err), 0)
        << "the count left the position on the last OpMode, not inside it";
    // Enters the second of the two OpModes counted, so FreeRun is the name of the last one.
    ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Name", text, sizeof text, &err), 1);
    EXPECT_STREQ(text, "FreeRun");
    ASSERT_EQ(ecXml_RestorePos(drives_, "device", &err), 1);
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Eeprom/ByteSize", text, sizeof text, &err), 1);
    EXPECT_EQ(ecXml_Str2HexDec(text, &err), 2048);
    ASSERT_EQ(ecXml_RestorePos(drives_, "device", &err), 1);
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Profile/ProfileNo", text, sizeof text, &err), 1);
    EXPECT_STREQ(text, "402");
}

TEST_F(EsiReadTest, CountsElementsFromTheRootOrTheCurrentLevel) {
    int err = -1;
    EXPECT_EQ(ecXml_GetNumElem(drives_, 1, "EtherCATInfo/Descriptions/Devices/Device", &err), 3);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Attr(drives_, "Physics"), "YYY") << "left on the last device counted";
    EXPECT_EQ(ecXml_GetNumElem(io_, 1, "EtherCATInfo/Descriptions/Devices/Device", &err), 4);

    // Without a slash: the siblings of that name from the current position on.
    ASSERT_EQ(ecXml_FindElem(drives_, 1, "EtherCATInfo/Vendor/Name", &err), 1);
    // The position is on the first Name, and the count starts after it.
    EXPECT_EQ(ecXml_GetNumElem(drives_, 0, "Name", &err), 1) << "the second name only";
    ASSERT_EQ(ecXml_FindElem(drives_, 1, "EtherCATInfo/Vendor", &err), 1);
    ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
    EXPECT_EQ(ecXml_GetNumElem(drives_, 0, "Name", &err), 2);
    EXPECT_EQ(ecXml_GetNumElem(drives_, 1, "EtherCATInfo", &err), 1);

    EXPECT_EQ(ecXml_GetNumElem(drives_, 1, "EtherCATInfo/Descriptions/Modules/Module", &err), 0);
    // A count of zero sets an error, unlike a find that misses, which leaves err at 0.
    EXPECT_EQ(err, ecErr_XmlPathNotFound);
    // A malformed path is an argument error for the count, while FindElem treats such texts as
    // plain misses.
    for (const char* bad : {"", "EtherCATInfo/"}) {
        EXPECT_EQ(ecXml_GetNumElem(drives_, 1, bad, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    EXPECT_EQ(ecXml_GetNumElem(drives_, 1, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

TEST_F(EsiReadTest, APathIsFoundWholeOrLeavesThePosition) {
    int err = -1;
    ASSERT_EQ(ecXml_FindElem(drives_, 1, "EtherCATInfo/Vendor", &err), 1);
    struct Case {
        const char* path;
        std::uint8_t fromRoot;
    };
    // Several of these have leading segments that do exist: from Vendor, Descriptions is a later
    // sibling and Devices is its child, so only the trailing slash makes the third one fail.
    const Case misses[] = {
        {"EtherCATInfo/Descriptions/Modules", 1},  // last segment missing
        {"EtherCATInfo/Nothing/Devices", 1},       // middle segment missing
        {"Descriptions/Devices/", 0},              // trailing slash
        {"/EtherCATInfo", 1},                      // leading slash
        {"Descriptions//Devices", 0},
        {"", 0},
        {"Vendor", 0},                             // no second Vendor after this one
        {"Name", 1},                               // not at the top level
    };
    for (const Case& c : misses) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ecXml_FindElem(drives_, c.fromRoot, c.path, &err), 0);
        // A miss is an answer and not an error, so callers must look at the result and not only at
        // err.
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Tag(drives_), "Vendor");
    }
    EXPECT_EQ(ecXml_FindElem(drives_, 0, nullptr, &err), 0);
    // A relative path continues from the current position.
    ASSERT_EQ(ecXml_FindElem(drives_, 0, "Descriptions/Groups/Group/Type", &err), 1);
    EXPECT_EQ(Data(drives_), "VS_Servo");
    // And a found path leaves its parent as the level of the next search.
    ASSERT_EQ(ecXml_FindElem(drives_, 0, "Name", &err), 1);
    EXPECT_EQ(Data(drives_), "Servo drives");
    ASSERT_EQ(ecXml_OutOfElem(drives_, &err), 1);
    EXPECT_EQ(Tag(drives_), "Group");
    ASSERT_EQ(ecXml_ResetPos(drives_, &err), 1);
    EXPECT_EQ(ecXml_OutOfElem(drives_, &err), 0) << "nothing above the top";
    EXPECT_EQ(ecXml_IntoElem(drives_, &err), 0) << "no current element";
}

TEST_F(EsiReadTest, TextsAreCutToTheBufferAndAlwaysTerminated) {
    int err = -1;
    ASSERT_EQ(ecXml_FindDeviceByProdInfo(drives_, &kVs200Rev1, &err), 1);
    char text[8];
    std::memset(text, 'x', sizeof text);
    // Length 4 holds three characters and the terminator: Device becomes Dev in text[0] to
    // text[3], and text[4] keeps the x it was filled with.
    ASSERT_EQ(ecXml_GetTagName(drives_, text, 4, &err), 1);
    EXPECT_STREQ(text, "Dev");
    EXPECT_EQ(text[4], 'x');
    // One byte has room for the terminator alone, and the call still succeeds.
    ASSERT_EQ(ecXml_ReadElemAttr(drives_, "Physics", text, 1, &err), 1);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(ecXml_ReadElemAttr(drives_, "NoSuchAttribute", text, sizeof text, &err), 1);
    EXPECT_STREQ(text, "") << "an absent attribute reads as an empty text";

    // A CDATA section comes as it is; an element with children has no data.
    ASSERT_EQ(ecXml_IntoElem(drives_, &err), 1);
    char name[64];
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Name", name, sizeof name, &err), 1);
    EXPECT_STREQ(name, "VS-200 servo drive <200 W>");
    ASSERT_EQ(ecXml_FindReadElemData(drives_, 0, "Profile", name, sizeof name, &err), 1);
    EXPECT_STREQ(name, "");

    const struct {
        char* buffer;
        int length;
    } bad[] = {{nullptr, 8}, {text, 0}, {text, -1}};
    for (const auto& b : bad) {
        EXPECT_EQ(ecXml_GetTagName(drives_, b.buffer, b.length, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_EQ(ecXml_ReadElemData(drives_, b.buffer, b.length, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_EQ(ecXml_ReadElemAttr(drives_, "Physics", b.buffer, b.length, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    for (const char* attribute : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(ecXml_ReadElemAttr(drives_, attribute, text, sizeof text, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    // Without a current element there is nothing to read.
    ecXml_ResetPos(drives_, &err);
    EXPECT_EQ(ecXml_ReadElemData(drives_, text, sizeof text, &err), 0);
    EXPECT_EQ(err, ecErr_NoXmlElem);
    // The find misses first and ends the call with err 0; the read, which would report NoXmlElem,
    // is not reached.
    EXPECT_EQ(ecXml_FindReadElemAttr(drives_, 0, "Nothing", "A", text, sizeof text, &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(EsiReadTest, ProductDescriptionInTheAskedLanguage) {
    struct Expect {
        const char* lcid;
        const char* vendor;
        const char* device;
    };
    // The vendor lists its German name first and its English one last, the device the other way
    // round. So an empty or null language gives a German vendor and an English device, both the
    // first, while 1036 gives an English vendor and a German device, both the last. Spaces around
    // the number are ignored.
    const Expect languages[] = {
        {"1033", "Velmora Drive Technology", "VS-200 servo drive <200 W>"},
        {" 1031 ", "Velmora Antriebstechnik GmbH", "VS-200 Servoverst\xC3\xA4rker (200 W)"},
        {"", "Velmora Antriebstechnik GmbH", "VS-200 servo drive <200 W>"},  // the first name
        {nullptr, "Velmora Antriebstechnik GmbH", "VS-200 servo drive <200 W>"},
        {"1036", "Velmora Drive Technology", "VS-200 Servoverst\xC3\xA4rker (200 W)"},  // none matches: the last
    };
    for (const Expect& e : languages) {
        SCOPED_TRACE(e.lcid != nullptr ? e.lcid : "(null)");
        TEcEsiProdDesc desc;
        // Filled with x so that a field left unwritten or without a terminator fails the
        // comparisons.
        std::memset(&desc, 'x', sizeof desc);
        int err = -1;
        ASSERT_EQ(ecXml_GetProdDesc(drives_, e.lcid, &kVs200Rev1, &desc, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_STREQ(desc.VendorName, e.vendor);
        EXPECT_STREQ(desc.DeviceName, e.device);
        EXPECT_STREQ(desc.Physics, "YY");
        EXPECT_STREQ(desc.GroupType, "VS_Servo");
        EXPECT_STREQ(desc.Url, "https://velmora.example/vs200");
    }

    // Revision 2 of the same product, and a device without URL; a text in
    // ISO-8859-1 arrives in the process's code page.
    TEcEsiProdDesc desc{};
    int err = -1;
    ASSERT_EQ(ecXml_GetProdDesc(drives_, "1033", &kVs200Rev2, &desc, &err), 1);
    EXPECT_STREQ(desc.DeviceName, "VS-200 servo drive rev. 2");
    EXPECT_STREQ(desc.Url, "https://velmora.example/vs200r2");
    ASSERT_EQ(ecXml_GetProdDesc(drives_, "1033", &kVs400, &desc, &err), 1);
    EXPECT_STREQ(desc.Physics, "YYY");
    // desc still holds the link of revision 2 from the call above, so an empty Url shows that the
    // field is cleared.
    EXPECT_STREQ(desc.Url, "");
    ASSERT_EQ(ecXml_GetProdDesc(io_, "1031", &kDi16, &desc, &err), 1);
    EXPECT_STREQ(desc.VendorName, "Nordh\xC3\xBCgel Elektronik") << "a name without LcId matches nothing: the last";
    EXPECT_STREQ(desc.DeviceName, "NE-DI16 16 Digitaleing\xC3\xA4nge 24 V");
    // The literal is split before e=1 because e is a hex digit and would be read as part of the
    // \x9F escape. The file's escaped ampersand arrives as a plain one.
    EXPECT_STREQ(desc.Url, "https://nordhuegel.example/di16?lang=de&gr\xC3\xB6\xC3\x9F" "e=1");

    // A product the file lacks: the vendor only.
    const TEcSlvProdInfo other{1337, 9999, 1, 0};
    std::memset(&desc, 'x', sizeof desc);
    // A missing device is no failure: the call returns 1 with the vendor filled in and the rest
    // zeroed.
    ASSERT_EQ(ecXml_GetProdDesc(io_, "", &other, &desc, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(desc.VendorName, "Nordh\xC3\xBCgel Elektronik");
    const TEcEsiProdDesc zero{};
    // Compares everything from DeviceName to the end of the structure in one go, which relies on
    // VendorName being the first member and DeviceName following it directly.
    EXPECT_EQ(std::memcmp(desc.DeviceName, zero.DeviceName, sizeof desc - sizeof desc.VendorName), 0);
}

TEST_F(EsiReadTest, LongFieldsAreCutToTheirSize) {
    std::string text = Sample(kIo);
    const std::string url = "https://nordhuegel.example/di16?lang=de&amp;gr\xF6\xDF" "e=1";
    // If the sample no longer held this text, find would return npos and replace would throw, so
    // the test cannot go on without its long field.
    text.replace(text.find(url), url.size(), std::string(300, 'u'));
    const std::string physics = "Physics=\"YY\"";
    text.replace(text.find(physics), physics.size(), "Physics=\"" + std::string(40, 'Y') + "\"");
    Put("long.xml", text);
    const TEcXmlHandle handle = Load("long.xml");
    ASSERT_NE(handle, -1);
    TEcEsiProdDesc desc{};
    int err = -1;
    ASSERT_EQ(ecXml_GetProdDesc(handle, "1033", &kDi16, &desc, &err), 1);
    // The 300 characters become 255 and a terminator, and the 40 of Physics become 15 and a
    // terminator.
    EXPECT_EQ(std::string(desc.Url), std::string(255, 'u'));
    EXPECT_EQ(std::string(desc.Physics), std::string(15, 'Y'));
}

}  // namespace
}  // namespace esi_test

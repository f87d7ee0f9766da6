// The version rule: library, driver and firmware each state the lowest
// versions of the other two they work with, and all six comparisons must
// pass. Device load reports -12 when they do not.

#include <array>

#include "NetStateFixture.h"
#include "VexoEcatSdk.h"
#include "network/NetVersion.h"

namespace netstate_test {
namespace {

using Ver = std::array<std::uint16_t, 4>;

// Plants version records in the fake and checks how the library judges them against each other.
// The driver's record is set through the fixture, the firmware's is written into board memory at
// the window of its port, and the library brings its own. Of the six results, 1 means that a pair
// fits, -1 that this side's demand is not met, -2 that the other side's is not, and 0 that a
// record was missing. Further tests cover unreadable records, the second port's window and the
// comparison of two versions by itself.
constexpr std::uint32_t kWindow[2] = {0x2000, 0x6000};

// Writes directly into region 1 without a driver request, so nothing is added to the record of
// requests. The offset counts from the start of the region, not from a port's window.
void PutWord(FakeDriver& fake, std::uint32_t offset, std::uint16_t value) {
    std::memcpy(&fake.memory[1][offset], &value, sizeof value);
}

// Firmware major.minor with the versions it needs of library and driver.
void PutFirmwareBlock(FakeDriver& fake, int port, std::uint16_t major, std::uint16_t minor, const Ver& needsSdk,
                      const Ver& needsWdm) {
    const std::uint32_t base = kWindow[port];
    // The minor number lies before the major one. For port 1 they land at 0x6008 and 0x600A.
    PutWord(fake, base + 8, minor);
    PutWord(fake, base + 10, major);
    // The library's four parts fill bytes 12 to 19 and the driver's bytes 20 to 27; the third
    // parts, for instance, go to 16 and 24.
    for (std::uint32_t i = 0; i < 4; ++i) {
        PutWord(fake, base + 12 + 2 * i, needsSdk[i]);
        PutWord(fake, base + 20 + 2 * i, needsWdm[i]);
    }
}

TEcVerInfo DriverRecord(const Ver& cur, const Ver& needsSdk, const Ver& needsFw) {
    TEcVerInfo info{};
    std::copy(cur.begin(), cur.end(), info.CurVer);
    // The meaning of the two slots depends on whose record it is: here the first names the library
    // and the second the firmware.
    std::copy(needsSdk.begin(), needsSdk.end(), info.CompVer1);
    std::copy(needsFw.begin(), needsFw.end(), info.CompVer2);
    return info;
}

// This driver accepts firmware from 2.36, while the library asks for 2.38. Firmware 2.37 therefore
// passes one comparison and fails the other.
const TEcVerInfo kThisDriver = DriverRecord({2, 3, 1, 0}, {2, 3, 1, 0}, {2, 36, 0, 0});
constexpr Ver kNeeds231{2, 3, 1, 0};

struct VerCase {
    const char* name;
    std::uint16_t fwMajor, fwMinor;
    Ver fwNeedsSdk, fwNeedsWdm;
    TEcVerInfo driver;
    // The expected return value, which is 1 only in the row where all six results are 1.
    int fit;
    // Library vs driver, library vs firmware, driver vs library, driver vs
    // firmware, firmware vs library, firmware vs driver.
    std::array<int, 6> results;
};

const VerCase kCases[] = {
    {"all fit", 2, 38, kNeeds231, kNeeds231, kThisDriver, 1, {1, 1, 1, 1, 1, 1}},
    {"firmware 1.8 states nothing", 1, 8, {9, 9, 9, 9}, {9, 9, 9, 9}, kThisDriver, 0, {1, -1, 1, -1, -2, -2}},
    {"firmware 0.10 is older than 1.9", 0, 10, kNeeds231, kNeeds231, kThisDriver, 0, {1, -1, 1, -1, -2, -2}},
    {"firmware 2.37 too old for the library", 2, 37, kNeeds231, kNeeds231, kThisDriver, 0, {1, -1, 1, 1, -2, 1}},
    {"firmware needs library 2.4", 2, 38, {2, 4, 0, 0}, kNeeds231, kThisDriver, 0, {1, -2, 1, 1, -1, 1}},
    {"firmware needs driver 2.4", 2, 38, kNeeds231, {2, 4, 0, 0}, kThisDriver, 0, {1, 1, 1, -2, 1, -1}},
    {"firmware too old, also needing a newer library", 2, 37, {2, 4, 0, 0}, kNeeds231, kThisDriver, 0,
     {1, -1, 1, 1, -2, 1}},
    {"driver older than the library needs", 2, 38, kNeeds231, {2, 3, 0, 0},
     DriverRecord({2, 3, 0, 9}, kNeeds231, {2, 36, 0, 0}), 0, {-1, 1, -2, 1, 1, 1}},
    {"driver needs library 2.4", 2, 38, kNeeds231, kNeeds231, DriverRecord({2, 3, 1, 0}, {2, 4, 0, 0}, {2, 36, 0, 0}),
     0, {-2, 1, -1, 1, 1, 1}},
    {"driver needs firmware 2.40", 2, 38, kNeeds231, kNeeds231,
     DriverRecord({2, 3, 1, 0}, kNeeds231, {2, 40, 0, 0}), 0, {1, 1, 1, -1, 1, -2}},
    {"firmware needs a newer revision of the driver", 2, 38, kNeeds231, {2, 3, 1, 1}, kThisDriver, 0,
     {1, 1, 1, -2, 1, -1}},
};

class VersionRuleTest : public NetStateTest {};

TEST_F(VersionRuleTest, SixComparisonsDecideTheFit) {
    for (const VerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeDriver& fake = OpenOne();
        // Has to follow OpenOne, which replaces the driver object and with it any record set
        // earlier.
        Driver().driverVersion = c.driver;
        PutFirmwareBlock(fake, 0, c.fwMajor, c.fwMinor, c.fwNeedsSdk, c.fwNeedsWdm);

        TEcVerInfo sdk{}, wdm{}, fw{};
        // A value no call returns here, so it shows that the inner function leaves err alone on
        // success and on a mere mismatch.
        int err = 12345;
        EXPECT_EQ(vexo::_ecNet_GetVerInfo(0, &sdk, &wdm, &fw, &err), c.fit);
        EXPECT_EQ(err, 12345) << "nothing is written while every record was read";
        const std::array<int, 6> results{sdk.nCompResult1, sdk.nCompResult2, wdm.nCompResult1,
                                         wdm.nCompResult2,  fw.nCompResult1,  fw.nCompResult2};
        EXPECT_EQ(results, c.results);

        // The records carry the versions compared.
        EXPECT_EQ(Ver(std::to_array(sdk.CurVer)), (Ver{2, 3, 3, 0}));
        // In the library's own record the first need is the driver's version and the second the
        // firmware's.
        EXPECT_EQ(Ver(std::to_array(sdk.CompVer1)), (Ver{2, 3, 1, 0}));
        EXPECT_EQ(Ver(std::to_array(sdk.CompVer2)), (Ver{2, 38, 0, 0}));
        EXPECT_EQ(Ver(std::to_array(wdm.CurVer)), Ver(std::to_array(c.driver.CurVer)));
        EXPECT_EQ(Ver(std::to_array(fw.CurVer)), (Ver{c.fwMajor, c.fwMinor, 0, 0}));
        // Needs are taken from firmware 1.9 onwards. For 1.8 the nines in the block must not show
        // up, and 0.10 falls below the line because its major number is smaller.
        const bool statesNeeds = c.fwMajor > 1 || (c.fwMajor == 1 && c.fwMinor >= 9);
        EXPECT_EQ(Ver(std::to_array(fw.CompVer1)), statesNeeds ? c.fwNeedsSdk : Ver{});
        EXPECT_EQ(Ver(std::to_array(fw.CompVer2)), statesNeeds ? c.fwNeedsWdm : Ver{});

        // The export gives the same answer; a mismatch is no error.
        EXPECT_EQ(ecNet_GetVerInfo(0, nullptr, nullptr, nullptr, &err), c.fit);
        EXPECT_EQ(err, 0);
    }
}

TEST_F(VersionRuleTest, UnreadableRecordsAreNotCompared) {
    struct Case {
        const char* name;
        bool driverFails, firmwareFails;
        int error;
        std::array<int, 6> results;
    };
    // A pair is judged only when both of its records were read. With the driver's missing, library
    // and firmware still give 1 in the second and fifth place. If both are missing, the firmware's
    // error is the one reported.
    const Case cases[] = {
        {"driver record unreadable", true, false, ecErr_DrvVerUnreadable, {0, 1, 0, 0, 1, 0}},
        {"firmware block unreadable", false, true, ecErr_FwVerUnreadable, {1, 0, 1, 0, 0, 0}},
        {"both unreadable", true, true, ecErr_FwVerUnreadable, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriver& fake = OpenOne();
        PutFirmwareBlock(fake, 0, 2, 38, kNeeds231, kNeeds231);
        if (c.driverFails) fake.ForceResult(WdmReqCode::GetVersion, ecErr_BadBoardIndex);
        // The firmware block is fetched with this request, so failing it makes the block
        // unreadable.
        if (c.firmwareFails) fake.ForceResult(WdmReqCode::InpB, ecErr_OutOfRange);

        TEcVerInfo sdk{}, wdm{}, fw{};
        // Filled with a pattern, so that the zero version checked below must have been written by
        // the call.
        std::memset(&fw, 0x5A, sizeof fw);
        int err = 0;
        EXPECT_EQ(vexo::_ecNet_GetVerInfo(0, &sdk, &wdm, &fw, &err), 0);
        EXPECT_EQ(err, c.error);
        const std::array<int, 6> results{sdk.nCompResult1, sdk.nCompResult2, wdm.nCompResult1,
                                         wdm.nCompResult2,  fw.nCompResult1,  fw.nCompResult2};
        EXPECT_EQ(results, c.results);
        if (c.firmwareFails) {
            EXPECT_EQ(Ver(std::to_array(fw.CurVer)), Ver{}) << "no version without a block";
        }

        // The export reports what could not be read.
        EXPECT_EQ(ecNet_GetVerInfo(0, nullptr, nullptr, nullptr, &err), 0);
        EXPECT_EQ(err, c.error);
    }
}

TEST_F(VersionRuleTest, EachNetworkReadsItsOwnWindowAndNullRecordsAreSkipped) {
    FakeDriver& fake = Open({{0, 0xA552}});
    PutFirmwareBlock(fake, 0, 2, 38, kNeeds231, kNeeds231);
    // Only the second port gets firmware older than the 2.38 the library needs, so the two
    // networks must give different answers.
    PutFirmwareBlock(fake, 1, 2, 37, kNeeds231, kNeeds231);

    TEcVerInfo fw{};
    int err = -1;
    EXPECT_EQ(vexo::_ecNet_GetVerInfo(0, nullptr, nullptr, &fw, &err), 1);
    EXPECT_EQ(fw.CurVer[1], 38);
    EXPECT_EQ(vexo::_ecNet_GetVerInfo(1, nullptr, nullptr, &fw, &err), 0);
    EXPECT_EQ(fw.CurVer[1], 37);
    // All outputs may be null at once, and the verdict is still returned.
    EXPECT_EQ(vexo::_ecNet_GetVerInfo(1, nullptr, nullptr, nullptr, nullptr), 0);

    // The last read belongs to the call for network 1, so it must ask for 48 bytes at that port's
    // window.
    const auto reads = fake.Seen(WdmReqCode::InpB);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().block.Value(1), 1u) << "region 1";
    EXPECT_EQ(reads.back().block.Value(2), 0x6000u);
    EXPECT_EQ(reads.back().block.Value(3), 48u);
}

TEST(CompareVerTest, PartsInOrderAsUnsignedNumbers) {
    struct Case {
        std::uint16_t a[4], b[4];
        int expected;
    };
    const Case cases[] = {
        {{2, 3, 3, 0}, {2, 3, 3, 0}, 0},      {{2, 3, 3, 1}, {2, 3, 3, 0}, 1},
        {{2, 3, 3, 0}, {2, 4, 0, 0}, -1},     {{3, 0, 0, 0}, {2, 65535, 65535, 65535}, 1},
        {{0x8000, 0, 0, 0}, {1, 0, 0, 0}, 1},  // unsigned: 0x8000 is not negative
    };
    for (const Case& c : cases) EXPECT_EQ(vexo::_ecNet_CompareVer(c.a, c.b), c.expected);
}

}  // namespace
}  // namespace netstate_test

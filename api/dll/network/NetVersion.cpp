/*
 * Builds one version record each for library, driver and firmware, then compares them in pairs.
 * Each comparison writes one result into both records of the pair. A record that cannot be read
 * leaves its pairs not compared, while the remaining pair is still judged. The records go to the
 * caller in either case, and the return value is 1 only when all three pairs fit.
 */
#include "NetVersion.h"

#include <algorithm>
#include <cstring>

#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {

int _ecNet_CompareVer(const std::uint16_t (&a)[4], const std::uint16_t (&b)[4]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

namespace {

void SetVer(std::uint16_t (&field)[4], const VerParts& parts) { std::copy(parts.begin(), parts.end(), field); }

bool IsOlder(const std::uint16_t (&a)[4], const std::uint16_t (&b)[4]) { return _ecNet_CompareVer(a, b) < 0; }

// Compares two components that each state the version they need of the
// other: `second` too old for `first` is tested first, then `first` too old
// for `second`; otherwise both fit. Writes each side's result.
void CompareWithPartner(const std::uint16_t (&firstCur)[4], const std::uint16_t (&firstNeedsOfSecond)[4],
                        std::int32_t& firstResult, const std::uint16_t (&secondCur)[4],
                        const std::uint16_t (&secondNeedsOfFirst)[4], std::int32_t& secondResult) {
    // When each side is too old for the other, only this branch runs, so the second one is
    // reported as the old one.
    if (IsOlder(secondCur, firstNeedsOfSecond)) {
        secondResult = kVerSelfTooOld;
        firstResult = kVerPartnerTooOld;
    } else if (IsOlder(firstCur, secondNeedsOfFirst)) {
        secondResult = kVerPartnerTooOld;
        firstResult = kVerSelfTooOld;
    } else {
        firstResult = kVerCompatible;
        secondResult = kVerCompatible;
    }
}

std::uint16_t WordAt(const std::uint8_t* block, std::uint32_t offset) {
    std::uint16_t word;
    // Copying the bytes avoids reading a word through a pointer that may not be aligned.
    std::memcpy(&word, block + offset, sizeof word);
    return word;
}

}  // namespace

std::uint8_t GetVerInfo(const CWdmMgr& mgr, int net, TEcVerInfo* sdkOut, TEcVerInfo* wdmOut, TEcVerInfo* fwOut,
                        int* err) {
    // Slots of the records: the library's partners are driver then
    // firmware, the driver's library then firmware, the firmware's library
    // then driver.
    TEcVerInfo sdk{}, wdm{}, fw{};
    SetVer(sdk.CurVer, kSdkCurVer);
    SetVer(sdk.CompVer1, kSdkCompWdmVer);
    SetVer(sdk.CompVer2, kSdkCompFwVer);

    const int board = mgr.GetBoardIdx(net);
    TEcVerInfo driverRecord{};
    const bool wdmRead = mgr.GetDrvVersion(board, &driverRecord, nullptr);
    if (wdmRead) {
        // Only the version fields are taken over; the results in the driver's own record are left
        // behind, since they are worked out here.
        std::copy(std::begin(driverRecord.CurVer), std::end(driverRecord.CurVer), wdm.CurVer);
        std::copy(std::begin(driverRecord.CompVer1), std::end(driverRecord.CompVer1), wdm.CompVer1);
        std::copy(std::begin(driverRecord.CompVer2), std::end(driverRecord.CompVer2), wdm.CompVer2);
        CompareWithPartner(sdk.CurVer, sdk.CompVer1, sdk.nCompResult1, wdm.CurVer, wdm.CompVer1, wdm.nCompResult1);
    } else {
        // The work goes on after this error, so library and firmware are still compared.
        SetErr(err, ecErr_DrvVerUnreadable);
    }

    std::uint8_t block[kNetInfoSize] = {};
    if (mgr.ReadNetInfo(net, block, nullptr)) {
        fw.CurVer[0] = WordAt(block, kFwVerMajorOfs);
        fw.CurVer[1] = WordAt(block, kFwVerMinorOfs);
        std::uint16_t firstWithRequirements[4];
        SetVer(firstWithRequirements, kFwFirstWithRequirements);
        if (IsOlder(fw.CurVer, firstWithRequirements)) {
            // Such firmware states nothing and is too old for both partners.
            fw.nCompResult1 = kVerSelfTooOld;
            sdk.nCompResult2 = kVerPartnerTooOld;
            if (wdmRead) {
                fw.nCompResult2 = kVerSelfTooOld;
                wdm.nCompResult2 = kVerPartnerTooOld;
            }
        } else {
            for (std::size_t i = 0; i < 4; ++i) {
                // Four consecutive words each: bytes 12 to 19 for the library, 20 to 27 for the
                // driver.
                fw.CompVer1[i] = WordAt(block, kFwCompSdkVerOfs + 2 * i);
                fw.CompVer2[i] = WordAt(block, kFwCompWdmVerOfs + 2 * i);
            }
            CompareWithPartner(sdk.CurVer, sdk.CompVer2, sdk.nCompResult2, fw.CurVer, fw.CompVer1, fw.nCompResult1);
            // Without the driver's record its versions would be zeros and look too old, so the
            // pair is left out.
            if (wdmRead)
                CompareWithPartner(fw.CurVer, fw.CompVer2, fw.nCompResult2, wdm.CurVer, wdm.CompVer2,
                                   wdm.nCompResult2);
        }
    } else {
        SetErr(err, ecErr_FwVerUnreadable);
    }

    if (sdkOut != nullptr) *sdkOut = sdk;
    if (wdmOut != nullptr) *wdmOut = wdm;
    if (fwOut != nullptr) *fwOut = fw;
    // A pair that was not compared also fails this test, so an unreadable record gives 0.
    const bool allFit = sdk.nCompResult1 == kVerCompatible && sdk.nCompResult2 == kVerCompatible &&
                        wdm.nCompResult1 == kVerCompatible && wdm.nCompResult2 == kVerCompatible &&
                        fw.nCompResult1 == kVerCompatible && fw.nCompResult2 == kVerCompatible;
    return allFit ? 1 : 0;
}

std::uint8_t _ecNet_GetVerInfo(int net, TEcVerInfo* sdk, TEcVerInfo* wdm, TEcVerInfo* fw, int* err) {
    return GetVerInfo(WdmMgr(), net, sdk, wdm, fw, err);
}

}  // namespace vexo

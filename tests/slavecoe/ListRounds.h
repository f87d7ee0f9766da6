#pragma once
// Rounds of fetching one object-dictionary list of a slave of network 0,
// each judged against the list the slave holds; shared by the test and its
// second application process (sdoinfo_peer).

#include <cstdint>
#include <vector>

#include "VexoEcatSdk.h"

namespace slavecoe_test {

struct ListTally {
    int whole = 0;      // returned, and the list the slave holds
    int wrong = 0;      // returned, but not that list
    int failed = 0;     // not returned
    int lastError = 0;  // the error of the last round not returned
};

inline void FetchListOnce(int slave, int listType, const std::vector<std::uint16_t>& held, ListTally& tally) {
    int err = -1;
    TEcSdoInfoResult* list = ecSlv_SdoInfo_GetODList_A(0, slave, listType, &err);
    if (list == nullptr) {
        ++tally.failed;
        tally.lastError = err;
        return;
    }
    const bool same = err == 0 && std::vector<std::uint16_t>(list->pList, list->pList + list->Count) == held;
    ++(same ? tally.whole : tally.wrong);
    ecSlv_SdoInfo_ReleaseData(0, slave, list, &err);
}

}  // namespace slavecoe_test

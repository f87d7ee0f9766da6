/*
 * Begins, resets, copies and advances a network's transfer record through shared-word stores and
 * loads.
 */
#include "FwStatus.h"

#include <algorithm>
#include <cmath>

#include "WdmMgr.h"

namespace vexo {

TEcFwStatus* FwStatusOf(int net) {
    TWdmNetEntry* entry = WdmMgr().GetNetEntry(net);
    return entry != nullptr ? &entry->FwStatus : nullptr;
}

void FwStatusBegin(TEcFwStatus& status, std::uint32_t operation, std::uint32_t totalBytes) {
    StoreShared(status.TotalBytes, totalBytes);
    StoreShared(status.DoneBytes, 0u);
    // The word is built from 0, which also clears the cancel bit and the progress; a download
    // gives 0x110.
    const std::uint32_t word = FwStatusField::State.with(FwStatusField::Operation.with(0, operation), FwState::Running);
    StoreShared(status.Status, word);
}

void FwStatusReset(TEcFwStatus& status) {
    StoreShared(status.Status, 0u);
    StoreShared(status.TotalBytes, 0u);
    StoreShared(status.DoneBytes, 0u);
}

TEcFwStatus FwStatusCopy(const TEcFwStatus& status) {
    // Three separate loads: a copy taken during a transfer may pair a status with byte counts from
    // a slightly different moment.
    return TEcFwStatus{LoadShared(status.Status), LoadShared(status.TotalBytes), LoadShared(status.DoneBytes)};
}

void FwStatusSetProgress(TEcFwStatus& status, std::uint32_t doneBytes, double progress) {
    StoreShared(status.DoneBytes, doneBytes);
    // Fractions are dropped before the limits apply, so 3333.7 is stored as 3333 and 10000.5 as
    // 10000.
    const double capped = std::clamp(std::trunc(progress), 0.0, static_cast<double>(kFwProgressFull));
    StoreField(status.Status, FwStatusField::Progress, static_cast<std::uint32_t>(capped));
}

}  // namespace vexo

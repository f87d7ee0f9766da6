#pragma once
// The per-network firmware-transfer status of this process: the transfer
// runs in its caller's thread and updates the record; other threads read it,
// reset it and ask for a cancel. Each change of the status word is one atomic
// read-modify-write, so a cancel bit set while the transfer moves its
// progress is never lost; the byte counts are single atomic stores.

#include <cstdint>

#include "SharedWord.h"
#include "VexoEcatRecords.h"

namespace vexo {

namespace FwStatusField {
inline constexpr BitField CancelReq{0, 1};
inline constexpr BitField Operation{4, 4};
inline constexpr BitField State{8, 4};
inline constexpr BitField Progress{16, 16};
}  // namespace FwStatusField

namespace FwOp {
inline constexpr std::uint32_t Download = 1;
inline constexpr std::uint32_t Upload = 2;
inline constexpr std::uint32_t Verify = 3;
}  // namespace FwOp

namespace FwState {
inline constexpr std::uint32_t Running = 1;
inline constexpr std::uint32_t Done = 2;
inline constexpr std::uint32_t Failed = 3;  // also cancelled
}  // namespace FwState

inline constexpr std::uint32_t kFwProgressFull = 10000;

// The network's record; null for a network this process does not know.
TEcFwStatus* FwStatusOf(int net);

// A new transfer: the record zeroed (an old cancel request dropped), the
// operation set and running.
void FwStatusBegin(TEcFwStatus& status, std::uint32_t operation, std::uint32_t totalBytes);
void FwStatusReset(TEcFwStatus& status);
TEcFwStatus FwStatusCopy(const TEcFwStatus& status);

inline void FwStatusSetState(TEcFwStatus& status, std::uint32_t state) {
    StoreField(status.Status, FwStatusField::State, state);
}
// Progress in hundredths of a per cent, capped at 100 %.
void FwStatusSetProgress(TEcFwStatus& status, std::uint32_t doneBytes, double progress);
inline bool FwCancelRequested(const TEcFwStatus& status) {
    return TestBits(status.Status, FwStatusField::CancelReq.mask());
}

}  // namespace vexo

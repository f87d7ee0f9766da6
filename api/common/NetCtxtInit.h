#pragma once
// Values a per-network context holds when its device is created (after the
// whole block is zeroed) and the bits the device adds when it starts.

#include <cstdint>

#include "EcSlvEntry.h"
#include "EcmAxisInfo.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"

namespace vexo {

// At creation.
inline constexpr std::uint16_t kInitInPDOSize = kPdoImageSize;
inline constexpr std::uint16_t kInitOutPDOSize = kPdoImageSize;
inline constexpr std::uint32_t kInitNetFlags = NetFlags::RestartCheck;
inline constexpr std::uint32_t kInitAxisLmIdx = AxisFlags::kLmIdxNone;  // in every AxisTbl entry
inline constexpr std::int32_t kInitLmHostQueDepth = 50000;               // every LmCtl record
inline constexpr std::int32_t kInitPtmHostQueDepth = 100000;             // every PtmCtl record

// At device start, for each network present; network 0's word also gets the
// network count in NetFlags::NetCount, DevSubsysId the PCI subsystem id.
inline constexpr std::uint32_t kStartNetFlags = NetFlags::SlvStateRefresh | NetFlags::ErrCntPoll;
inline constexpr std::uint32_t kStartSlvInfoBits = SlvInfo::kLost;  // in all 1000 SlvTbl entries

}  // namespace vexo

#pragma once
// Whether library, driver and firmware versions fit together. Each component
// states the lowest versions of the other two it works with; the library's
// record is built from constants, the driver's comes with request 5 and the
// firmware's from the version block of the network's board-memory window.

#include <array>
#include <cstdint>

#include "VexoEcatRecords.h"

class CWdmMgr;

namespace vexo {

// Major, minor, build, revision.
using VerParts = std::array<std::uint16_t, 4>;

inline constexpr VerParts kSdkCurVer{2, 3, 3, 0};
inline constexpr VerParts kSdkCompWdmVer{2, 3, 1, 0};
inline constexpr VerParts kSdkCompFwVer{2, 38, 0, 0};
// Firmware older than this carries no required versions in its block.
inline constexpr VerParts kFwFirstWithRequirements{1, 9, 0, 0};

// Comparison results kept in the records.
inline constexpr std::int32_t kVerCompatible = 1;
inline constexpr std::int32_t kVerPartnerTooOld = -1;
inline constexpr std::int32_t kVerSelfTooOld = -2;
inline constexpr std::int32_t kVerNotCompared = 0;

// Window bytes of the firmware's version block.
inline constexpr std::uint32_t kFwVerMinorOfs = 8;
inline constexpr std::uint32_t kFwVerMajorOfs = 10;
inline constexpr std::uint32_t kFwCompSdkVerOfs = 12;
inline constexpr std::uint32_t kFwCompWdmVerOfs = 20;

// 1 when a is newer than b, -1 when older, 0 when equal; parts compared in
// order as unsigned numbers.
int _ecNet_CompareVer(const std::uint16_t (&a)[4], const std::uint16_t (&b)[4]);

// Fills the three records (each may be null) and returns 1 when all six
// comparison results are 1. Writes -6 when the driver's record cannot be
// read, -7 when the firmware's block cannot (the later wins), nothing
// otherwise.
std::uint8_t GetVerInfo(const CWdmMgr& mgr, int net, TEcVerInfo* sdk, TEcVerInfo* wdm, TEcVerInfo* fw, int* err);
std::uint8_t _ecNet_GetVerInfo(int net, TEcVerInfo* sdk, TEcVerInfo* wdm, TEcVerInfo* fw, int* err);

}  // namespace vexo

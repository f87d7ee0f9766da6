#pragma once
// SDO Information through the board (board command 49, one command per
// fragment): the object-dictionary lists of a slave and the descriptions of
// its objects and entries, fetched whole into records allocated here and
// given back by the caller (ReleaseSdoInfoRecord).

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

inline constexpr int kMaxOdListEntries = 5000;
inline constexpr std::size_t kMaxSdoInfoText = 1024;

// List type 0 gives the lengths of lists 1 to 5; list type k (1-5) the
// object indexes of list k, returned only whole. -60 for another type
// (nothing sent), -166 when the list is longer than 5000 entries or the
// lengths answer lacks the one asked for, -167 when the answer is not the
// whole list the lengths announced, sender errors as they come; null on
// failure.
//
// Every exchange of SDO information holds its slave (SdoInfoLock) from its
// first request to its last fragment; -168 when that lock is not had.
TEcSdoInfoResult* _ecSlv_SdoInfo_GetODList(int net, std::uint16_t slvIdx, int listType, int* err);
// Null when the first fragment fails; a later failure returns the record
// built so far with the error. Text beyond 1024 bytes is dropped.
TEcSdoObjDesc* _ecSlv_SdoInfo_GetObjDesc(int net, std::uint16_t slvIdx, std::uint16_t objIdx, int* err);
TEcSdoEntryDesc* _ecSlv_SdoInfo_GetEntryDesc(int net, std::uint16_t slvIdx, std::uint16_t objIdx,
                                             std::uint8_t subIdx, std::uint8_t valueInfo, int* err);

// Frees a record of kind 0, 1 or 2 with its block; false (-60, nothing
// freed) for null or another kind.
bool ReleaseSdoInfoRecord(void* record, int* err);

}  // namespace vexo

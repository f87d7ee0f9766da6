#pragma once
// The ranks of the library's process-wide locks, which a forked process finds
// consistent (see ForkSafeLock.h). A thread that holds one of them takes only
// locks ranked after it.

#include "ForkSafeLock.h"

namespace vexo {

// Library attach and detach, which reach every other.
inline constexpr win::ForkLockRank kAttachLock = 0;
// The placing of the axes' status records in the input image.
inline constexpr win::ForkLockRank kStatusRecordsLock = 1;
// The call trace's targets, log-viewer pipe and settings file seen.
inline constexpr win::ForkLockRank kTraceStateLock = 2;
// The call trace's texts (file path, name lists, memory size).
inline constexpr win::ForkLockRank kTraceTextsLock = 3;
// This process's view of the shared memory log, and its last dump path.
inline constexpr win::ForkLockRank kMemLogViewLock = 4;
inline constexpr win::ForkLockRank kMemLogDumpPathLock = 5;
// The settings file's path.
inline constexpr win::ForkLockRank kSettingsPathLock = 6;
// The open ESI documents.
inline constexpr win::ForkLockRank kEsiDocumentsLock = 7;

static_assert(kEsiDocumentsLock < win::kFirstPlatformForkLockRank);

}  // namespace vexo

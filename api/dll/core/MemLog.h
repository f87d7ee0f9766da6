#pragma once
// CMemLog: this process's side of the memory log shared by every process of
// the instance (the call trace's target 3). The process elected for
// house-keeping creates the mapping; the others open it. A resize is a
// hand-shake over NetFlags 0x400 of network 0: the owner sets it and waits
// until every process has given up its view, then creates the new mapping.
//
// Locks: the named mutex orders appends, header updates and creation across
// processes; a local lock guards this process's handles on the mapping and
// the mutexes. A view, and the mutex handles, stay open while an append or
// a dump of this process still uses them, whoever closes them meanwhile.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "FileMapping.h"
#include "ForkLockRanks.h"
#include "MemLogRing.h"
#include "NamedMutex.h"

namespace vexo {

inline constexpr const char* kMemLogDumpGuardName = "VexoECAT_SDK_MEMLOG_DUMP";
inline constexpr win::DWORD kMemLogMutexWaitMs = 1000;
inline constexpr win::DWORD kMemLogCreateMs = 5000;
inline constexpr std::size_t kLastDumpPathBytes = 260;

class CMemLog {
 public:
  CMemLog();
  ~CMemLog();
  CMemLog(const CMemLog&) = delete;
  CMemLog& operator=(const CMemLog&) = delete;

  // Owner side: gives up any own view, then creates the mapping of `size`
  // bytes with a fresh header, re-creating it when other processes still
  // hold an older one; tries for 5 s. A size of at most the header makes no
  // memory log. Always true.
  bool Create(std::uint64_t size);
  // Other processes: gives up any own view and opens the mapping when it
  // exists, whatever its size (an owner may not have re-created it yet).
  // Always true; IsMapped tells whether a view was had, MappedSize its size.
  bool Open();
  // Gives up this process's view and handle.
  void Close();
  // Library detach: gives up the view and the mutex handles, so that a
  // library unloaded from a running process leaves nothing open. Until
  // OpenHandles the memory log does nothing.
  void CloseHandles();
  // Library attach: opens the mutexes again after CloseHandles.
  void OpenHandles();
  // Owner side: asks every process to give up the mapping and waits (at most
  // 5 s) until it is gone.
  void Recreate();

  bool IsMapped() const;
  // The size of the mapping this process has a view of; 0 without a view.
  std::uint64_t MappedSize() const;
  // The header's total; 0 without a view.
  std::uint64_t Total() const;

  static void SetResizeFlag(bool on);
  static bool IsResizeRequested();
  // Called by the house-keeping thread on every pass: gives up the view while
  // a resize is requested; afterwards opens the new mapping again when this
  // process wants one (see WantMapping).
  void HonourResize();
  // The size a process that does not own the mapping wants to have open (0:
  // none), so that it takes up a re-created mapping without waiting for the
  // next settings change.
  void WantMapping(std::uint64_t size) { wantedSize_ = size; }

  // Appends the text to the ring; lost while a dump runs, without a view, or
  // when the mutex cannot be had within 1 s.
  void Append(std::string_view text);
  // Writes the ring oldest byte first to the file (appended, folders made)
  // and empties it for every process; true when done. A file that could not
  // take every byte (a full disk) fails the dump and the log keeps its
  // contents. The path is kept as the last dump path whatever the outcome; a
  // path of 260 characters or more is kept cut and not dumped to.
  bool DumpToFile(const char* path);
  // Dumps to "<dir>\<base>_YYMMDD_HHMMSS.<ext>" made from `logFilePath`.
  bool Dump(const std::string& logFilePath);

  // The path given to the last dump to a named file (empty before); the
  // buffer lives as long as the object.
  const char* LastDumpPath() const { return lastDumpPath_; }

 private:
  struct TMapping {
    win::FileMapping handle;
    win::MappedView view;
    std::uint64_t size = 0;
  };
  struct TMutexes {
    win::NamedMutex log;
    // Held by the process that dumps, for the length of the dump.
    win::NamedMutex dumpGuard;
  };

  enum class TCreateStep { Done, TryAgain, StillHeld, GiveUp };
  // One attempt at creating the mapping, under the mutex.
  TCreateStep CreateOnce(TMutexes& mutexes, std::uint64_t size);
  std::shared_ptr<TMapping> Current() const;
  std::shared_ptr<TMutexes> Mutexes() const;
  void Install(std::shared_ptr<TMapping> mapping);
  // A dump flag left by a process that died while dumping is cleared.
  static bool DumpIsRunning(TMutexes& mutexes, TMemLogRing& ring);

  mutable win::ForkSafeMutex viewLock_{kMemLogViewLock};
  std::shared_ptr<TMapping> mapping_;   // guarded by viewLock_
  std::shared_ptr<TMutexes> mutexes_;   // guarded by viewLock_
  std::atomic<std::uint64_t> wantedSize_{0};
  win::ForkSafeMutex lastDumpLock_{kMemLogDumpPathLock};
  char lastDumpPath_[kLastDumpPathBytes] = {};
};

// The memory log of this process; it lives as long as the process.
CMemLog& _ecDlog_MemLog();

}  // namespace vexo

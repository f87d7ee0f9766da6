#pragma once
// The process-wide state of the API call trace: which target the trace goes
// to, which calls are traced, the lists of names traced or never traced, the
// one lock over the targets, and the log-viewer pipe.
//
// The byte settings are atomics read without the lock on every traced step;
// the texts (file path, name lists, memory size) form one immutable snapshot
// that a settings load replaces whole, so a call never reads a half-updated
// list. Both locks are consistent in a forked process (ForkLockRanks.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DlogLevel.h"
#include "ForkLockRanks.h"
#include "LibCfgStamp.h"
#include "LogViewerPipe.h"

namespace vexo {

// Values of "LogType".
enum TDlogTarget : std::uint8_t {
  kDlogToFile = 0,
  kDlogToDebugger = 1,
  kDlogToViewerPipe = 2,
  kDlogToMemLog = 3,
};

struct TDlogTexts {
  std::string LogFilePath;
  std::vector<std::string> Include;  // trimmed names
  std::vector<std::string> Exclude;
  std::int32_t MemorySizeKb = 0;
};

// The texts of no settings; holds no memory, so that a state that is never
// destroyed leaves nothing behind when the library is unloaded.
std::shared_ptr<const TDlogTexts> _ecDlog_NoTexts();

struct TDlogState {
  // The one lock over the four targets, the pipe and the trace directory.
  win::ForkSafeRecursiveMutex lock{kTraceStateLock};

  std::atomic<std::uint8_t> LogType{kDlogToDebugger};
  std::atomic<std::uint8_t>& LogLevel = g_DlogLogLevel;
  std::atomic<std::uint8_t> ErrLogType{0};
  // Taken only to copy or replace the snapshot.
  win::ForkSafeMutex textsLock{kTraceTextsLock};
  std::shared_ptr<const TDlogTexts> texts = _ecDlog_NoTexts();  // guarded by textsLock

  // Incremented for every call record; 1 when the library is loaded and
  // never reset.
  std::atomic<std::uint32_t> nextCallId{1};

  // The settings file as last seen by the reload; empty after attach.
  std::optional<TLibCfgTime> settingsSeen;

  // Log-viewer pipe: the connection is used under `lock`; `pipeOpen` lets
  // writers test it without the lock.
  std::optional<win::NamedPipeClient> pipe;
  std::atomic<bool> pipeOpen{false};
  std::atomic<bool> pipeThreadRunning{false};
  std::atomic<bool> pipeThreadStop{false};
  // After a viewer left a text unanswered, no new connection is made before
  // this time, so that such a viewer cannot stall the tracing threads again
  // and again.
  std::atomic<std::chrono::steady_clock::rep> pipeHoldOffUntil{0};
};

// The state of this process. It lives as long as the process, so that the
// pipe's connect thread, which is never waited for, can always reach it.
TDlogState& _ecDlog_State();

// Zeroes the settings (LogType 1, LogLevel 0, no lists), closes any pipe and
// forgets the settings file seen. The call-id counter is kept.
void _ecDlog_InitState();
// Closes the pipe, or stops its connect thread, and lets go of the texts.
void _ecDlog_ExitState();

std::shared_ptr<const TDlogTexts> _ecDlog_Texts();
void _ecDlog_SetTexts(std::shared_ptr<const TDlogTexts> texts);

// Whether the name equals one item of Include or Exclude.
bool _ecDlog_IsIncluded(std::string_view name);
bool _ecDlog_IsExcluded(std::string_view name);

}  // namespace vexo

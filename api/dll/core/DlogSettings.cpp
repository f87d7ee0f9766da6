/*
 * Brings the running trace in line with the library settings file. A load publishes the texts,
 * then the byte settings, then starts the viewer connection or adjusts the memory log. The owner
 * flag decides whether this process creates the memory log or just opens it.
 */
#include "DlogSettings.h"

#include <memory>
#include <mutex>

#include "DlogPipe.h"
#include "DlogState.h"
#include "LibCfgDefaults.h"
#include "LibCfgKeys.h"
#include "LibCfgStamp.h"
#include "MemLog.h"

namespace vexo {
namespace {

constexpr std::uint64_t kBytesPerMemLogUnit = 1000;

// Sets up or gives up the memory log for the settings just loaded.
void ApplyMemLogSettings(bool owner, std::uint8_t logType, std::uint8_t logLevel,
                         std::int32_t memorySizeKb) {
  CMemLog& memLog = _ecDlog_MemLog();
  if (logType != kDlogToMemLog || logLevel == 0) {
    memLog.WantMapping(0);
    memLog.Close();
    return;
  }
  // Widened to 64 bits before multiplying, so the product cannot overflow: 1024 gives 1,024,000
  // bytes.
  const std::uint64_t size = std::uint64_t{static_cast<std::uint32_t>(memorySizeKb)} * kBytesPerMemLogUnit;
  memLog.WantMapping(owner ? 0 : size);
  if (size != memLog.MappedSize()) {
    if (owner) {
      memLog.Recreate();
    } else {
      // A process that does not own the log drops its old view here and opens the log again below.
      memLog.Close();
    }
  }
  if (!memLog.IsMapped()) {
    if (owner) {
      memLog.Create(size);
    } else {
      memLog.Open();
    }
  }
}

}  // namespace

bool _ecDlog_IsSettingsChanged() {
  TDlogState& state = _ecDlog_State();
  std::lock_guard guard(state.lock);
  return _ecGn_IsLibCfgChanged(state.settingsSeen);
}

void _ecDlog_LoadSettings(bool owner) {
  _ecGn_WriteDefaultLibCfg();
  auto texts = std::make_shared<TDlogTexts>();
  texts->LogFilePath = _ecGn_ReadLogFilePath();
  const auto logType = static_cast<std::uint8_t>(_ecGn_ReadLogType());
  const auto logLevel = static_cast<std::uint8_t>(_ecGn_ReadLogLevel());
  const auto errLogType = static_cast<std::uint8_t>(_ecGn_ReadErrLogType());
  texts->Include = _ecGn_ReadIncludeNames();
  texts->Exclude = _ecGn_ReadExcludeNames();
  texts->MemorySizeKb = _ecGn_ReadMemLogSize();

  TDlogState& state = _ecDlog_State();
  // The texts go in first and the level last, so the path and name lists are in place before
  // tracing is turned on.
  _ecDlog_SetTexts(std::move(texts));
  state.ErrLogType = errLogType;
  state.LogType = logType;
  state.LogLevel = logLevel;

  if (logType == kDlogToViewerPipe && logLevel != 0 && !state.pipeOpen.load()) {
    _ecDlog_StartPipeConnect();
  }
  ApplyMemLogSettings(owner, logType, logLevel, _ecDlog_Texts()->MemorySizeKb);
}

void _ecDlog_LoadSettingsOnce() {
  // _ecDlog_NoTexts hands out the same object each time, so equal pointers mean that no load has
  // replaced it yet.
  if (_ecDlog_Texts() == _ecDlog_NoTexts() && _ecGn_GetLibCfgTime()) _ecDlog_LoadSettings(false);
}

bool _ecDlog_ReloadSettingsIfChanged(bool owner, win::DWORD& lastReload) {
  const win::DWORD now = win::timeGetTime();
  // The unsigned difference survives the timer's wrap: from 0xFFFFFFF0 to 0x64 is 116 ms, which is
  // past the period.
  if (now - lastReload <= kSettingsReloadMs) return false;
  // Must follow the time test: the check takes over the file's stamp, so a change found too early
  // would be forgotten without a reload.
  if (!_ecDlog_IsSettingsChanged()) return false;
  lastReload = now;
  _ecDlog_LoadSettings(owner);
  return true;
}

}  // namespace vexo

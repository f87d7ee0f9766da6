/*
 * Hands a finished trace text to the one target that the running LogType selects. The file target
 * opens, appends and closes for each text, so a new hour simply leads to a new file name.
 */
#include "DlogTargets.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "DebugOutput.h"
#include "DlogFileNames.h"
#include "DlogPipe.h"
#include "DlogState.h"
#include "FileSystemUtil.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "MemLog.h"

namespace vexo {

void _ecDlog_WriteTarget(const char* text) {
  if (text == nullptr) return;
  switch (_ecDlog_State().LogType.load(std::memory_order_relaxed)) {
    case kDlogToFile:
      _ecDlog_WriteFile(text);
      break;
    case kDlogToDebugger:
      _ecDlog_WriteDebugger(text);
      break;
    case kDlogToViewerPipe:
      _ecDlog_WritePipe(text);
      break;
    case kDlogToMemLog:
      _ecDlog_WriteMemLog(text);
      break;
    default:
      break;
  }
}

void _ecDlog_WriteFile(const char* text) {
  // Copied, because the snapshot is held only for this statement and a settings load could free it
  // afterwards.
  const std::string logFilePath = _ecDlog_Texts()->LogFilePath;
  if (logFilePath.empty()) return;
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  const auto parts = _ecDlog_SplitLogFilePath(logFilePath);
  if (!parts) return;
  const std::string fileName = _ecDlog_HourlyFileName(*parts, now);

  // Held from folder creation to closing, so texts of this process's threads do not mix in the
  // file.
  std::lock_guard guard(_ecDlog_State().lock);
  _ecUtl_MakeDirTree(parts->dir.c_str());
  // Declared after the guard and so destroyed before it: the file is flushed and closed while the
  // lock is still held.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      win::OpenFile(fileName.c_str(), "a"), &std::fclose);
  if (!file) return;
  std::fwrite(text, 1, std::strlen(text), file.get());
}

void _ecDlog_WriteDebugger(const char* text) {
  std::lock_guard guard(_ecDlog_State().lock);
  win::OutputDebugStringA(text);
}

void _ecDlog_WriteMemLog(const char* text) {
  std::lock_guard guard(_ecDlog_State().lock);
  _ecDlog_MemLog().Append(text);
}

}  // namespace vexo

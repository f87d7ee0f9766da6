/*
 * Keeps a switchable debug log and an in-memory list of sensor-stop entries, with one mutex
 * guarding the settings and the list. Construction loads the settings, which decide whether lines
 * are written and from which path the file name is made. An enabled write opens the hourly file,
 * appends its text and closes it again, so no handle is held between calls.
 */
#include "TempDbgLog.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "Clock.h"
#include "DlogFileNames.h"
#include "FileSystemUtil.h"
#include "Ini.h"
#include "Files.h"
#include "InstanceRoot.h"
#include "TimeText.h"

namespace vexo {
namespace {

constexpr std::size_t kLineBytes = 1024;

}  // namespace

CTempDbgLog::CTempDbgLog() { ReadCfg(); }

void CTempDbgLog::ReadCfg() {
  const CIni ini(kTempDbgCfgPath);
  std::lock_guard guard(lock_);
  filePath_ = ini.GetString("GENERAL", "FilePath", kTempDbgDefaultLogPath);
  enabled_ = ini.GetBool("GENERAL", "IsLogEnable", false);
  linMotAxis_ = ini.GetInt("LIN_MOTOR_DBG", "LinMotAxis", 0);
  // A reload drops the collected entries as well as replacing the settings.
  senStops_.clear();
}

bool CTempDbgLog::Write(const char* format, ...) {
  std::array<char, kLineBytes> text{};
  std::va_list args;
  va_start(args, format);
  // Formatting happens before the lock and even when logging is off; a longer text is cut to 1023
  // characters and terminated.
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);

  std::lock_guard guard(lock_);
  if (!enabled_) return false;
  const auto parts = _ecDlog_SplitLogFilePath(filePath_);
  if (!parts) return false;
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  // Made before the open, because append mode creates a missing file but not missing folders.
  _ecUtl_MakeDirTree(parts->dir.c_str());
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      win::OpenFile(_ecDlog_HourlyFileName(*parts, now).c_str(), "a"), &std::fclose);
  if (!file) return false;
  std::fprintf(file.get(), "[%s] %s", _ecUtl_GetTimeText(true).c_str(), text.data());
  return true;
}

void CTempDbgLog::AddSenStop(const TSenStopLog& entry) {
  std::lock_guard guard(lock_);
  senStops_.push_back(entry);
}

bool CTempDbgLog::FindSenStop(std::int16_t axis, TSenStopLog& entry) const {
  std::lock_guard guard(lock_);
  // Searched from the newest entry back, so the latest one of an axis wins; entry stays untouched
  // when none matches.
  for (auto it = senStops_.rbegin(); it != senStops_.rend(); ++it) {
    if (it->axis == axis) {
      entry = *it;
      return true;
    }
  }
  return false;
}

void CTempDbgLog::ClearSenStops() {
  std::lock_guard guard(lock_);
  senStops_.clear();
}

}  // namespace vexo

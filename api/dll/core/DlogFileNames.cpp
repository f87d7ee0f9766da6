/*
 * Takes the configured log path apart once and joins the parts again with a time stamp between
 * base name and extension. Both name builders rely on a successful split and check nothing
 * themselves.
 */
#include "DlogFileNames.h"

#include <array>
#include <cstdio>

#include "PathText.h"

namespace vexo {
namespace {

constexpr std::size_t kDirBytes = 260;
constexpr std::size_t kBaseNameBytes = 80;
constexpr std::size_t kExtBytes = 20;

}  // namespace

std::optional<TLogPathParts> _ecDlog_SplitLogFilePath(const std::string& logFilePath) {
  std::array<char, kDirBytes> dir{};
  std::array<char, kBaseNameBytes> baseName{};
  std::array<char, kExtBytes> ext{};
  if (!_ecUtl_GetFileBaseName(logFilePath.c_str(), baseName.data(), baseName.size())) {
    return std::nullopt;
  }
  if (!_ecUtl_GetFileDir(logFilePath.c_str(), dir.data(), dir.size())) return std::nullopt;
  // A missing or overlong extension leaves it empty.
  _ecUtl_GetFileExt(logFilePath.c_str(), ext.data(), ext.size());
  return TLogPathParts{dir.data(), baseName.data(), ext.data()};
}

std::string _ecDlog_HourlyFileName(const TLogPathParts& parts, const win::SYSTEMTIME& time) {
  char stamp[16];
  // 5 March 2024, 14:30 gives "_240305_14.". The stamp brings the dot, so an empty extension
  // leaves a name ending in a dot.
  std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d_%02d.", time.wYear % 100, time.wMonth % 100,
                time.wDay % 100, time.wHour % 100);
  return parts.dir + "\\" + parts.baseName + stamp + parts.ext;
}

std::string _ecDlog_DumpFileName(const TLogPathParts& parts, const win::SYSTEMTIME& time) {
  char stamp[24];
  // The remainders keep each field to two digits: 14:07:09 on that day gives "_240305_140709.", 15
  // characters and a terminator in 24 bytes.
  std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d_%02d%02d%02d.", time.wYear % 100,
                time.wMonth % 100, time.wDay % 100, time.wHour % 100, time.wMinute % 100,
                time.wSecond % 100);
  return parts.dir + "\\" + parts.baseName + stamp + parts.ext;
}

}  // namespace vexo

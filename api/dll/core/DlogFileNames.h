#pragma once
// Names of the files made from "LogFilePath": the hourly trace files and the
// memory-log dumps. The path is split into its folder (at most 259
// characters), base name (at most 79) and extension (at most 19).

#include <optional>
#include <string>

#include "Clock.h"

namespace vexo {

struct TLogPathParts {
  std::string dir;
  std::string baseName;
  std::string ext;
};

// nullopt when the path has no folder part or no base name (nothing before
// the last dot of its file name), or a part is too long.
std::optional<TLogPathParts> _ecDlog_SplitLogFilePath(const std::string& logFilePath);

// "<dir>\<base>_YYMMDD_HH.<ext>"
std::string _ecDlog_HourlyFileName(const TLogPathParts& parts, const win::SYSTEMTIME& time);
// "<dir>\<base>_YYMMDD_HHMMSS.<ext>"
std::string _ecDlog_DumpFileName(const TLogPathParts& parts, const win::SYSTEMTIME& time);

}  // namespace vexo

#pragma once
// Readers and writers of the single keys of the library settings file. Each
// opens the file anew through the private-profile functions; nothing but the
// file's path is cached.
//
// The numeric logging keys carry a comment after ';' for whoever edits the
// file; the readers cut it off before converting. When the file does not
// exist at all, a numeric reader writes its key alone (which creates the
// file) and returns that key's default.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

inline constexpr const char* kDebugLoggingSection = "DEBUG LOGGING";
inline constexpr const char* kMemLogSection = "MEMORY LOG OPTIONS";
inline constexpr const char* kLibTunesSection = "LIB_TUNES";
inline constexpr const char* kDefaultLogFilePath = "c:\\VexoECAT.log";
// The logging fields that hold texts have these sizes with the terminator.
inline constexpr std::size_t kLogFilePathBytes = 260;
inline constexpr std::size_t kNameListBytes = 4096;

bool _ecGn_LibCfgExists();

// "LogFilePath" into the buffer, cut to size - 1 characters and terminated;
// when the file is missing, the default path is written and given. Returns
// the characters copied (0 for an unusable buffer).
std::size_t _ecGn_ReadLogFilePath(char* buffer, std::size_t size);
std::string _ecGn_ReadLogFilePath();
bool _ecGn_WriteLogFilePath(const char* path);

int _ecGn_ReadLogType();
bool _ecGn_WriteLogType(int type);
int _ecGn_ReadLogLevel();
bool _ecGn_WriteLogLevel(int level);
int _ecGn_ReadErrLogType();
int _ecGn_ReadMemLogSize();
bool _ecGn_WriteMemLogSize(std::uint32_t sizeKb);

// "Include" / "Exclude" as an item list (split at ',', blanks, tabs and line
// ends trimmed, empty items left out) within the buffer; returns the bytes
// used without the closing empty item. A missing file or key gives an empty
// list.
std::size_t _ecGn_ReadIncludeList(char* buffer, std::size_t size);
std::size_t _ecGn_ReadExcludeList(char* buffer, std::size_t size);
// The same lists as separate names, limited to what the item-list buffer of
// the trace state holds.
std::vector<std::string> _ecGn_ReadIncludeNames();
std::vector<std::string> _ecGn_ReadExcludeNames();

}  // namespace vexo

/*
 * Turns single settings-file entries into numbers, texts and name lists, and writes them back. The
 * numeric readers share ReadNumericKey, which takes its fallbacks from a NumericKey record, and
 * the public writers end in WriteKey. The order of reads matters when there is no file yet: the
 * first numeric or log-path read creates it, and later reads then find a file that lacks their
 * key, which can give a different default.
 */
#include "LibCfgKeys.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "Files.h"
#include "Ini.h"
#include "LibCfgPath.h"
#include "NumberText.h"
#include "PrivateProfile.h"
#include "TextEdit.h"

namespace vexo {
namespace {

// How a numeric logging key reads in each situation.
struct NumericKey {
  const char* section;
  const char* key;
  const char* missingKeyText;   // default when the file has no such key
  int notANumber;               // value of a text that is no integer
  const char* missingFileText;  // written when the file does not exist
  int missingFileValue;         // and returned then
};

constexpr NumericKey kLogType{kDebugLoggingSection, "LogType", "1", 0,
                              "1 ;0-File, 1-TraceViewer, 2-DUVESSA LogViewer, 3-Memory Dump", 1};
constexpr NumericKey kLogLevel{
    kDebugLoggingSection, "LogLevel", "0", 0,
    "0 ;0-Disable, 1-Error Only, 2-Command Functions, 3-Get Functions, 4-All Functions", 0};
// Without a file this key reads as 0, but with a file that lacks it as 1, so an earlier read of
// another key that created the file changes the result.
constexpr NumericKey kErrLogType{
    kDebugLoggingSection, "ErrLogType", "1", 0,
    "0 ;0-Don't log error, 1-Log only command error, 2-Log get function error also", 0};
// Text that is no integer gives 2000 here, while the other three keys fall back to 0.
constexpr NumericKey kMemorySize{kMemLogSection, "MemorySize(KB)", "2000", 2000, "2000", 2000};

// Values of these keys are read up to this many characters.
constexpr std::size_t kNumericValueBytes = 300;

int ReadNumericKey(const NumericKey& spec) {
  const std::string path = _ecGn_GetLibCfgPath();
  if (!_ecGn_LibCfgExists()) {
    win::WritePrivateProfileStringA(spec.section, spec.key, spec.missingFileText, path.c_str());
    return spec.missingFileValue;
  }
  std::array<char, kNumericValueBytes> value{};
  // A missing key yields missingKeyText, which then passes through the same cut and conversion as
  // text from the file.
  win::GetPrivateProfileStringA(spec.section, spec.key, spec.missingKeyText, value.data(),
                                static_cast<win::DWORD>(value.size()), path.c_str());
  std::array<char, kNumericValueBytes> comment{};
  // The comment must go before the integer test: of "2 ;0-Disable, 1-Error Only" just the part in
  // front of the ';' may be judged and converted.
  _ecUtl_CutAtToken(value.data(), ";", comment.data(), comment.size());
  if (!_ecUtl_IsIntStr(value.data(), true)) return spec.notANumber;
  return _ecUtl_StrToInt(value.data());
}

bool WriteKey(const char* section, const char* key, const char* value) {
  return win::WritePrivateProfileStringA(section, key, value, _ecGn_GetLibCfgPath().c_str()) !=
         win::kFalse;
}

bool WriteDecimal(const char* key, int value) {
  // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteKey(kDebugLoggingSection, key, text);
}

std::size_t ReadNameList(const char* key, char* buffer, std::size_t size) {
  return CIni(_ecGn_GetLibCfgPath().c_str())
      .GetArrayItems(kDebugLoggingSection, key, buffer, size, ",", true);
}

std::vector<std::string> ReadNames(const char* key) {
  std::vector<char> list(kNameListBytes, '\0');
  ReadNameList(key, list.data(), list.size());
  std::vector<std::string> names;
  // Items lie back to back, each with its terminator, and an empty item ends the list. For
  // "Foo\0Bar\0\0" the step of strlen + 1 goes from offset 0 to 4, then to 8, where the walk
  // stops.
  for (const char* item = list.data(); *item != '\0'; item += std::strlen(item) + 1) {
    names.emplace_back(item);
  }
  return names;
}

}  // namespace

bool _ecGn_LibCfgExists() {
  const std::string path = _ecGn_GetLibCfgPath();
  // An unavailable path counts as a missing file, so the readers return their missing-file
  // defaults.
  return !path.empty() && win::FileExists(path.c_str());
}

std::size_t _ecGn_ReadLogFilePath(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (!_ecGn_LibCfgExists()) {
    WriteKey(kDebugLoggingSection, "LogFilePath", kDefaultLogFilePath);
    std::snprintf(buffer, size, "%s", kDefaultLogFilePath);
    // snprintf returns the uncut length, so the copied characters are counted afresh: a size of 5
    // leaves "c:\V" and returns 4.
    return std::strlen(buffer);
  }
  return win::GetPrivateProfileStringA(kDebugLoggingSection, "LogFilePath", kDefaultLogFilePath,
                                       buffer, static_cast<win::DWORD>(size),
                                       _ecGn_GetLibCfgPath().c_str());
}

std::string _ecGn_ReadLogFilePath() {
  std::array<char, kLogFilePathBytes> path{};
  const std::size_t length = _ecGn_ReadLogFilePath(path.data(), path.size());
  return std::string(path.data(), length);
}

bool _ecGn_WriteLogFilePath(const char* path) {
  // A null value would make the profile function delete the key, so null is refused here.
  return path != nullptr && WriteKey(kDebugLoggingSection, "LogFilePath", path);
}

int _ecGn_ReadLogType() { return ReadNumericKey(kLogType); }
bool _ecGn_WriteLogType(int type) { return WriteDecimal("LogType", type); }
int _ecGn_ReadLogLevel() { return ReadNumericKey(kLogLevel); }
bool _ecGn_WriteLogLevel(int level) { return WriteDecimal("LogLevel", level); }
int _ecGn_ReadErrLogType() { return ReadNumericKey(kErrLogType); }
int _ecGn_ReadMemLogSize() { return ReadNumericKey(kMemorySize); }

// Formats its own text because WriteDecimal is tied to the logging section and to signed values.
bool _ecGn_WriteMemLogSize(std::uint32_t sizeKb) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(sizeKb));
  return WriteKey(kMemLogSection, "MemorySize(KB)", text);
}

std::size_t _ecGn_ReadIncludeList(char* buffer, std::size_t size) {
  return ReadNameList("Include", buffer, size);
}
std::size_t _ecGn_ReadExcludeList(char* buffer, std::size_t size) {
  return ReadNameList("Exclude", buffer, size);
}
std::vector<std::string> _ecGn_ReadIncludeNames() { return ReadNames("Include"); }
std::vector<std::string> _ecGn_ReadExcludeNames() { return ReadNames("Exclude"); }

}  // namespace vexo

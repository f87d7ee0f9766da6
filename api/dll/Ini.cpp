/*
 * Reads and writes settings text through the private-profile functions. Two loops with growing
 * buffers do the reading, one for single values and one for lists; the public readers reshape
 * their results into the caller's buffer or vector. Existence tests, copies and moves are composed
 * of those readers and the plain writes. The path is the only state kept, so each step of a
 * composed operation sees the file as it stands at that moment.
 */
#include "Ini.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "IniItemList.h"
#include "PrivateProfile.h"

namespace vexo {
namespace {

// Read buffers start at this size and grow until the value fits.
constexpr std::size_t kReadChunk = 512;

bool SameNameIgnoringCase(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

// Reads a double-terminated list through `read`, growing the buffer until
// nothing is cut (the platform returns size - 2 when it had to cut).
template <typename Read>
std::vector<std::string> ReadWholeList(Read read) {
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const win::DWORD count = read(buffer.data(), static_cast<win::DWORD>(buffer.size()));
    // With 512 bytes a cut list returns 510, and 510 + 2 is not below 512, so the buffer doubles
    // to 1024. A list of exactly 510 looks the same as a cut one and is simply read again; 509 is
    // accepted.
    if (static_cast<std::size_t>(count) + 2 < buffer.size()) {
      return ParseItemList(buffer.data(), count);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Builds the double-terminated form that the section write expects: "a=1" and "b=2" become a=1,
// NUL, b=2, NUL, NUL.
std::string JoinAsList(const std::vector<std::string>& lines) {
  std::string list;
  for (const auto& line : lines) {
    list += line;
    list += '\0';
  }
  list += '\0';
  return list;
}

}  // namespace

CIni::CIni(const char* pathName) { SetPathName(pathName); }

CIni::~CIni() = default;

void CIni::SetPathName(const char* pathName) {
  if (pathName != nullptr) {
    path_ = pathName;
  } else {
    path_.clear();
  }
}

std::size_t CIni::CopyPathName(char* buffer, std::size_t length) const {
  if (buffer == nullptr || length == 0) return 0;
  const std::size_t count = std::min(path_.size(), length);
  std::memcpy(buffer, path_.data(), count);
  if (count < length) buffer[count] = '\0';
  return count;
}

std::string CIni::ReadValue(const char* section, const char* key, const char* defaultValue) const {
  // A null default is replaced first, because the early return below could not build a string from
  // it.
  const char* fallback = defaultValue != nullptr ? defaultValue : "";
  if (section == nullptr || key == nullptr || !HasPath()) return fallback;
  // The platform returns size - 1 when it had to cut the value; grow until
  // the count stays below that.
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const win::DWORD count =
        win::GetPrivateProfileStringA(section, key, fallback, buffer.data(),
                                      static_cast<win::DWORD>(buffer.size()), path_.c_str());
    // With 512 bytes a cut value returns 511 and is read again with 1024; a count of 510 proves
    // that the value fitted.
    if (static_cast<std::size_t>(count) + 1 < buffer.size()) {
      return std::string(buffer.data(), count);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string CIni::ReadTypedValue(const char* section, const char* key) const {
  std::string value = ReadValue(section, key, nullptr);
  if (value.size() > kTypedValueChars) value.resize(kTypedValueChars);
  return value;
}

std::size_t CIni::GetString(const char* section, const char* key, char* buffer,
                            std::size_t length, const char* defaultValue) const {
  if (buffer == nullptr) return 0;
  const std::string value = ReadValue(section, key, defaultValue);
  // For the value "abcdef", length 4 copies "abcd" and length 6 copies all of it, both without a
  // terminator; length 7 adds the NUL at index 6.
  const std::size_t count = std::min(value.size(), length);
  std::memcpy(buffer, value.data(), count);
  if (count < length) buffer[count] = '\0';
  return count;
}

std::string CIni::GetString(const char* section, const char* key,
                            const char* defaultValue) const {
  return ReadValue(section, key, defaultValue);
}

bool CIni::WriteString(const char* section, const char* key, const char* value) const {
  if (section == nullptr || key == nullptr || !HasPath()) return false;
  // A null value would make the platform delete the key, which is what DeleteKey relies on, so the
  // empty text is passed instead.
  return win::WritePrivateProfileStringA(section, key, value != nullptr ? value : "",
                                         path_.c_str()) != win::kFalse;
}

bool CIni::AppendToString(const char* section, const char* key, const char* text) const {
  if (section == nullptr || key == nullptr) return false;
  // A missing key reads as empty, so appending creates it with just the text; "5" followed by "7"
  // is stored as "57". A null text rewrites the present value.
  std::string value = ReadValue(section, key, nullptr);
  if (text != nullptr) value += text;
  return WriteString(section, key, value.c_str());
}

std::vector<std::string> CIni::ReadSectionLines(const char* section) const {
  if (section == nullptr || !HasPath()) return {};
  return ReadWholeList([&](char* buffer, win::DWORD size) {
    return win::GetPrivateProfileSectionA(section, buffer, size, path_.c_str());
  });
}

std::vector<std::string> CIni::ReadSectionNames() const {
  if (!HasPath()) return {};
  return ReadWholeList([&](char* buffer, win::DWORD size) {
    return win::GetPrivateProfileSectionNamesA(buffer, size, path_.c_str());
  });
}

std::size_t CIni::GetSectionLines(const char* section, char* buffer, std::size_t size) const {
  return WriteItemList(ReadSectionLines(section), buffer, size);
}

void CIni::GetSectionLines(const char* section, std::vector<std::string>& lines) const {
  lines = ReadSectionLines(section);
}

void CIni::GetKeyNames(const char* section, std::vector<std::string>& keys) const {
  // Cleared first, so a missing section leaves an empty list rather than the caller's old entries.
  keys.clear();
  for (const auto& line : ReadSectionLines(section)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    std::string key = TrimIniBlanks(std::string_view(line).substr(0, equals));
    // A line such as "  =5" passes the position test above but has nothing left after trimming, so
    // it is dropped here.
    if (!key.empty()) keys.push_back(std::move(key));
  }
}

std::size_t CIni::GetKeyNames(const char* section, char* buffer, std::size_t size) const {
  std::vector<std::string> keys;
  GetKeyNames(section, keys);
  return WriteItemList(keys, buffer, size);
}

std::size_t CIni::GetSectionNames(char* buffer, std::size_t size) const {
  return WriteItemList(ReadSectionNames(), buffer, size);
}

void CIni::GetSectionNames(std::vector<std::string>& sections) const {
  sections = ReadSectionNames();
}

bool CIni::HasSection(const char* section) const {
  if (section == nullptr) return false;
  const auto names = ReadSectionNames();
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return SameNameIgnoringCase(name.c_str(), section);
  });
}

bool CIni::HasKey(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr) return false;
  // A key that is present but empty reads as the empty text, which differs from the marker, and so
  // counts as present. Without a path the marker itself comes back, giving false.
  return ReadValue(section, key, kMarkerDefault) != kMarkerDefault;
}

bool CIni::DeleteSection(const char* section) const {
  if (section == nullptr || !HasPath()) return false;
  // A null key tells the platform to remove the whole section.
  return win::WritePrivateProfileStringA(section, nullptr, nullptr, path_.c_str()) != win::kFalse;
}

bool CIni::DeleteKey(const char* section, const char* key) const {
  if (section == nullptr || key == nullptr || !HasPath()) return false;
  return win::WritePrivateProfileStringA(section, key, nullptr, path_.c_str()) != win::kFalse;
}

bool CIni::CopySection(const char* source, const char* target, bool failIfExists) const {
  if (source == nullptr || target == nullptr || !HasPath()) return false;
  // Names that differ only in case mean the same section; without this refusal, MoveSection from
  // "Axis" to "AXIS" would end by deleting what it had just written.
  if (SameNameIgnoringCase(source, target) || !HasSection(source)) return false;
  if (failIfExists && HasSection(target)) return false;
  // The source is read in full before the target is touched. The result of the deletion is not
  // used, since the target need not exist; the final write decides the outcome.
  const std::string lines = JoinAsList(ReadSectionLines(source));
  DeleteSection(target);
  return win::WritePrivateProfileSectionA(target, lines.c_str(), path_.c_str()) != win::kFalse;
}

bool CIni::CopyKey(const char* sourceSection, const char* sourceKey, const char* targetSection,
                   const char* targetKey, bool failIfExists) const {
  if (sourceSection == nullptr || sourceKey == nullptr || targetSection == nullptr ||
      targetKey == nullptr) {
    return false;
  }
  // Only the same key in the same section is refused; another key name within one section is
  // allowed, which lets MoveKey rename a key in place.
  if (SameNameIgnoringCase(sourceSection, targetSection) &&
      SameNameIgnoringCase(sourceKey, targetKey)) {
    return false;
  }
  // A missing source would read as empty text below and create an empty target key.
  if (!HasKey(sourceSection, sourceKey)) return false;
  if (failIfExists && HasKey(targetSection, targetKey)) return false;
  const std::string value = ReadValue(sourceSection, sourceKey, nullptr);
  return WriteString(targetSection, targetKey, value.c_str());
}

bool CIni::MoveSection(const char* source, const char* target, bool failIfExists) const {
  // The source is deleted only after the copy succeeded. If that deletion fails, both sections
  // remain and the result is false.
  return CopySection(source, target, failIfExists) && DeleteSection(source);
}

bool CIni::MoveKey(const char* sourceSection, const char* sourceKey, const char* targetSection,
                   const char* targetKey, bool failIfExists) const {
  // As with sections, a refused or failed copy leaves the source key in place.
  return CopyKey(sourceSection, sourceKey, targetSection, targetKey, failIfExists) &&
         DeleteKey(sourceSection, sourceKey);
}

}  // namespace vexo

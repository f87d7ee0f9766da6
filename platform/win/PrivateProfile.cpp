/*
 * Answers INI reads and writes by working on a whole parsed ProfileDocument per call, with no
 * state kept between calls. Reads load the document, look something up and pass it to CopyText or
 * CopyList, which fit it into the caller's buffer. Writes check names and values first, then hand
 * EditProfileFile a lambda that makes the one edit on the document.
 */
#include "PrivateProfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ProfileFile.h"

namespace win {
namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Names are looked up and written trimmed, as the file's names are read.
std::string_view Name(const char* text) { return TrimBlanks(text); }

// A ']' would end the name early when the header is read back. An empty name passes.
bool ValidSectionName(std::string_view name) { return !HasLineBreak(name) && name.find(']') == std::string_view::npos; }
// Each refused form would read back as something else: a leading '[' as a section, a leading ';'
// as a comment, and an '=' would split the line too early.
bool ValidKeyName(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string_view::npos && name.front() != '[' &&
         name.front() != ';';
}

// No value means that the text could not be had, which differs from a file that parses to no
// lines. Callers turn it into their default or an empty list.
std::optional<ProfileDocument> LoadDocument(const char* fileName) {
  const auto text = ReadProfileFile(ProfileFilePath(fileName));
  if (!text) return std::nullopt;
  return ProfileDocument::Parse(*text);
}

// Copies a value, cut to size - 1 characters; the count tells a cut value by
// being size - 1.
DWORD CopyText(std::string_view text, char* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  // For "abcdef" and size 4, this copies "abc", ends it and returns 3. A text of exactly three
  // characters returns 3 as well, so callers cannot tell the two apart.
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::copy_n(text.begin(), count, out);  // a text with no data pointer copies nothing
  out[count] = '\0';
  return static_cast<DWORD>(count);
}

// Copies items as a list of terminated texts closed by an empty item. A list
// that does not fit is cut inside the item that overflows, still closed by
// two terminators, and the count is size - 2.
DWORD CopyList(const std::vector<std::string>& items, char* out, DWORD size) {
  if (out == nullptr || size == 0) return 0;
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  for (const auto& item : items) {
    if (item.empty()) continue;  // an empty item would end the list early
    // The 2 stands for the item's own terminator and the one closing the list. With "abc" and
    // "de", size 8 fits exactly and returns 7; at size 7 the second item has room for "d" only,
    // and the count is 5.
    if (pos + item.size() + 2 > size) {
      // After an item that fitted exactly, pos is size - 1, already past size - 2. The test keeps
      // the unsigned subtraction from wrapping round to a huge length.
      const std::size_t room = pos < size - 2 ? size - 2 - pos : 0;
      std::memcpy(out + pos, item.data(), std::min(room, item.size()));
      out[size - 2] = '\0';
      out[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(out + pos, item.data(), item.size());
    pos += item.size();
    out[pos++] = '\0';
  }
  out[pos] = '\0';
  // An empty list still needs two terminators; size is at least 2 here, so the second one fits.
  if (pos == 0) out[1] = '\0';
  return static_cast<DWORD>(pos);
}

std::string_view DefaultText(const char* defaultValue) {
  std::string_view text = defaultValue == nullptr ? std::string_view() : std::string_view(defaultValue);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal with an optional sign, read up to the first non-digit; no digits
// read as 0 and values beyond the 32-bit range saturate.
int ParseLeadingInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at each step keeps the product within long long however many digits follow. The cap
    // is one above INT_MAX so that "-2147483648" comes out exact; a positive value of that size is
    // brought down by the clamp below.
    value = std::min<long long>(value * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* returned,
                               DWORD size, const char* fileName) {
  if (returned == nullptr || size == 0) return 0;
  const auto document = LoadDocument(fileName);
  // A null section decides first: the section names are listed whatever the key is.
  if (section == nullptr) {
    return CopyList(document ? document->SectionNames() : std::vector<std::string>(), returned, size);
  }
  if (key == nullptr) {
    return CopyList(document ? document->KeyNames(Name(section)) : std::vector<std::string>(), returned, size);
  }
  if (document) {
    // A key that exists with an empty value gives the empty text, not the default.
    if (const auto value = document->Value(Name(section), Name(key))) return CopyText(*value, returned, size);
  }
  return CopyText(DefaultText(defaultValue), returned, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
  if (section == nullptr || !ValidSectionName(Name(section))) return kFalse;
  const std::string path = ProfileFilePath(fileName);
  if (path.empty()) return kFalse;
  const std::string sectionName(Name(section));
  // With a null key the value is not looked at, so the whole section goes even when a value was
  // passed.
  if (key == nullptr) {
    return EditProfileFile(path, [&](ProfileDocument& d) { return d.DeleteSection(sectionName); }) ? kTrue : kFalse;
  }
  const std::string keyName(Name(key));
  if (!ValidKeyName(keyName)) return kFalse;
  if (value == nullptr) {
    return EditProfileFile(path, [&](ProfileDocument& d) { return d.DeleteKey(sectionName, keyName); }) ? kTrue
                                                                                                        : kFalse;
  }
  // A line break would let one value add lines of its own, such as a new section header.
  if (HasLineBreak(value)) return kFalse;
  const std::string text(value);
  return EditProfileFile(path, [&](ProfileDocument& d) { return d.SetValue(sectionName, keyName, text); }) ? kTrue
                                                                                                         : kFalse;
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  const auto document = LoadDocument(fileName);
  if (!document) return static_cast<UINT>(defaultValue);
  const auto value = document->Value(Name(section), Name(key));
  // An empty value counts as missing here, unlike in GetPrivateProfileStringA. Text without
  // leading digits does not: it reads as 0.
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  // A negative number keeps its bits in the unsigned result, so "-1" comes back as 4294967295.
  return static_cast<UINT>(ParseLeadingInt(*value));
}

DWORD GetPrivateProfileSectionA(const char* section, char* returned, DWORD size, const char* fileName) {
  if (returned == nullptr || size == 0) return 0;
  std::vector<std::string> lines;
  // A null section, a missing file and a missing section all leave the list empty and so give the
  // same result, a count of 0.
  if (section != nullptr) {
    if (const auto document = LoadDocument(fileName)) {
      if (auto found = document->SectionLines(Name(section))) lines = std::move(*found);
    }
  }
  return CopyList(lines, returned, size);
}

DWORD GetPrivateProfileSectionNamesA(char* returned, DWORD size, const char* fileName) {
  if (returned == nullptr || size == 0) return 0;
  const auto document = LoadDocument(fileName);
  return CopyList(document ? document->SectionNames() : std::vector<std::string>(), returned, size);
}

BOOL WritePrivateProfileSectionA(const char* section, const char* lines, const char* fileName) {
  if (section == nullptr || !ValidSectionName(Name(section))) return kFalse;
  const std::string path = ProfileFilePath(fileName);
  if (path.empty()) return kFalse;
  const std::string sectionName(Name(section));
  if (lines == nullptr) {
    return EditProfileFile(path, [&](ProfileDocument& d) { return d.DeleteSection(sectionName); }) ? kTrue : kFalse;
  }
  std::vector<std::string> body;
  // Each step jumps past one terminator, so "a=1\0b=2\0\0" gives two lines. The empty item is all
  // that stops the walk, so the caller must supply it.
  for (const char* item = lines; *item != '\0'; item += std::strlen(item) + 1) {
    // One bad line refuses the whole call before the file is touched.
    if (HasLineBreak(item)) return kFalse;
    body.emplace_back(item);
  }
  return EditProfileFile(path, [&](ProfileDocument& d) { return d.ReplaceSection(sectionName, body); }) ? kTrue
                                                                                                       : kFalse;
}

}  // namespace win

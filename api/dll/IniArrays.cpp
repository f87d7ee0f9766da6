// Delimited arrays kept in one value of a settings file.

#include <algorithm>

#include "Ini.h"
#include "IniItemList.h"

namespace vexo {

// A null buffer makes this return the bytes needed without the closing empty item, so the caller
// has to allocate one more: "a, b" trimmed reports 4 and needs a buffer of 5.
std::size_t CIni::GetArrayItems(const char* section, const char* key, char* buffer,
                                std::size_t size, const char* delimiter, bool trim) const {
  const std::string value = ReadValue(section, key, nullptr);
  const auto items = SplitIniValue(value, delimiter != nullptr ? delimiter : ",", trim);
  return WriteItemList(items, buffer, size);
}

void CIni::GetArray(const char* section, const char* key, std::vector<std::string>& items,
                    const char* delimiter) const {
  items = SplitIniValue(ReadValue(section, key, nullptr),
                        delimiter != nullptr ? delimiter : ",", true);
}

bool CIni::WriteArray(const char* section, const char* key, const std::vector<std::string>& items,
                      int count, const char* delimiter) const {
  // A negative count takes every item; a count beyond the vector's end is cut to its size.
  const std::size_t used = count < 0 ? items.size()
                                     : std::min(items.size(), static_cast<std::size_t>(count));
  const char* separator = delimiter != nullptr ? delimiter : ",";
  std::string value;
  for (std::size_t i = 0; i < used; ++i) {
    // Items are joined without escaping, so one that contains the separator reads back as several,
    // and empty ones are left out on reading.
    if (i > 0) value += separator;
    value += items[i];
  }
  return WriteString(section, key, value.c_str());
}

}  // namespace vexo

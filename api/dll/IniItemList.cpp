/*
 * Converts between a delimited value, a vector of items and a flat list of NUL-terminated items.
 * Splitting leaves out empty items, which matters because an empty item marks the end of a flat
 * list. The functions share no state, and the list writer and reader take the buffer size so that
 * both stay within it.
 */
#include "IniItemList.h"

#include <cstring>

namespace vexo {

std::string TrimIniBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> SplitIniValue(std::string_view value, std::string_view delimiter,
                                       bool trim) {
  std::vector<std::string> items;
  auto add = [&](std::string_view part) {
    std::string item = trim ? TrimIniBlanks(part) : std::string(part);
    if (!item.empty()) items.push_back(std::move(item));
  };
  // Searching for an empty delimiter would match at the start position every time and never move
  // on.
  if (delimiter.empty()) {
    add(value);
    return items;
  }
  std::size_t start = 0;
  for (;;) {
    const auto found = value.find(delimiter, start);
    if (found == std::string_view::npos) {
      // After a delimiter at the very end, start equals the value's size; the rest is then empty
      // and is left out.
      add(value.substr(start));
      return items;
    }
    add(value.substr(start, found - start));
    start = found + delimiter.size();
  }
}

std::size_t ItemListBytes(const std::vector<std::string>& items) {
  std::size_t bytes = 0;
  for (const auto& item : items) bytes += item.size() + 1;
  return bytes;
}

std::size_t WriteItemList(const std::vector<std::string>& items, char* buffer, std::size_t size) {
  if (buffer == nullptr) return ItemListBytes(items);
  if (size == 0) return 0;
  std::size_t used = 0;
  // With "ab" and "c" in 5 bytes, "ab" needs 4 and fits; "c" would need 3 + 1 + 2 = 6, so the loop
  // stops and 3 is returned.
  for (const auto& item : items) {
    // The item, its terminator and the closing empty item must all fit.
    if (used + item.size() + 2 > size) break;
    std::memcpy(buffer + used, item.data(), item.size());
    used += item.size();
    buffer[used++] = '\0';
  }
  // The check in the loop leaves this byte free; without any item written it is the list's only
  // byte.
  buffer[used] = '\0';
  return used;
}

std::vector<std::string> ParseItemList(const char* list, std::size_t size) {
  std::vector<std::string> items;
  if (list == nullptr) return items;
  std::size_t pos = 0;
  while (pos < size && list[pos] != '\0') {
    // The search is bounded by the bytes left, so a last item without terminator is taken up to
    // the buffer's end.
    const void* end = std::memchr(list + pos, '\0', size - pos);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - (list + pos))
                       : size - pos;
    items.emplace_back(list + pos, length);
    pos += length + 1;
  }
  return items;
}

}  // namespace vexo

#pragma once
// Item lists as the settings code exchanges them: consecutive NUL-terminated
// items followed by an empty item. These helpers turn values into items and
// items into lists that always stay within the caller's buffer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// Blanks, tabs, carriage returns and line feeds removed at both ends.
std::string TrimIniBlanks(std::string_view text);

// Splits a value at every occurrence of the delimiter; an empty delimiter
// keeps the whole value as one item. Empty items (after trimming, when asked)
// are left out.
std::vector<std::string> SplitIniValue(std::string_view value, std::string_view delimiter,
                                       bool trim);

// Bytes the items take as a list, without the closing empty item.
std::size_t ItemListBytes(const std::vector<std::string>& items);

// Writes the items as a list into the buffer. Items that do not fit (with
// room left for the closing empty item) are dropped whole, together with all
// later ones. Returns the bytes used without the closing empty item; with a
// null buffer, the bytes the whole list needs.
std::size_t WriteItemList(const std::vector<std::string>& items, char* buffer, std::size_t size);

// Reads a list out of a buffer of `size` bytes; stops at the empty item or at
// the end of the buffer, whichever comes first.
std::vector<std::string> ParseItemList(const char* list, std::size_t size);

}  // namespace vexo

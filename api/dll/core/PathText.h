#pragma once
// Splitting Windows path texts into folder, file name, base name and
// extension. Both '\' and '/' separate path parts; no other character is
// special. Each function copies its part terminated into the buffer and
// returns false (buffer untouched) when the part is missing or has `size`
// characters or more.

#include <cstddef>

namespace vexo {

// The text after the last separator (the whole path when there is none);
// false for an empty path or one that ends with a separator.
bool _ecUtl_GetFileName(const char* path, char* buffer, std::size_t size);
// The text after the last dot of the file name (a name without a dot is all
// extension); false when there is no file name or it ends with a dot.
bool _ecUtl_GetFileExt(const char* path, char* buffer, std::size_t size);
// The file name up to its last dot; false when the name has no dot or starts
// with its only dot.
bool _ecUtl_GetFileBaseName(const char* path, char* buffer, std::size_t size);
// The text before the last separator; false when there is no separator or it
// is the first character.
bool _ecUtl_GetFileDir(const char* path, char* buffer, std::size_t size);

}  // namespace vexo

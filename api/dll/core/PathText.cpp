/*
 * Splits a path by searching it from the end, working on views into the caller's text until
 * CopyPart writes the result. FileNameOf finds the name that the file name, extension and base
 * name are cut from; the folder is cut from the path directly.
 */
#include "PathText.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace vexo {
namespace {

constexpr std::string_view kSeparators = "\\/";

bool CopyPart(std::string_view part, char* buffer, std::size_t size) {
  // Equality fails too, because the terminator needs a byte: a part of 8 characters needs a size
  // of 9.
  if (buffer == nullptr || part.size() >= size) return false;
  std::memcpy(buffer, part.data(), part.size());
  buffer[part.size()] = '\0';
  return true;
}

std::optional<std::string_view> FileNameOf(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  const std::string_view text(path);
  const auto separator = text.find_last_of(kSeparators);
  const std::string_view name =
      separator == std::string_view::npos ? text : text.substr(separator + 1);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

bool _ecUtl_GetFileName(const char* path, char* buffer, std::size_t size) {
  const auto name = FileNameOf(path);
  return name && CopyPart(*name, buffer, size);
}

bool _ecUtl_GetFileExt(const char* path, char* buffer, std::size_t size) {
  const auto name = FileNameOf(path);
  // FileNameOf gives no empty name, so back() has a character to read.
  if (!name || name->back() == '.') return false;
  const auto dot = name->rfind('.');
  return CopyPart(dot == std::string_view::npos ? *name : name->substr(dot + 1), buffer, size);
}

bool _ecUtl_GetFileBaseName(const char* path, char* buffer, std::size_t size) {
  const auto name = FileNameOf(path);
  if (!name) return false;
  const auto dot = name->rfind('.');
  // ".cfg" has no base name, while ".a.b" gives ".a".
  if (dot == std::string_view::npos || dot == 0) return false;
  return CopyPart(name->substr(0, dot), buffer, size);
}

bool _ecUtl_GetFileDir(const char* path, char* buffer, std::size_t size) {
  if (path == nullptr) return false;
  const std::string_view text(path);
  const auto separator = text.find_last_of(kSeparators);
  // "C:\a.txt" gives "C:" without the separator.
  if (separator == std::string_view::npos || separator == 0) return false;
  return CopyPart(text.substr(0, separator), buffer, size);
}

}  // namespace vexo

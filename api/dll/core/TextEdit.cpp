/*
 * Shortens and tests null-terminated texts in the caller's own memory, without allocating. The
 * trims and the cut only move or place terminators within the existing length, so a text never
 * outgrows its buffer.
 */
#include "TextEdit.h"

#include <algorithm>
#include <cstring>

namespace vexo {

void _ecUtl_TrimLeftSpaces(char* text) {
  if (text == nullptr) return;
  const std::size_t blanks = std::strspn(text, " ");
  // The ranges overlap, which rules out memcpy; the extra 1 moves the terminator along.
  if (blanks > 0) std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
}

void _ecUtl_TrimRightSpaces(char* text) {
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') --length;
  text[length] = '\0';
}

void _ecUtl_TrimSpaces(char* text) {
  _ecUtl_TrimRightSpaces(text);
  _ecUtl_TrimLeftSpaces(text);
}

bool _ecUtl_StartsWith(const char* text, const char* token) {
  if (text == nullptr || token == nullptr) return false;
  // An empty token compares zero characters and therefore matches any non-null text.
  return std::strncmp(text, token, std::strlen(token)) == 0;
}

std::size_t _ecUtl_CutAtToken(char* text, const char* token, char* rest, std::size_t restSize) {
  if (text == nullptr) return 0;
  const bool canCopy = rest != nullptr && restSize > 0;
  // An empty token is excluded because strstr would find it at the start and the whole text would
  // be cut away.
  char* found = token != nullptr && *token != '\0' ? std::strstr(text, token) : nullptr;
  if (found == nullptr) {
    if (canCopy) rest[0] = '\0';
    return std::strlen(text);
  }
  std::size_t copied = 0;
  if (canCopy) {
    // Only one character is skipped, whatever the token's length: cutting "5//x" at "//" leaves
    // "5" and puts "/x" into rest.
    copied = std::min(std::strlen(found + 1), restSize - 1);
    std::memmove(rest, found + 1, copied);
    rest[copied] = '\0';
  }
  *found = '\0';
  return copied;
}

}  // namespace vexo

/*
 * Edits and searches std::string texts through signed int indexes. Functions that take a position
 * pass it through one shared range test before using it, so a bad index ends in a fixed result
 * instead of a std::string exception. Results go to a reference, an optional pointer or the return
 * value, and nothing is kept between calls.
 */
#include "StringUtil.h"

#include <algorithm>
#include <cctype>

namespace vexo {
namespace {

// The cast is needed because std::isspace is undefined for negative values, which bytes above 0x7F
// become where char is signed.
bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The position just behind the last character is outside too, so an empty text has no valid index
// at all.
bool IsIndexIn(const std::string& text, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < text.size();
}

}  // namespace

void _ecUtl_StrCopy(std::string& target, const char* text) {
  // Constructing or assigning a std::string from a null pointer is undefined, hence the
  // replacement by an empty text.
  target = text != nullptr ? text : "";
}

void _ecUtl_StrAssign(std::string& target, const std::string& source) { target = source; }

void _ecUtl_StrMid(const std::string& text, std::string& out, int start, int count) {
  // -1 is the one negative count with a meaning; -2 and below empty the result.
  if (!IsIndexIn(text, start) || count < -1) {
    out.clear();
    return;
  }
  out = text.substr(static_cast<std::size_t>(start),
                    count == -1 ? std::string::npos : static_cast<std::size_t>(count));
}

void _ecUtl_StrLeftOf(const std::string& text, std::string& out, int endIndex, int count) {
  if (!IsIndexIn(text, endIndex)) {
    out.clear();
    return;
  }
  // One past endIndex, so the length can be counted back from it: "ABCDE" with endIndex 3 and
  // count 2 gives end 4, length 2 and "CD".
  const auto end = static_cast<std::size_t>(endIndex) + 1;
  const std::size_t length =
      count < 0 || static_cast<std::size_t>(count) > end ? end : static_cast<std::size_t>(count);
  out = text.substr(end - length, length);
}

int _ecUtl_StrFindChar(const std::string& text, char character, int start, bool backwards) {
  if (!IsIndexIn(text, start)) return -1;
  // Both directions test the character at start itself first.
  const auto position = backwards ? text.rfind(character, static_cast<std::size_t>(start))
                                  : text.find(character, static_cast<std::size_t>(start));
  return position == std::string::npos ? -1 : static_cast<int>(position);
}

int _ecUtl_StrCountChar(const std::string& text, char character, int start) {
  if (!IsIndexIn(text, start)) return 0;
  return static_cast<int>(std::count(text.begin() + start, text.end(), character));
}

int _ecUtl_StrSplitAtChar(const std::string& text, char character, std::string* before,
                          std::string* after, bool fromEnd) {
  const auto position = fromEnd ? text.rfind(character) : text.find(character);
  if (position == std::string::npos) {
    if (after != nullptr) *after = text;
    return -1;
  }
  // A part that would be empty is not assigned, so the string keeps its old content: splitting
  // "=5" at '=' sets only after, to "5".
  if (before != nullptr && position > 0) *before = text.substr(0, position);
  if (after != nullptr && position + 1 < text.size()) *after = text.substr(position + 1);
  return static_cast<int>(position);
}

// A character test, not a parse: "-1.5" passes and so does "1-2", while "1.2.3" fails on its
// second point.
bool _ecUtl_StrIsNumber(const std::string& text) {
  const bool allowedCharacters = std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
  });
  return allowedCharacters && std::count(text.begin(), text.end(), '.') <= 1;
}

void _ecUtl_StrTrim(std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsWhiteSpace);
  // base() turns the reverse position into the one just behind the last kept character. In a text
  // of blanks only, first is the end and last the beginning, so the comparison below yields an
  // empty text.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsWhiteSpace).base();
  text = first < last ? std::string(first, last) : std::string();
}

int _ecUtl_StrDelete(std::string& text, int position, int count) {
  if (IsIndexIn(text, position) && count > 0) {
    text.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
  }
  return static_cast<int>(text.size());
}

int _ecUtl_StrRemoveSpaces(std::string& text, int start) {
  if (!IsIndexIn(text, start)) return 0;
  const auto from = text.begin() + start;
  const auto kept = std::remove_if(from, text.end(), IsWhiteSpace);
  // Counted before the erase, while the leftover tail still exists: "a b c" from 0 keeps 3
  // characters and removes 2.
  const auto removed = static_cast<int>(text.end() - kept);
  text.erase(kept, text.end());
  return removed;
}

void _ecUtl_StrCutDecimals(std::string& numberText, int digits) {
  const auto point = numberText.find('.');
  if (point == std::string::npos) return;
  if (digits <= 0) {
    numberText.resize(point);
    return;
  }
  const std::size_t fraction = numberText.size() - point - 1;
  // The minimum stops resize from padding a short fraction with null characters: with 2 digits
  // "3.14159" becomes "3.14" and "3.1" stays.
  numberText.resize(point + 1 + std::min(fraction, static_cast<std::size_t>(digits)));
}

}  // namespace vexo

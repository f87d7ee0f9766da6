/*
 * Tests number texts and converts them to integers or doubles. Both converters first pass the text
 * through _ecUtl_IsNumStr with everything allowed, then trim it and choose by its shape:
 * hexadecimal behind a prefix, a decimal integer up to its first letter, or a decimal fraction.
 * The parsing helpers rely on that check and report no bad characters themselves.
 */
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vexo {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // The second search cannot fail, since a non-blank character was found. Tabs are not trimmed.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool HasHexPrefix(std::string_view text) {
  // Looking at the second character is enough: the callers' texts have passed _ecUtl_IsNumStr,
  // which accepts an x only behind a leading 0.
  return text.size() >= 2 && (text[1] == 'x' || text[1] == 'X');
}

// Decimal integer up to the first non-digit, after an optional sign;
// saturates at the ends of the 32-bit range.
std::int64_t LeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // The cap at every digit keeps a long text from overflowing 64 bits, yet lies beyond both
    // 32-bit ends, so the clamp below still saturates.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), std::int64_t{1} << 32);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
}

// Decimal number (fraction and exponent allowed) up to the first character
// that does not belong to it, independent of the process locale; 0 when
// there is no number.
double LeadingReal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // from_chars does not accept a plus sign, so the sign is taken off here and applied to the
    // result.
    text.remove_prefix(1);
  }
  double value = 0.0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  value = std::trunc(value);
  // The range is tested before the cast, because casting a double that does not fit an int is
  // undefined.
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<int>(value);
}

void SetFlag(int* ok, int value) {
  if (ok != nullptr) *ok = value;
}

}  // namespace

bool _ecUtl_IsNumStr(const char* text, bool hexAllowed, bool pointAllowed) {
  if (text == nullptr) return false;
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty()) return false;
  bool pointSeen = false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (IsDigit(c)) continue;
    if ((c == '-' || c == '+') && i == 0) continue;
    if (hexAllowed && (c == 'x' || c == 'X') && i == 1 && trimmed[0] == '0') continue;
    if (hexAllowed && IsHexLetter(c)) continue;
    if (pointAllowed && c == '.' && !pointSeen) {
      pointSeen = true;
      continue;
    }
    return false;
  }
  return true;
}

bool _ecUtl_IsIntStr(const char* text, bool hexAllowed) {
  return _ecUtl_IsNumStr(text, hexAllowed, false);
}

bool _ecUtl_IsRealStr(const char* text, bool hexAllowed) {
  return _ecUtl_IsNumStr(text, hexAllowed, true);
}

std::uint32_t _ecUtl_HexStrToInt(const char* text) {
  if (text == nullptr) return 0;
  std::string_view digits(text);
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  std::uint32_t value = 0;
  for (const char c : digits) {
    std::uint32_t digit = 0;
    if (IsDigit(c)) digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    // Wrapping keeps the last eight digits: "123456789" gives 0x23456789.
    value = value * 16 + digit;
  }
  return value;
}

int _ecUtl_StrToInt(const char* text, int* ok) {
  if (!_ecUtl_IsNumStr(text, true, true)) {
    SetFlag(ok, 0);
    return 0;
  }
  const std::string trimmed(TrimBlanks(text));
  SetFlag(ok, 1);
  if (_ecUtl_IsIntStr(trimmed.c_str(), true)) {
    // The 32 bits are taken as signed, so "0xFFFFFFFF" gives -1; _ecUtl_StrToDouble gives
    // 4294967295 for it.
    if (HasHexPrefix(trimmed)) return static_cast<int>(_ecUtl_HexStrToInt(trimmed.c_str()));
    return static_cast<int>(LeadingDecimal(trimmed));
  }
  // Only texts with a point get here, and an exponent counts in them: "1.5e3" gives 1500, while
  // "1e3" went the integer way and gave 1.
  return TruncateToInt(LeadingReal(trimmed));
}

double _ecUtl_StrToDouble(const char* text, int* ok) {
  if (!_ecUtl_IsNumStr(text, true, true)) {
    SetFlag(ok, 0);
    return 0.0;
  }
  const std::string trimmed(TrimBlanks(text));
  SetFlag(ok, 1);
  if (_ecUtl_IsIntStr(trimmed.c_str(), true)) {
    if (HasHexPrefix(trimmed)) return static_cast<double>(_ecUtl_HexStrToInt(trimmed.c_str()));
    // Only the sign and the digits in front of the first letter count.
    const auto end = trimmed.find_first_not_of("0123456789", 1);
    // Cutting at the first letter keeps from_chars from reading an exponent: "12e3" becomes "12".
    // The search starts at index 1 so that a leading sign does not end the number.
    return LeadingReal(std::string_view(trimmed).substr(0, end));
  }
  return LeadingReal(trimmed);
}

}  // namespace vexo

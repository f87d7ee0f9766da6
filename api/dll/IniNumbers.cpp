// Typed readers and writers of CIni: integers in several radixes, floating
// point numbers, booleans and characters.

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "Ini.h"

namespace vexo {
namespace {

int NormalisedRadix(int radix) { return radix == 2 || radix == 8 || radix == 16 ? radix : 10; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Converts like the C library's unsigned conversion on a 32-bit platform:
// leading white space, an optional sign, an optional 0x before hexadecimal
// digits, digits up to the first one that does not belong to the radix. A
// minus sign negates modulo 2^32; a magnitude above 32 bits gives all ones.
std::uint32_t ParseUnsigned32(const std::string& text, int radix) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (radix == 16 && i + 2 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= radix) break;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > UINT32_MAX) {
      overflow = true;
      value = UINT32_MAX;  // keeps the product from growing; the result is fixed now
    }
  }
  if (overflow) return UINT32_MAX;
  const auto result = static_cast<std::uint32_t>(value);
  return negative ? 0u - result : result;
}

// Whether the text starts (after white space and a sign) with a decimal
// number that is not zero.
bool IsNonZeroDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (text[i] != '0') return true;
  }
  return false;
}

// Decimal floating-point conversion that ignores the process locale: leading
// white space and a sign are accepted, the conversion stops at the first
// character that does not belong to the number, and no number gives 0.
double ParseDouble(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  double value = 0.0;
  if (std::from_chars(first, last, value).ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

std::string FormatUnsigned(std::uint32_t value, int radix, bool signedDecimal) {
  char digits[72];
  std::to_chars_result result{};
  if (radix == 10 && signedDecimal) {
    result = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(value));
  } else {
    result = std::to_chars(digits, digits + sizeof digits, value, radix);
  }
  std::string text(digits, result.ptr);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string FormatDouble(double value, int precision) {
  // Exact decimal expansions of doubles never need more fraction digits.
  constexpr int kMaxPrecision = 1100;
  const int digits = precision > 0 ? std::min(precision, kMaxPrecision) : 6;
  std::string text(static_cast<std::size_t>(digits) + 330, '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, digits);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

}  // namespace

int CIni::GetInt(const char* section, const char* key, int defaultValue, int radix) const {
  const std::string text = ReadTypedValue(section, key);
  if (text.empty()) return defaultValue;
  return static_cast<int>(ParseUnsigned32(text, NormalisedRadix(radix)));
}

unsigned CIni::GetUInt(const char* section, const char* key, unsigned defaultValue,
                       int radix) const {
  const std::string text = ReadTypedValue(section, key);
  if (text.empty()) return defaultValue;
  return ParseUnsigned32(text, NormalisedRadix(radix));
}

bool CIni::WriteInt(const char* section, const char* key, int value, int radix) const {
  const std::string text =
      FormatUnsigned(static_cast<std::uint32_t>(value), NormalisedRadix(radix), true);
  return WriteString(section, key, text.c_str());
}

bool CIni::WriteUInt(const char* section, const char* key, unsigned value, int radix) const {
  const std::string text = FormatUnsigned(value, NormalisedRadix(radix), false);
  return WriteString(section, key, text.c_str());
}

bool CIni::AddToInt(const char* section, const char* key, int increment, int radix) const {
  // Added as unsigned so that an overflow wraps instead of being undefined.
  const auto sum = static_cast<std::uint32_t>(GetInt(section, key, 0, radix)) +
                   static_cast<std::uint32_t>(increment);
  return WriteInt(section, key, static_cast<int>(sum), radix);
}

bool CIni::AddToUInt(const char* section, const char* key, unsigned increment, int radix) const {
  return WriteUInt(section, key, GetUInt(section, key, 0, radix) + increment, radix);
}

double CIni::GetDouble(const char* section, const char* key, double defaultValue) const {
  const std::string text = ReadTypedValue(section, key);
  if (text.empty()) return defaultValue;
  return ParseDouble(text);
}

bool CIni::WriteDouble(const char* section, const char* key, double value, int precision) const {
  return WriteString(section, key, FormatDouble(value, precision).c_str());
}

bool CIni::AddToDouble(const char* section, const char* key, double increment,
                       int precision) const {
  return WriteDouble(section, key, GetDouble(section, key, 0.0) + increment, precision);
}

bool CIni::GetBool(const char* section, const char* key, bool defaultValue) const {
  const std::string text = ReadTypedValue(section, key);
  if (text.empty()) return defaultValue;
  if (::strcasecmp(text.c_str(), "true") == 0 || ::strcasecmp(text.c_str(), "yes") == 0) {
    return true;
  }
  return IsNonZeroDecimal(text);
}

bool CIni::WriteBool(const char* section, const char* key, bool value) const {
  return WriteInt(section, key, value ? 1 : 0, 10);
}

bool CIni::ToggleBool(const char* section, const char* key) const {
  return WriteBool(section, key, !GetBool(section, key, false));
}

char CIni::GetChar(const char* section, const char* key, char defaultValue) const {
  const std::string text = ReadTypedValue(section, key);
  return text.empty() ? defaultValue : text.front();
}

bool CIni::WriteChar(const char* section, const char* key, char value) const {
  const char text[2] = {value, '\0'};
  return WriteString(section, key, text);
}

}  // namespace vexo

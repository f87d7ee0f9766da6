// Byte blocks kept in settings files as two capital hexadecimal digits per
// byte.

#include <algorithm>
#include <cctype>

#include "Ini.h"

namespace vexo {
namespace {

// Puts the high half of each byte first, so the bytes 10 and 255 become "0AFF". The data is read
// as unsigned bytes, which keeps the shifted value within the 16 digits of the table.
std::string ToHexDigits(const void* data, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Expects a hexadecimal digit: whatever is neither 0-9 nor a-f is computed as a capital letter.
// GetHexBytes checks the whole text before calling it.
std::uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

// A stored value with fewer than N bytes gives the whole default, never a mix of both; a longer
// one is cut to its first N bytes.
template <std::size_t N>
std::array<std::uint8_t, N> GetFixedHexBytes(const CIni& ini, const char* section, const char* key,
                                             const std::array<std::uint8_t, N>& defaultValue) {
  std::array<std::uint8_t, N> bytes{};
  if (ini.GetHexBytes(section, key, bytes.data(), N) < N) return defaultValue;
  return bytes;
}

}  // namespace

bool CIni::WriteHexBytes(const char* section, const char* key, const void* data,
                         std::size_t count) const {
  // Null data fails even when count is 0, while a count of 0 with valid data writes an empty
  // string.
  if (data == nullptr) return false;
  return WriteString(section, key, ToHexDigits(data, count).c_str());
}

bool CIni::AppendHexBytes(const char* section, const char* key, const void* data,
                          std::size_t count) const {
  // Null names are turned down here, whereas WriteHexBytes hands them on to WriteString.
  if (data == nullptr || section == nullptr || key == nullptr) return false;
  return AppendToString(section, key, ToHexDigits(data, count).c_str());
}

// With a null buffer the result is the number of bytes from skipBytes to the end, whatever length
// says, so a caller can size its buffer first.
std::size_t CIni::GetHexBytes(const char* section, const char* key, void* buffer,
                              std::size_t length, std::size_t skipBytes) const {
  if (section == nullptr || key == nullptr) return 0;
  const std::string text = ReadValue(section, key, nullptr);
  // A single character that is not a hexadecimal digit, a blank between bytes included, makes the
  // whole value count as no bytes. An empty value passes this test and ends at the skip check
  // below.
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return 0;
  }
  // An odd last digit is ignored: "0AFFB" holds 2 bytes.
  const std::size_t byteCount = text.size() / 2;
  // Besides ending the read, this keeps the unsigned subtraction below from wrapping.
  if (skipBytes >= byteCount) return 0;
  const std::size_t available = byteCount - skipBytes;
  if (buffer == nullptr) return available;
  const std::size_t count = std::min(available, length);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < count; ++i) {
    // With "0AFF10" and skipBytes 1, the first byte starts at digit 2 and "FF" gives 15 * 16 + 15
    // = 255.
    const std::size_t at = (skipBytes + i) * 2;
    bytes[i] = static_cast<std::uint8_t>(HexDigitValue(text[at]) << 4 | HexDigitValue(text[at + 1]));
  }
  return count;
}

std::array<std::uint8_t, 8> CIni::GetHexBytes8(
    const char* section, const char* key, const std::array<std::uint8_t, 8>& defaultValue) const {
  return GetFixedHexBytes(*this, section, key, defaultValue);
}

std::array<std::uint8_t, 16> CIni::GetHexBytes16(
    const char* section, const char* key, const std::array<std::uint8_t, 16>& defaultValue) const {
  return GetFixedHexBytes(*this, section, key, defaultValue);
}

// Stores 16 digits, the least GetHexBytes8 needs to return the stored bytes instead of its
// default.
bool CIni::WriteHexBytes8(const char* section, const char* key,
                          const std::array<std::uint8_t, 8>& value) const {
  return WriteHexBytes(section, key, value.data(), value.size());
}

bool CIni::WriteHexBytes16(const char* section, const char* key,
                           const std::array<std::uint8_t, 16>& value) const {
  return WriteHexBytes(section, key, value.data(), value.size());
}

}  // namespace vexo

/*
 * Checks the table-driven CRC-8 against fixed table entries, a published check value and a slow
 * bitwise calculation. Both helpers take the running CRC and the bytes and return the new CRC, so
 * one input can go through either and the results be compared.
 */
#include "Crc8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

using vexo::_ecSlv_Crc8BuildTable;
using vexo::_ecSlv_Crc8Update;

// Bit by bit, straight from the polynomial, to check the table-driven form.
std::uint8_t BitwiseCrc8(std::uint8_t crc, const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The shift drops the top bit, and 0x07 is mixed in when that bit was set. A lone 0x80 gives
      // 0x07, then 0x0E up to 0xE0, 0xC7 and finally 0x89, the entry tested below.
      crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
  }
  return crc;
}

std::uint8_t TableCrc8(std::uint8_t crc, const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) _ecSlv_Crc8Update(crc, byte);
  return crc;
}

TEST(Crc8, TableEntries) {
  _ecSlv_Crc8BuildTable();
  _ecSlv_Crc8BuildTable();  // building again changes nothing
  struct Case {
    std::uint8_t index;
    std::uint8_t entry;
  } cases[] = {{0x00, 0x00}, {0x01, 0x07}, {0x02, 0x0E}, {0x80, 0x89}, {0xFF, 0xF3}};
  for (const auto& c : cases) {
    // Starting from 0, an update with one byte yields that byte's own table entry.
    std::uint8_t crc = 0;
    _ecSlv_Crc8Update(crc, c.index);
    EXPECT_EQ(crc, c.entry) << int{c.index};
  }
}

TEST(Crc8, KnownCheckValues) {
  const std::string_view check = "123456789";
  const std::vector<std::uint8_t> digits(check.begin(), check.end());
  EXPECT_EQ(TableCrc8(0x00, digits), 0xF4);  // the published check value of this CRC
  EXPECT_EQ(TableCrc8(0xFF, {}), 0xFF);     // no bytes: the initial value
}

TEST(Crc8, MatchesTheBitwiseFormOnRandomData) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    // Lengths run from 0 to 63, so empty input can occur too.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(random() % 64));
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (const std::uint8_t initial : {0x00, 0xFF}) {
      EXPECT_EQ(TableCrc8(initial, bytes), BitwiseCrc8(initial, bytes));
    }
  }
}

}  // namespace

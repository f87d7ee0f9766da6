#include "Crc8.h"

#include <array>

namespace vexo {
namespace {

constexpr std::uint8_t kPolynomial = 0x07;

// Entry i: i shifted left eight times, XOR-ing the polynomial whenever the
// bit shifted out was set.
constexpr std::array<std::uint8_t, 256> BuildCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80) != 0 ? (value << 1) ^ kPolynomial : value << 1;
    }
    table[i] = static_cast<std::uint8_t>(value);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCrc8Table = BuildCrc8Table();

}  // namespace

void _ecSlv_Crc8Update(std::uint8_t& crc, std::uint8_t byte) { crc = kCrc8Table[crc ^ byte]; }

void _ecSlv_Crc8BuildTable() {}

}  // namespace vexo

#pragma once
// CRC-8 of the slave EEPROM's configuration area: polynomial x^8+x^2+x+1
// (0x07), most significant bit first, no reflection, no final XOR. The initial
// value and the order of the bytes are the caller's.

#include <cstdint>

namespace vexo {

// crc = table[crc XOR byte].
void _ecSlv_Crc8Update(std::uint8_t& crc, std::uint8_t byte);
// The table is computed when the library is built, so this has nothing left
// to do; it stays for callers that prepare the table before a run of updates.
void _ecSlv_Crc8BuildTable();

}  // namespace vexo

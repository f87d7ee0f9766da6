#pragma once
// A slave's ESC registers, its AL status code and its SII EEPROM through
// board commands addressed to the slave index. Each routine passes its own
// error through err: 0 on success, -10615 when the slave is absent (state
// byte 0; nothing is sent), -60 for a byte count outside what one command
// carries, or the sender's error (-8, -69, -70, -150, driver and board
// results). No routine traces; the exports around them do.

#include <cstdint>

namespace vexo {

// Reads n bytes (0-400) from register `reg` into buf (when not null).
// Result: the byte count the board answered, the sender's (negative) error
// on failure, 0 when the slave is absent, whose buffer is then zero-filled.
int _ecSlv_ReadReg(int net, int slvIdx, std::uint16_t reg, int n, void* buf, int* err);
// Register 0x0134 through its own command; 0 on failure.
std::uint16_t _ecSlv_ReadReg134ID(int net, int slvIdx, int* err);
// Writes n bytes (0-400) of data from register `reg` on. Result: the
// command index, 0 on failure. The _FF form is the same command.
std::int32_t _ecSlv_WriteReg(int net, int slvIdx, std::uint16_t reg, int n, const void* data, int* err);
std::int32_t _ecSlv_WriteReg_FF(int net, int slvIdx, std::uint16_t reg, int n, const void* data, int* err);

// Reads n bytes (0-64) from SII word `address` on; results as _ecSlv_ReadReg
// (the buffer of an absent slave is left alone).
int _ecSlv_ReadEEPR(int net, int slvIdx, std::uint16_t address, int n, void* buf, int* err);
// Writes n bytes (1-64, else -10010) from SII word `address` on; no
// slave-present test. Result: the command index, 0 on failure.
std::int32_t _ecSlv_WriteEEPR(int net, int slvIdx, std::uint16_t address, int n, const void* data, int* err);
std::int32_t _ecSlv_WriteEEPR_FF(int net, int slvIdx, std::uint16_t address, int n, const void* data, int* err);
// Reads SII words 0-6 one command at a time and writes their CRC-8 into
// word 7 ({crc, 0}); nothing else of the EEPROM changes. False at the first
// step that fails, with its error.
bool _ecSlv_RenewCrcOfEEPR(int net, int slvIdx, int* err);
// Writes one SII word through the controller's own EEPROM interface
// (registers 0x0500-0x0509) instead of the SII write command. False when
// the interface stays busy for 1000 ms or its configuration cannot be read.
bool _ecSlv_WriteEEPR_ByEsc(int net, int slvIdx, std::uint32_t address, std::uint16_t value);

}  // namespace vexo

#pragma once
// The object dictionary each slave kind powers up with.
//
// Every kind: device type (0x1000), device name and versions (0x1008-0x100A),
// identity (0x1018, from the description), sync-manager types (0x1C00), its
// PDO mappings (0x1600.., 0x1A00..) and assignments (0x1C12, 0x1C13), which
// describe exactly the process data the kind exchanges.
//
// Servo drive, per axis n at an offset of 0x800 n: the CiA 402 objects the
// motion functions use (control and status word, modes of operation and
// their display, positions, velocities, torque, homing, touch probe,
// digital inputs and outputs, supported modes). A write of modes of
// operation takes a supported mode only, and the display follows it. The
// drive also has some 320 manufacturer parameters in 0x2000-0x27FF and two
// objects whose descriptions are longer than one SDO Information fragment
// (0x2FF0 with a long default text, 0x2FF1 with a long name): several
// hundred objects in all.
//
// I/O modules: their channels in 0x6000 (inputs) or 0x7000 (outputs), and
// analog modules a range setting per channel in 0x8000.

#include <cstdint>

#include "SlaveDescription.h"
#include "slaves/CoeDictionary.h"

namespace sim {

CoeDictionary DictionaryOf(const SlaveDescription& slave);

namespace drive {
// Objects of axis `subAxis` lie at index + kAxisObjectStride * subAxis.
inline constexpr std::uint16_t kControlWord = 0x6040;
inline constexpr std::uint16_t kStatusWord = 0x6041;
inline constexpr std::uint16_t kModesOfOperation = 0x6060;
inline constexpr std::uint16_t kModesOfOperationDisplay = 0x6061;
inline constexpr std::uint16_t kPositionActual = 0x6064;
inline constexpr std::uint16_t kVelocityActual = 0x606C;
inline constexpr std::uint16_t kTargetTorque = 0x6071;
inline constexpr std::uint16_t kTargetPosition = 0x607A;
inline constexpr std::uint16_t kHomeOffset = 0x607C;
inline constexpr std::uint16_t kProfileAcceleration = 0x6083;
inline constexpr std::uint16_t kProfileDeceleration = 0x6084;
inline constexpr std::uint16_t kHomingMethod = 0x6098;
inline constexpr std::uint16_t kHomingSpeeds = 0x6099;
inline constexpr std::uint16_t kDigitalOutputs = 0x60FE;
inline constexpr std::uint16_t kTargetVelocity = 0x60FF;
inline constexpr std::uint16_t kSupportedDriveModes = 0x6502;
// Cyclic synchronous position, the mode a drive powers up in.
inline constexpr std::int8_t kCyclicSyncPosition = 8;
}  // namespace drive

}  // namespace sim

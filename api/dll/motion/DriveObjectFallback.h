#pragma once
// The drive objects the single-axis family reaches when the board does not
// serve a command for the axis's drive (it answers -21150): written or read
// through the axis's own CiA 402 object (the object of its sub-axis on a
// drive with several axes), sub-index 0.

#include <cstddef>
#include <cstdint>

namespace vexo {

inline constexpr std::uint16_t kDriveObjModeDisplay = 0x6061;    // 1 byte
inline constexpr std::uint16_t kDriveObjTargetTorque = 0x6071;   // 2 bytes, signed
inline constexpr std::uint16_t kDriveObjTargetVelocity = 0x60FF; // 4 bytes, signed
inline constexpr std::uint16_t kDriveObjProbeFunction = 0x60B8;  // 2 bytes: probe 0 low byte, probe 1 high byte
inline constexpr std::uint16_t kDriveObjMaxTorque = 0x6072;      // 2 bytes
inline constexpr std::uint16_t kDriveObjMaxMotorSpeed = 0x6080;  // 4 bytes
inline constexpr std::uint16_t kDriveObjMaxProfileVelocity = 0x607F;  // 4 bytes, counts

// Sub-index 0 of the object by SDO; the SDO access's error replaces err.
// The command index (write) or the bytes delivered (read), 0 on failure.
int _ecmSx_WriteDriveObject(int net, int axis, std::uint16_t object, const void* data, std::size_t size, int* err);
int _ecmSx_ReadDriveObject(int net, int axis, std::uint16_t object, void* data, std::size_t size, int* err);

}  // namespace vexo

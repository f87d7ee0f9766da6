#pragma once
// The CiA 402 objects of one axis of a drive by CoE SDO: the caller names
// the object of the drive's first axis (0x6060, 0x60FE, ...); the axis's
// sub-axis on its drive times the drive's object stride is added (cut to
// 16 bits), so that axis 0 of a single-axis drive reaches the object itself.

#include <cstdint>

namespace vexo {

// Download (board command 47) to the axis's slave: the command index, 0 on
// failure (-70 without a context, -30 for an axis outside 0-63, -25 for an
// axis without a slave, else the SDO layer's and sender's errors).
int _ecmSx_WriteAxisSdo(int net, int axis, std::uint16_t objIdx, std::uint8_t subIdx, std::uint8_t flags, int n,
                        const void* data, int* err);
// Upload (board command 48): the bytes the object delivered, 0 on failure;
// the same errors.
int _ecmSx_ReadAxisSdo(int net, int axis, std::uint16_t objIdx, std::uint8_t subIdx, std::uint8_t flags, int n,
                       void* buffer, int* err);

}  // namespace vexo

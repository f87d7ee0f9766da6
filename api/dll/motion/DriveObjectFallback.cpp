/*
 * Forwards drive object reads and writes to the axis SDO layer with sub-index and flags 0,
 * narrowing the size to the int it takes.
 */
#include "DriveObjectFallback.h"

#include "AxisSdo.h"

namespace vexo {

int _ecmSx_WriteDriveObject(int net, int axis, std::uint16_t object, const void* data, std::size_t size, int* err) {
    return _ecmSx_WriteAxisSdo(net, axis, object, 0, 0, static_cast<int>(size), data, err);
}

int _ecmSx_ReadDriveObject(int net, int axis, std::uint16_t object, void* data, std::size_t size, int* err) {
    return _ecmSx_ReadAxisSdo(net, axis, object, 0, 0, static_cast<int>(size), data, err);
}

}  // namespace vexo

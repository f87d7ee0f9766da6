#include "DriveObjectFallback.h"

namespace vexo {

// Until the drives' objects are reachable by SDO from here, the board's
// "not served" stands.
int _ecmSx_WriteDriveObject(int, int, std::uint16_t, const void*, std::size_t, int*) { return 0; }
int _ecmSx_ReadDriveObject(int, int, std::uint16_t, void*, std::size_t, int*) { return 0; }

}  // namespace vexo

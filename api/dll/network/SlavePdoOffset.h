#pragma once
// Where a slave's process data begin in the images: the byte offset of its
// n-th input or output section, found from the PDO unit descriptors of its
// slave-table entry. A slave that drives axes answers with the offset of its
// axis's status record in the input image, on both sides.

#include <cstdint>

namespace vexo {

// The input-image byte offset, 0 on failure with -70 (no context), -60 (no
// such section, or an axis without a table entry) or -25 (an index outside
// the slave table).
int _ecSlv_InPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err);
// The output-image byte offset (the input-image offset for an axis-driving
// slave), with the same errors.
int _ecSlv_OutPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err);

}  // namespace vexo

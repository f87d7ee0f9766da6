#pragma once
// Where a slave's process data begin in the images: the byte offset of its
// n-th input or output section, found from the PDO unit descriptors of its
// slave-table entry. A slave that drives axes answers with the offset of its
// axis's status record in the input image, on both sides.

#include <cstdint>
#include <optional>

#include "EcSlvEntry.h"

namespace vexo {

// The input-image byte offset, 0 on failure with -70 (no context), -60 (no
// such section, or an axis without a table entry) or -25 (an index outside
// the slave table).
int _ecSlv_InPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err);
// The output-image byte offset (the input-image offset for an axis-driving
// slave), with the same errors.
int _ecSlv_OutPDO_GetOffset(int net, std::uint16_t slvIdx, std::uint8_t sect, int* err);

// The address of input section n of the slave with station address
// `staAddr` in this process's view of the input image; null with the error
// of the offset routine, -90 for a section outside the image, or the error
// of the image lookup (-69, -71).
std::uint8_t* _ecSlv_InPDO_GetBufPtr(int net, std::uint16_t staAddr, std::uint8_t sect, int* err);

// The descriptor word of the slave's n-th active PDO unit of `kind`
// (PdoUnitDesc::kKindInput or kKindOutput), counted in descriptor order.
std::optional<std::uint32_t> NthPdoUnit(const TEcSlvEntry& slave, std::uint8_t sect, std::uint32_t kind);

}  // namespace vexo

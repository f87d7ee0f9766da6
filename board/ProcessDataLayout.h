#pragma once
// The default placement of process data: slaves without mappings get one
// output and one input mapping (as their kind needs), packed in line order
// behind whatever is already mapped: outputs from image byte 0, inputs from
// the input bias.

#include <optional>
#include <string>

#include "BoardDescription.h"

namespace sim {

// Places the unmapped slaves of `network`; on failure (the images would
// overflow) returns what is wrong and leaves `network` unchanged.
std::optional<std::string> LayOutProcessData(NetworkDescription& network);

// `description` with every network laid out; throws std::invalid_argument
// when a network's process data do not fit its images.
BoardDescription WithProcessDataLaidOut(BoardDescription description);

}  // namespace sim

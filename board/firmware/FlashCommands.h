#pragma once
// The firmware-image commands of the board (target: the network): 500
// writes the image into the board's flash chunk by chunk and commits it with
// its information block; 501 reads the information block or a chunk of the
// stored image, answered in place. See FirmwareFlash.h for what the flash
// keeps.

#include "firmware/CommandDispatch.h"
#include "firmware/FirmwareFlash.h"

namespace sim {

void RegisterFlashCommands(CommandDispatch& commands, FirmwareFlash& flash);

}  // namespace sim

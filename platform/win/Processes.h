#pragma once
// Other processes of the machine, by their process id.

#include "WinTypes.h"

namespace win {

// True when no process runs under `processId` any more: none has that id,
// or the one that has it has ended and is not yet waited for. A process of
// another user counts as running; so does one that cannot be told.
bool HasProcessEnded(DWORD processId);

}  // namespace win

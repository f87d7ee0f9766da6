#pragma once
// A file descriptor owned by one object and closed with it.

#include "UniqueFd.h"

namespace win {

using OwnedFd = vexo::UniqueFd;

}  // namespace win

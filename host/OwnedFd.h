#pragma once
// A file descriptor owned by one object and closed with it.

#include "UniqueFd.h"

namespace host {

using OwnedFd = vexo::UniqueFd;

}  // namespace host

#pragma once
// Checked access to a caller's memory: the only way the driver reads or
// writes an address that a request carries. A null address or a failed copy
// returns false; a use at raised level is a rule violation.

#include <cstddef>
#include <cstdint>

#include "UserProcess.h"

namespace wdm {

bool CopyFromUser(UserProcess& process, void* destination, std::uint64_t userAddress, std::size_t length);
bool CopyToUser(UserProcess& process, std::uint64_t userAddress, const void* source, std::size_t length);

}  // namespace wdm

#pragma once
// The file version of a module, from its version resource.

#include <cstdint>

namespace vexo {

// Fills the given outputs (each optional) with major, minor, build and
// revision and returns true when the module carries a version resource.
// Shared objects on this system carry none, so this always returns false and
// leaves the outputs untouched.
bool _ecUtl_GetFileVersion(const char* modulePath, std::uint16_t* major, std::uint16_t* minor,
                           std::uint16_t* build, std::uint16_t* revision);

}  // namespace vexo

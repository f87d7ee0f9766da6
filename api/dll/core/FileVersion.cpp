#include "FileVersion.h"

namespace vexo {

bool _ecUtl_GetFileVersion(const char* /*modulePath*/, std::uint16_t* /*major*/,
                           std::uint16_t* /*minor*/, std::uint16_t* /*build*/,
                           std::uint16_t* /*revision*/) {
  return false;
}

}  // namespace vexo

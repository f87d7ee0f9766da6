#pragma once
// C++ side of the error codes (the codes themselves are in the public header).

#include <chrono>
#include <cstdint>

#include "VexoEcatErrCode.h"

namespace vexo {

// Driver results in this range (no board answer, pending list full, output
// unit errors) make the generic request path pause before it returns them,
// so that a busy board is not flooded with retries.
constexpr bool CostsDrvPause(std::int32_t result) {
    return result >= ecErr_DrvPauseFirst && result <= ecErr_DrvPauseLast;
}
inline constexpr std::chrono::milliseconds kDrvPause{500};

}  // namespace vexo

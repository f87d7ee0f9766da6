#pragma once
// Requests of the table whose kernel-side services this driver does not
// have yet. They answer "not served" (the result a board gives a command it
// does not serve), never success: a caller must not read a handle, a count
// or an accepted setting from a service that does not exist. A service that
// is built takes its numbers out of this list.

#include <algorithm>
#include <array>
#include <cstdint>

#include "VexoEcatErrCode.h"
#include "WdmRequest.h"

namespace vexo {

inline constexpr std::int32_t kRequestNotServed = ecErr_BoardNotServed;

inline constexpr std::array<WdmReqCode, 0> kNotServedRequests{};

constexpr bool IsNotServedRequest(WdmReqCode code) {
  return std::find(kNotServedRequests.begin(), kNotServedRequests.end(), code) != kNotServedRequests.end();
}

}  // namespace vexo

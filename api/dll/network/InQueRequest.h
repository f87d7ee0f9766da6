#pragma once
// The driver requests behind the ecNet_InQue_ exports, and the checks the
// library makes before it sends one. The library keeps no state of its own
// for capture channels: the driver holds them.

#include <cstdint>
#include <initializer_list>

#include "VexoEcatRecords.h"
#include "WdmRequest.h"

namespace vexo {

// "No handle": what the creating exports return on failure.
inline constexpr std::int64_t kInQueNoHandle = -1;
inline constexpr int kInQueMaxItems = 32;
inline constexpr int kInQueMaxInterval = 0x7FFF;  // the driver keeps a signed 16-bit count

// Result of the byte exports: 1 exactly when the request succeeded.
inline std::uint8_t InQueSucceeded(std::int32_t result) { return result == 0 ? 1 : 0; }
// A handle in the trace: its low 32 bits.
inline unsigned TraceHandle(std::int64_t handle) { return static_cast<unsigned>(handle); }

// A request slot: a number in the low 32 bits, or a whole 64-bit value
// (handles, addresses).
struct InQueSlot {
    std::uint64_t value;
    static InQueSlot Number(std::uint32_t number) { return {number}; }
    static InQueSlot Whole(std::int64_t whole) { return {static_cast<std::uint64_t>(whole)}; }
    static InQueSlot Address(const volatile void* address) {
        return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address))};
    }
};

// One request to the board that carries `net`: slot 1 the network's port on
// its board, then `slots`. The reply's data go to `reply`; the result is
// the request's.
std::int32_t InQueRequest(int net, WdmReqCode code, std::initializer_list<InQueSlot> slots, void* reply = nullptr,
                          std::uint32_t replySize = 0);

// Request 53 with the caller's three pointers (each may be null).
std::int32_t _ecNet_InQue_GetQueSizeInfo(int net, std::int64_t handle, std::uint32_t* recordSize,
                                         std::uint32_t* queueSize, std::uint8_t* flag);

// Bytes of the network's input image that capture may address (its
// `InPDOSize`, at most the image).
std::uint32_t InQueImageBytes(int net);

// The items of a new channel: each within the image.
bool InQueItemsFit(const TEcInQueDataDesc* items, int count, std::uint32_t imageBytes);
// A channel's start or stop trigger.
bool InQueTrgCfgFits(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes);
// A common trigger's description (the first 16 bytes of a trigger record).
bool InQueCommonTrgFits(const TEcInQueTrgCfg& desc, std::uint32_t imageBytes);

}  // namespace vexo

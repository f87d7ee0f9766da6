/*
 * Failure codes have the top bit set, so the cast to a signed 32-bit type makes them negative and
 * NT_SUCCESS only tests the sign: 0xC0000002 becomes -1073741822.
 */
#pragma once
// Completion statuses of requests, with the values the operating system uses.

#include <cstdint>

namespace wdm {

using NTSTATUS = std::int32_t;

inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// Positive, so NT_SUCCESS accepts it; code that needs a finished request must compare for it
// separately.
inline constexpr NTSTATUS STATUS_PENDING = 0x00000103;
inline constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
inline constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120);
inline constexpr NTSTATUS STATUS_DEVICE_NOT_READY = static_cast<NTSTATUS>(0xC00000A3);

inline constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

}  // namespace wdm

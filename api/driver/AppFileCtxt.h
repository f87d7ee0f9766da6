#pragma once
// What the driver keeps for one open handle: the application's number and
// the user addresses of its views of every network's shared blocks. Lives in
// the driver's pool, so an open fails cleanly when memory is short.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "DriverPool.h"
#include "HandleFastStarts.h"
#include "Irp.h"
#include "NetCtxtConst.h"
#include "NetMarkTable.h"

namespace vexo {

struct AppFileCtxt final : wdm::FileContext {
  std::int32_t AppNumber = 0;
  std::array<std::uint64_t, kNetsPerBoard> NetCtxtAddr{};
  std::array<std::uint64_t, kNetsPerBoard> InPDOAddr{};
  std::array<std::uint64_t, kNetsPerBoard> OutPDOAddr{};
  // The application's capture channels and common triggers are kept by each
  // network's capture service under this application number.

  // The owned marks of each network this handle holds (NetMarkTable.h).
  HandleMarkHolds MarkHolds{};

  // How the handle's fast starts of each network ended (HandleFastStarts.h),
  // under that network's image lock.
  std::array<HandleFastStarts, kNetsPerBoard> FastStarts{};

  // Pool memory only; `new (std::nothrow) AppFileCtxt` gives null on failure.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return wdm::Pool::Allocate(size, kDriverPoolTag);
  }
  static void operator delete(void* memory, std::size_t size) noexcept {
    wdm::Pool::Free(memory, size, kDriverPoolTag);
  }
  static void operator delete(void* memory, const std::nothrow_t&) noexcept {
    wdm::Pool::Free(memory, sizeof(AppFileCtxt), kDriverPoolTag);
  }
};

}  // namespace vexo

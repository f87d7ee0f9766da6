#pragma once
// The driver's memory: non-paged pool under the tag "Vexo", and an
// allocator on it for the standard containers of the driver's lists. An
// allocation that fails throws std::bad_alloc, which the list code turns
// into a refused entry; allocations are made only at passive level.

#include <cstddef>
#include <new>

#include "Pool.h"

namespace vexo {

inline constexpr wdm::PoolTag kDriverPoolTag = wdm::MakePoolTag("Vexo");

template <class T>
struct DriverPoolAllocator {
  using value_type = T;

  DriverPoolAllocator() noexcept = default;
  template <class U>
  DriverPoolAllocator(const DriverPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    void* memory = wdm::Pool::Allocate(count * sizeof(T), kDriverPoolTag);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t count) noexcept {
    wdm::Pool::Free(memory, count * sizeof(T), kDriverPoolTag);
  }

  template <class U>
  bool operator==(const DriverPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vexo

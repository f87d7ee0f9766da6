#pragma once
// Non-paged pool of the driver: objects allocated under a four-character
// tag, with live counts per tag (leak checks) and a seam that lets tests
// make allocations fail. Allocation is not allowed at raised level.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace wdm {

using PoolTag = std::uint32_t;

// MakePoolTag("Vexo"): the tag as it reads in memory.
constexpr PoolTag MakePoolTag(const char (&text)[5]) {
  return static_cast<PoolTag>(static_cast<std::uint8_t>(text[0])) |
         static_cast<PoolTag>(static_cast<std::uint8_t>(text[1])) << 8 |
         static_cast<PoolTag>(static_cast<std::uint8_t>(text[2])) << 16 |
         static_cast<PoolTag>(static_cast<std::uint8_t>(text[3])) << 24;
}

class Pool {
 public:
  struct Usage {
    std::size_t allocations = 0;  // live
    std::size_t bytes = 0;        // live
  };

  // Raw memory; null when the allocation fails (or a failure is injected).
  static void* Allocate(std::size_t size, PoolTag tag);
  static void Free(void* memory, std::size_t size, PoolTag tag);

  static Usage UsageOf(PoolTag tag);

  // Tests: when set, an allocation for which the predicate returns true fails.
  using FailurePredicate = std::function<bool(std::size_t size, PoolTag tag)>;
  static void SetFailurePredicate(FailurePredicate predicate);
};

struct PoolDeleter {
  PoolTag tag = 0;
  std::size_t size = 0;
  template <class T>
  void operator()(T* object) const {
    object->~T();
    Pool::Free(object, size, tag);
  }
};

template <class T>
using PoolPtr = std::unique_ptr<T, PoolDeleter>;

// Constructs a T in pool memory; null when the memory cannot be had.
template <class T, class... Args>
PoolPtr<T> PoolNew(PoolTag tag, Args&&... args) {
  void* memory = Pool::Allocate(sizeof(T), tag);
  if (memory == nullptr) return PoolPtr<T>(nullptr, PoolDeleter{tag, sizeof(T)});
  try {
    return PoolPtr<T>(new (memory) T(std::forward<Args>(args)...), PoolDeleter{tag, sizeof(T)});
  } catch (...) {
    Pool::Free(memory, sizeof(T), tag);
    throw;
  }
}

}  // namespace wdm

/*
 * Hands out aligned heap memory and keeps live counts per tag in one process-wide table. The mutex
 * guards the table and the failure predicate, but is not held during the heap allocation itself.
 */
#include "Pool.h"

#include <map>
#include <mutex>

#include "Level.h"

namespace wdm {
namespace {

struct PoolState {
  std::mutex mutex;
  std::map<PoolTag, Pool::Usage> usage;
  Pool::FailurePredicate failure;
};

PoolState& State() {
  static PoolState state;
  return state;
}

}  // namespace

void* Pool::Allocate(std::size_t size, PoolTag tag) {
  AssertPassiveLevel("pool allocation");
  auto& state = State();
  {
    std::lock_guard lock(state.mutex);
    // The predicate runs under the mutex, so it must not call back into Pool. A refused allocation
    // leaves the counts alone, just as Free ignores null.
    if (state.failure && state.failure(size, tag)) return nullptr;
  }
  void* memory = ::operator new(size, std::align_val_t{alignof(std::max_align_t)}, std::nothrow);
  if (memory == nullptr) return nullptr;
  std::lock_guard lock(state.mutex);
  auto& usage = state.usage[tag];
  ++usage.allocations;
  usage.bytes += size;
  return memory;
}

// Size and tag must match those given to Allocate, or the tag's live counts drift.
void Pool::Free(void* memory, std::size_t size, PoolTag tag) {
  if (memory == nullptr) return;
  ::operator delete(memory, std::align_val_t{alignof(std::max_align_t)});
  auto& state = State();
  std::lock_guard lock(state.mutex);
  auto& usage = state.usage[tag];
  --usage.allocations;
  usage.bytes -= size;
}

Pool::Usage Pool::UsageOf(PoolTag tag) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.usage.find(tag);
  return it == state.usage.end() ? Usage{} : it->second;
}

void Pool::SetFailurePredicate(FailurePredicate predicate) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.failure = std::move(predicate);
}

}  // namespace wdm

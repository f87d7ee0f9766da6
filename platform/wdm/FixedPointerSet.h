#pragma once
// A set of at most N pointers kept in place, in the order they were added:
// what a thread notes for itself at raised level, where nothing allocates.

#include <algorithm>
#include <array>
#include <cstddef>

namespace wdm {

template <class T, std::size_t N>
class FixedPointerSet {
 public:
  // True when `item` is in the set now (added or already there); false when full.
  bool Add(T* item) {
    const auto end = items_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (std::find(items_.begin(), end, item) != end) return true;
    if (count_ == N) return false;
    items_[count_++] = item;
    return true;
  }
  // Calls `visit` for each item, including those added meanwhile, then empties the set.
  template <class Visit>
  void Drain(Visit&& visit) {
    for (std::size_t i = 0; i < count_; ++i) visit(*items_[i]);
    count_ = 0;
  }

 private:
  std::array<T*, N> items_{};
  std::size_t count_ = 0;
};

}  // namespace wdm

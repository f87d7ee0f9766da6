#pragma once
// The board manager's map from network number to entry index: at most one
// pair per network entry, kept in ascending network number, so that every
// loop over all networks walks it in that order.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "WdmNetEntry.h"

namespace vexo {

struct NetMapPair {
    int net;
    int entryIdx;
};

class WdmNetMap {
 public:
    // Inserts (net, entryIdx); false when the number is already present or
    // the map is full.
    bool Insert(int net, int entryIdx) {
        if (size_ == pairs_.size() || Find(net)) return false;
        auto* end = pairs_.begin() + size_;
        auto* at = std::upper_bound(pairs_.begin(), end, net,
                                    [](int n, const NetMapPair& pair) { return n < pair.net; });
        std::move_backward(at, end, end + 1);
        *at = {net, entryIdx};
        ++size_;
        return true;
    }

    std::optional<int> Find(int net) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (pairs_[i].net == net) return pairs_[i].entryIdx;
        return std::nullopt;
    }

    void Clear() { size_ = 0; }
    std::span<const NetMapPair> Pairs() const { return {pairs_.data(), size_}; }

 private:
    std::array<NetMapPair, kMaxNets> pairs_{};
    std::size_t size_ = 0;
};

}  // namespace vexo

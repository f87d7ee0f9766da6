#pragma once
// Moves the nodes of a list that match into a list of their own, keeping
// their order. Nodes are spliced, never copied or freed, so this can run
// under a spin lock; the caller frees what it took after releasing it.

#include <iterator>

namespace vexo {

template <class List, class Match>
List TakeMatching(List& from, Match match) {
  List taken;
  for (auto it = from.begin(); it != from.end();) {
    const auto next = std::next(it);
    if (match(*it)) taken.splice(taken.end(), from, it);
    it = next;
  }
  return taken;
}

}  // namespace vexo

/*
 * Keeps one named mutex per network number, 0 to 16; Create fills a slot, CloseAll closes them
 * all, and Get returns null for a closed slot, so callers must test it.
 */
#include "DoMutexTable.h"

#include <cstdio>

namespace vexo {

void DoMutexTable::Create(int net) {
    if (net < 0 || net >= kNumDoMutexes) return;
    char name[32];
    std::snprintf(name, sizeof name, kDoMutexNameFormat, net);
    mutexes_[static_cast<std::size_t>(net)].Create(name);
}

void DoMutexTable::CloseAll() {
    for (win::NamedMutex& mutex : mutexes_) mutex.Close();
}

win::NamedMutex* DoMutexTable::Get(int net) {
    if (net < 0 || net >= kNumDoMutexes) return nullptr;
    win::NamedMutex& mutex = mutexes_[static_cast<std::size_t>(net)];
    return mutex.IsOpen() ? &mutex : nullptr;
}

}  // namespace vexo

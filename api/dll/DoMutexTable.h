#pragma once
// The output mutexes: one named mutex "VexoECATSDK_DO_MUTEX_<nn>" per
// network number, created (or opened, when another process was first) at
// device load and closed at unload. The digital-output writers of every
// process serialise on them.

#include <array>

#include "NamedMutex.h"

namespace vexo {

// Network numbers reach 16 under board-number numbering (board 15, port 1).
inline constexpr int kNumDoMutexes = 17;
inline constexpr const char* kDoMutexNameFormat = "VexoECATSDK_DO_MUTEX_%02d";

class DoMutexTable {
 public:
    // Creates or opens the network's mutex; a number outside the table is
    // ignored.
    void Create(int net);
    void CloseAll();
    // The network's mutex; null when it is not open.
    win::NamedMutex* Get(int net);

 private:
    std::array<win::NamedMutex, kNumDoMutexes> mutexes_;
};

}  // namespace vexo

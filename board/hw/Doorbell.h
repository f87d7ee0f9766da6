#pragma once
// How the board tells its firmware that the driver rang a network's doorbell.

#include <functional>

namespace sim {

enum class Doorbell { Command, Second };

// Called in the thread of the writing driver, before the write returns, so
// the firmware wakes at once. It must be quick (signal a condition variable)
// and must not change the board's doorbell handler.
using DoorbellHandler = std::function<void(int network, Doorbell doorbell)>;

}  // namespace sim

#pragma once
// The I/O family of board commands the simulated firmware serves: the
// board's own digital outputs. (The list-motion output step, command 672,
// belongs to the board's list engine.)

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kSetOnboardOutputs = 62;  // target 0xFFFF; u8 the new output byte
}  // namespace command

void RegisterIoCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf);

}  // namespace sim

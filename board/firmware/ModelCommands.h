/*
 * Registers a whole table of code and handler pairs, so that each command finds its network's
 * engine when it arrives and runs its handler inside Serve.
 */
#pragma once
// Registering command handlers that work on a network's model under the
// network's lock (NetworkEngine::Serve).

#include <cstdint>
#include <functional>
#include <span>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

using ModelHandler = CommandReply (*)(NetworkModel& model, const FirmwareCommand& command);

struct ModelCommand {
  std::uint16_t code;
  ModelHandler handler;
};

inline void RegisterModelCommands(CommandDispatch& commands, const std::function<NetworkEngine&(int network)>& engineOf,
                                  std::span<const ModelCommand> table) {
  for (const ModelCommand& entry : table) {
    // Copying engineOf and the handler pointer into the closure lets the table go away once
    // registration returns.
    commands.Register(entry.code, [engineOf, handler = entry.handler](const FirmwareCommand& command) {
      return engineOf(command.network).Serve([&](NetworkModel model) { return handler(model, command); });
    });
  }
}

}  // namespace sim

/*
 * Hands AL-state and slave-scan commands to the engine of the network each command names.
 */
#include "NetworkCommands.h"

#include <utility>

namespace sim {

void RegisterNetworkCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  commands.Register(command::kSetAlState, [engineOf](const FirmwareCommand& command) {
    return engineOf(command.network).SetAlState(command);
  });
  // The last handler can take engineOf by move; the one above needed its own copy.
  commands.Register(command::kScanSlaves, [engineOf = std::move(engineOf)](const FirmwareCommand& command) {
    return engineOf(command.network).ScanSlaves(command);
  });
}

}  // namespace sim

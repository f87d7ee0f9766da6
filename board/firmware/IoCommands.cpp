/*
 * Registers the onboard output command, handing each one to the engine of the network the command
 * names.
 */
#include "firmware/IoCommands.h"

#include <utility>

namespace sim {

void RegisterIoCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  commands.Register(command::kSetOnboardOutputs, [engineOf = std::move(engineOf)](const FirmwareCommand& command) {
    return engineOf(command.network).SetOnboardOutputs(command);
  });
}

}  // namespace sim

#pragma once
// The firmware's table of command handlers, one per command code. Each board
// has its own table; the firmware families (configuration, network, slave,
// motion) register their handlers into it, tests register what they need.
// Registration is safe while the firmware runs: a running handler finishes
// with the table as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "firmware/FirmwareAnswer.h"
#include "firmware/FirmwareCommand.h"

namespace sim {

// Runs in the firmware thread of the board; must not block for long (the
// driver waits for the immediate answer). A handler that needs time answers
// "not yet" and schedules its deferred answer.
using CommandHandler = std::function<CommandReply(const FirmwareCommand& command)>;
// Sees every command before its handler: a reply takes the command over,
// nothing lets it go on to its handler.
using CommandRouter = std::function<std::optional<CommandReply>(const FirmwareCommand& command)>;

class CommandDispatch {
 public:
  // Sets the handler of `code`, replacing any; an empty handler removes it.
  void Register(std::uint16_t code, CommandHandler handler);
  void Unregister(std::uint16_t code) { Register(code, {}); }
  bool Serves(std::uint16_t code) const;

  // Replaces the router; an empty one removes it.
  void SetRouter(CommandRouter router);

  // The router's reply, else the handler's, or nothing when no handler
  // serves the code.
  std::optional<CommandReply> Dispatch(const FirmwareCommand& command) const;
  // The handler's reply, past the router.
  std::optional<CommandReply> DispatchToHandler(const FirmwareCommand& command) const;

 private:
  mutable std::mutex mutex_;
  // Shared so that a lookup copies a pointer, never the handler.
  std::unordered_map<std::uint16_t, std::shared_ptr<const CommandHandler>> handlers_;
  std::shared_ptr<const CommandRouter> router_;
};

}  // namespace sim

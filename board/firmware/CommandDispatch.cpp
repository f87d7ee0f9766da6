/*
 * Keeps a table of handlers by command code and an optional router that sees each dispatched
 * command first. The mutex guards only the table and the router pointer; calls run unlocked on a
 * shared copy, so a handler may register or replace handlers, even itself, without deadlock.
 */
#include "firmware/CommandDispatch.h"

#include <utility>

namespace sim {

void CommandDispatch::Register(std::uint16_t code, CommandHandler handler) {
  // Declared before the lock, hence destroyed after it. An empty handler removes the code's entry.
  std::shared_ptr<const CommandHandler> replaced;  // released outside the lock
  std::lock_guard lock(mutex_);
  if (!handler) {
    if (auto found = handlers_.find(code); found != handlers_.end()) {
      replaced = std::move(found->second);
      handlers_.erase(found);
    }
    return;
  }
  auto& slot = handlers_[code];
  replaced = std::exchange(slot, std::make_shared<const CommandHandler>(std::move(handler)));
}

bool CommandDispatch::Serves(std::uint16_t code) const {
  std::lock_guard lock(mutex_);
  return handlers_.contains(code);
}

void CommandDispatch::SetRouter(CommandRouter router) {
  std::shared_ptr<const CommandRouter> replaced;  // released outside the lock
  std::lock_guard lock(mutex_);
  replaced = std::exchange(router_, router ? std::make_shared<const CommandRouter>(std::move(router)) : nullptr);
}

std::optional<CommandReply> CommandDispatch::Dispatch(const FirmwareCommand& command) const {
  std::shared_ptr<const CommandRouter> router;
  {
    std::lock_guard lock(mutex_);
    router = router_;
  }
  if (router) {
    // An empty reply means the router passes, and the code's handler gets the command.
    if (auto reply = (*router)(command)) return reply;
  }
  return DispatchToHandler(command);
}

std::optional<CommandReply> CommandDispatch::DispatchToHandler(const FirmwareCommand& command) const {
  std::shared_ptr<const CommandHandler> handler;
  {
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(command.Code());
    if (found == handlers_.end()) return std::nullopt;
    // This copy keeps the handler alive through the call even if it is replaced meanwhile.
    handler = found->second;
  }
  return (*handler)(command);
}

}  // namespace sim

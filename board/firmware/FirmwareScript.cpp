/*
 * Keeps the latest commands in a ring, shows each command to a watcher and looks up replies that
 * take precedence over the command table. The firmware thread records a command, shows it, then
 * asks for a scripted reply. Record, watcher and replies have separate mutexes; atomic flags spare
 * the firmware the last two when nothing is set.
 */
#include "firmware/FirmwareScript.h"

#include <algorithm>
#include <utility>

namespace sim {

FirmwareScript::FirmwareScript(std::size_t recordCapacity)
    : ring_(std::max<std::size_t>(recordCapacity, 1)) {}

std::vector<RecordedCommand> FirmwareScript::Commands() const {
  std::lock_guard lock(recordMutex_);
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(recorded_, ring_.size()));
  std::vector<RecordedCommand> commands;
  commands.reserve(kept);
  // Oldest first: with 4 slots and 6 commands recorded, i runs from 2 to 5 and reads slots 2, 3,
  // 0, 1.
  for (std::uint64_t i = recorded_ - kept; i < recorded_; ++i) {
    commands.push_back(ring_[static_cast<std::size_t>(i % ring_.size())]);
  }
  return commands;
}

std::uint64_t FirmwareScript::CommandCount() const {
  std::lock_guard lock(recordMutex_);
  return recorded_;
}

void FirmwareScript::ClearRecord() {
  std::lock_guard lock(recordMutex_);
  recorded_ = 0;
}

void FirmwareScript::Record(const FirmwareCommand& command) {
  std::lock_guard lock(recordMutex_);
  RecordedCommand& slot = ring_[static_cast<std::size_t>(recorded_ % ring_.size())];
  ++recorded_;
  slot.network = command.network;
  slot.target = command.Target();
  slot.code = command.Code();
  slot.flags = command.Flags();
  slot.parameter = command.header.Param;
  slot.sequence = command.header.Seq;
  slot.dataLength = command.header.DataLen;
  slot.payload.assign(command.payload.begin(), command.payload.end());
}

void FirmwareScript::Watch(CommandWatcher watcher) {
  std::shared_ptr<const CommandWatcher> replaced;  // released outside the lock
  std::lock_guard lock(watchMutex_);
  replaced = std::exchange(watcher_, watcher ? std::make_shared<const CommandWatcher>(std::move(watcher)) : nullptr);
  watched_.store(watcher_ != nullptr, std::memory_order_release);
}

void FirmwareScript::ShowWatcher(const FirmwareCommand& command) const {
  if (!watched_.load(std::memory_order_acquire)) return;
  std::shared_ptr<const CommandWatcher> watcher;
  {
    std::lock_guard lock(watchMutex_);
    watcher = watcher_;
  }
  // Called without the lock, so a watcher may itself call Watch. The local pointer keeps it alive
  // if replaced meanwhile, so an old watcher can still be running after Watch returns.
  if (watcher) (*watcher)(command);
}

void FirmwareScript::ScriptReply(std::uint16_t code, CommandReply reply, std::optional<int> network) {
  std::lock_guard lock(replyMutex_);
  replies_.insert_or_assign({network.value_or(kAnyNetwork), code}, std::move(reply));
  anyReply_.store(true, std::memory_order_release);
}

void FirmwareScript::ClearReply(std::uint16_t code, std::optional<int> network) {
  std::lock_guard lock(replyMutex_);
  // Without a network this removes just the any-network entry; replies set for one network stay.
  replies_.erase({network.value_or(kAnyNetwork), code});
  anyReply_.store(!replies_.empty(), std::memory_order_release);
}

void FirmwareScript::ClearReplies() {
  std::lock_guard lock(replyMutex_);
  replies_.clear();
  anyReply_.store(false, std::memory_order_release);
}

std::optional<CommandReply> FirmwareScript::ScriptedReply(const FirmwareCommand& command) const {
  if (!anyReply_.load(std::memory_order_acquire)) return std::nullopt;
  std::lock_guard lock(replyMutex_);
  // The command's own network is tried first, so its reply wins over the any-network one. The
  // reply is copied out and stays set until cleared.
  for (const int network : {command.network, kAnyNetwork}) {
    if (auto found = replies_.find({network, command.Code()}); found != replies_.end()) {
      return found->second;
    }
  }
  return std::nullopt;
}

}  // namespace sim

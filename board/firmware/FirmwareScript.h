#pragma once
// The test script interface of a board's firmware: a record of every command
// the firmware took, a watch that sees each one as it comes, scripted
// answers that replace the handler of a code, and the mailbox faults a test
// may ask for (the acknowledge held back, an
// answer longer than an answer area). Safe to use from any thread while the
// firmware runs; the firmware takes commands one at a time, so the record is
// in the order the commands were taken.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "firmware/FirmwareAnswer.h"
#include "firmware/FirmwareCommand.h"

namespace sim {

struct RecordedCommand {
  int network = 0;
  std::uint16_t target = 0;
  std::uint16_t code = 0;
  std::uint16_t flags = 0;
  std::uint16_t parameter = 0;
  std::uint16_t sequence = 0;
  std::uint16_t dataLength = 0;  // as the header claims
  std::vector<std::uint8_t> payload;  // as the mailbox held it
};

class FirmwareScript {
 public:
  // The record keeps the latest `recordCapacity` commands (at least 1).
  explicit FirmwareScript(std::size_t recordCapacity = 4096);

  // --- Record.
  // The commands kept, oldest first.
  std::vector<RecordedCommand> Commands() const;
  // Every command taken since the start or the last ClearRecord, kept or not.
  std::uint64_t CommandCount() const;
  void ClearRecord();

  // --- Watch. `watcher` sees each command as the firmware takes it, in the
  // firmware's thread, before the command's handler runs and before it is
  // answered: a test can end the process that sent it right there, so that
  // the process never learns the outcome. It must not block for long. An
  // empty watcher ends the watch.
  using CommandWatcher = std::function<void(const FirmwareCommand& command)>;
  void Watch(CommandWatcher watcher);

  // --- Scripted answers. A scripted reply replaces the handler of its code
  // (the handler does not run) until it is cleared. A network-specific
  // script wins over one for every network.
  void ScriptReply(std::uint16_t code, CommandReply reply, std::optional<int> network = std::nullopt);
  void ClearReply(std::uint16_t code, std::optional<int> network = std::nullopt);
  void ClearReplies();

  // --- Mailbox faults.
  // While held the firmware takes and answers commands but never clears the
  // command flag.
  void HoldAcknowledge(bool hold) { holdAcknowledge_.store(hold, std::memory_order_relaxed); }
  bool AcknowledgeHeld() const { return holdAcknowledge_.load(std::memory_order_relaxed); }

  // --- The firmware's side.
  void Record(const FirmwareCommand& command);
  void ShowWatcher(const FirmwareCommand& command) const;
  std::optional<CommandReply> ScriptedReply(const FirmwareCommand& command) const;

 private:
  static constexpr int kAnyNetwork = -1;

  mutable std::mutex recordMutex_;
  std::vector<RecordedCommand> ring_;  // slots are reused, so recording rarely allocates
  std::uint64_t recorded_ = 0;

  mutable std::mutex watchMutex_;
  std::shared_ptr<const CommandWatcher> watcher_;  // shared: a call copies a pointer, never the watcher
  std::atomic<bool> watched_{false};                // lets the firmware skip the lookup

  mutable std::mutex replyMutex_;
  std::map<std::pair<int, std::uint16_t>, CommandReply> replies_;
  std::atomic<bool> anyReply_{false};  // lets the firmware skip the lookup

  std::atomic<bool> holdAcknowledge_{false};
};

}  // namespace sim

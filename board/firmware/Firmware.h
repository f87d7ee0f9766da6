#pragma once
// The command side of a simulated board's firmware. One thread per board
// wakes when the driver rings a network's doorbell, takes the posted command,
// acknowledges it, runs it through the board's command table (or a test
// script's reply) and writes the immediate answer; deferred answers follow
// through the deferred-answer area with the answer interrupt.
//
// Answers echo the command's sequence number, code, target and parameter
// (so a hold answer gives the driver the command's time-out). Commands no
// handler serves are refused with ecErr_BoardNotServed. A command sent with
// "do not wait" gets no immediate answer (the driver does not read one, and
// the next command may already be in the mailbox); its outcome arrives as a
// deferred answer. A deferred answer whose request has already been answered
// is marked unattended.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "hw/Board.h"
#include "hw/WakeWord.h"
#include "firmware/CommandDispatch.h"
#include "firmware/DeferredAnswers.h"
#include "firmware/FirmwareScript.h"
#include "firmware/MailboxIo.h"

namespace sim {

class Firmware {
 public:
  // Starts the firmware thread and takes over the board's doorbell.
  explicit Firmware(Board& board);
  // Releases the doorbell and stops the thread.
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  CommandDispatch& Commands() { return commands_; }
  FirmwareScript& Script() { return script_; }

  // The firmware's share of a network's cycle: deferred answers due in this
  // cycle are posted (before the cycle interrupt is raised).
  void OnCycle(int network) { deferred_.OnCycle(network, DeferredAnswers::Clock::now()); }

  // Posts a deferred answer to a command taken earlier, for a handler whose
  // work ends at a moment it could not name in its reply. `requestAnswered`:
  // the command's immediate answer already answered the request. False when
  // the answer was dropped (too many waiting, or no such network).
  bool PostDeferredAnswer(int network, const DspCmdHdr& command, bool requestAnswered,
                          const Answer& answer, DeferredDue due = DeferredDue::Now());

  // Deferred answers waiting on `network` (scheduled or waiting for the area).
  std::size_t DeferredWaiting(int network) const { return deferred_.Waiting(network); }
  std::uint64_t DroppedAnswers() const { return deferred_.Dropped(); }
  // Commands whose handler threw; they were refused as not served.
  std::uint64_t HandlerFaults() const { return handlerFaults_.load(std::memory_order_relaxed); }

 private:
  using Clock = DeferredAnswers::Clock;

  void OnDoorbell(int network, Doorbell doorbell);
  void Run();
  // Serves the command waiting on `network`. True when its sender may send
  // the next one at once: it waits for no answer still to come.
  bool ServeCommand(int network);
  CommandReply Resolve(const FirmwareCommand& command);
  bool Schedule(int network, const DspCmdHdr& command, bool requestAnswered, const Answer& answer,
                DeferredDue due);
  // Posts ready deferred answers; true while some still wait for their area.
  bool PostReadyAnswers();
  // Posts the ready answers of `network` until the driver has taken them
  // all, or until `limit` has passed.
  void AwaitDeferredTaken(int network, std::chrono::milliseconds limit);

  Board& board_;
  CommandDispatch commands_;
  FirmwareScript script_;
  DeferredAnswers deferred_;
  PayloadBuffer payload_{};  // the command being served; firmware thread only
  std::atomic<std::uint64_t> handlerFaults_{0};

  // Watches the doorbells for a short while after a command, as a processor
  // that polls its mailbox between commands; the rung networks, or 0 when
  // none rang before `until`, a deferred answer changed or the firmware stops.
  std::uint32_t LookOut(Clock::time_point until);
  // How long to look out after a command that came back to back.
  std::chrono::microseconds LookOutLength() const;

  // The doorbells, the answer mark and the stop are set before wake_
  // changes, and looked at after the firmware read wake_ (so that a sleeping
  // firmware never misses them); on look-out they are read without it.
  WakeWord wake_;
  std::atomic<std::uint32_t> doorbells_{0};  // bit n: network n rang
  // When a doorbell last rang, and when the firmware last finished a
  // command (steady-clock ticks): a ring that follows the last command
  // closely marks a sender that sends back to back.
  std::atomic<Clock::rep> rungAt_{0};
  Clock::rep servedAt_ = 0;  // firmware thread only
  // Firmware thread only: a look-out follows the last command, and of the
  // last eight look-outs those whose command did not come within kLookOut
  // (bit set).
  bool lookingOut_ = false;
  std::uint8_t lookOutMisses_ = 0;
  std::atomic<bool> answersChanged_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;           // last: starts after everything it uses
};

}  // namespace sim

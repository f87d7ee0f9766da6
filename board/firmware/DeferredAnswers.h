#pragma once
// The deferred answers of a board's networks. The deferred-answer area holds
// one answer at a time: the next is posted only after the driver has taken
// the last one (cleared the flag), so answers wait here in order. Answers
// become ready at once, after a number of the network's cycles, or after a
// time. Posting an answer raises the network's answer interrupt.
// Safe to use from the firmware thread and the cycle threads at once.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "hw/Board.h"
#include "firmware/FirmwareAnswer.h"

namespace sim {

class DeferredAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  // Answers one network may have waiting; more are dropped (and counted).
  static constexpr std::size_t kMaxWaiting = 4096;

  explicit DeferredAnswers(Board& board) : board_(board) {}

  // Queues an answer (its header complete). False when the network has too
  // many answers waiting or is not on the board: the answer is dropped.
  bool Schedule(int network, const DspCmdHdr& header, const AnswerData& data, DeferredDue due,
                Clock::time_point now);

  // A cycle of `network`: answers due by this cycle or by `now` become
  // ready, and the next ready one is posted.
  void OnCycle(int network, Clock::time_point now);

  // Answers due by `now` become ready on every network. Returns the time the
  // next timed answer is due, if any.
  std::optional<Clock::time_point> ReleaseDue(Clock::time_point now);

  // Posts the next ready answer of `network` when the area is free. Returns
  // true while ready answers still wait for the area.
  bool PostReady(int network);

  // True once every ready answer of `network` was posted and the driver
  // has taken the last one.
  bool ReadyTaken(int network) const;

  // Answers waiting (scheduled or ready) on `network`.
  std::size_t Waiting(int network) const;
  std::uint64_t Dropped() const;

 private:
  struct Queued {
    DspCmdHdr header;
    AnswerData data;
  };
  struct ByCycle {
    std::uint64_t dueCycle;
    Queued answer;
  };
  struct ByTime {
    Clock::time_point dueTime;
    Queued answer;
  };
  struct Network {
    std::deque<Queued> ready;
    std::vector<ByCycle> byCycle;
    std::vector<ByTime> byTime;
    std::uint64_t cycles = 0;
    std::size_t Waiting() const { return ready.size() + byCycle.size() + byTime.size(); }
  };

  static bool IsNetwork(int network) { return network >= 0 && network < layout::kMaxNetworks; }
  // Moves the answers due by `now` (timed) to the ready queue. Under mutex_.
  static void ReleaseTimed(Network& network, Clock::time_point now);

  Board& board_;
  mutable std::mutex mutex_;  // guards networks_ and dropped_; serialises writes of the answer areas
  std::array<Network, layout::kMaxNetworks> networks_;
  std::uint64_t dropped_ = 0;
};

}  // namespace sim

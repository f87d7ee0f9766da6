#pragma once
// A small stand-in for the board's firmware on the command side, for driver
// tests: one thread wakes on the doorbell, records the command, acknowledges
// it and answers as the test scripted the command's code (default: final and
// done, result 0, the payload echoed). Deferred answers wait until the
// network's deferred-answer area is free and raise the answer interrupt.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "hw/Board.h"
#include "DspCmdHdr.h"

namespace drivertest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kFinalDone = vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done;

struct FwAnswer {
  bool immediate = true;  // false: the command gets no immediate answer
  std::uint16_t flags = kFinalDone;
  std::int32_t result = 0;
  std::optional<Bytes> data;                 // default: the payload echoed
  std::optional<std::uint16_t> dataLen;      // a length other than the data's
  std::optional<std::uint16_t> seq;          // an answer that carries its own number
  std::optional<std::uint16_t> param;

  enum class Deferred { None, BeforeImmediate, AfterImmediate };
  Deferred deferred = Deferred::None;
  std::uint16_t deferredFlags = kFinalDone;
  std::int32_t deferredResult = 0;
  std::optional<Bytes> deferredData;  // default: the payload echoed

  FwAnswer& Result(std::int32_t value) { result = value; return *this; }
  FwAnswer& Data(Bytes value) { data = std::move(value); return *this; }
  FwAnswer& DataLen(std::uint16_t value) { dataLen = value; return *this; }
  FwAnswer& Seq(std::uint16_t value) { seq = value; return *this; }
  FwAnswer& Param(std::uint16_t value) { param = value; return *this; }
  FwAnswer& NoImmediate() { immediate = false; return *this; }
  FwAnswer& Defer(Deferred when, std::optional<Bytes> value = std::nullopt) {
    deferred = when;
    deferredData = std::move(value);
    return *this;
  }
};

// An immediate answer with `flags`.
inline FwAnswer Answer(std::uint16_t flags) {
  FwAnswer answer;
  answer.flags = flags;
  return answer;
}

struct FwCommand {
  int net;
  DspCmdHdr hdr;
  Bytes payload;
};

class MiniFirmware {
 public:
  explicit MiniFirmware(sim::Board& board);
  ~MiniFirmware();
  MiniFirmware(const MiniFirmware&) = delete;
  MiniFirmware& operator=(const MiniFirmware&) = delete;

  void Script(std::uint16_t code, FwAnswer answer);
  // Leaves the command flag set (the driver then waits for it in vain).
  void HoldAck(bool hold);
  // Queues a deferred answer; posted once the network's area is free.
  void SendDeferred(int net, std::uint16_t flags, std::uint16_t seq, std::int32_t result, Bytes data,
                    std::uint16_t param = 0, std::uint16_t code = 0);

  std::vector<FwCommand> Commands() const;
  std::size_t CommandCount() const;
  // True once every queued deferred answer was taken by the driver.
  bool WaitDeferredTaken(std::chrono::milliseconds deadline);

 private:
  struct Deferred {
    int net;
    DspCmdHdr hdr;
    Bytes data;
  };
  void Run(std::stop_token stop);
  void Serve(int net);
  // Posts what it can of the deferred queue; true when it is empty.
  bool PostQueued();
  void WriteAnswer(int net, std::uint32_t hdrOffset, std::uint32_t flagOffset, const DspCmdHdr& hdr,
                   const Bytes& data);

  sim::Board& board_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::set<int> rung_;
  std::deque<Deferred> deferred_;
  std::map<std::uint16_t, FwAnswer> script_;
  std::vector<FwCommand> commands_;
  bool holdAck_ = false;
  std::jthread thread_;
};

}  // namespace drivertest

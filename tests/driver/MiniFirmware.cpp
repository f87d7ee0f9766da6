/*
 * Plays the board's side of the dual-port area on a thread of its own, sharing scripts, records
 * and queues with the test threads under mutex_. The doorbell handler notes the network in rung_
 * and wakes Run, which serves waiting commands before it tries the queue of deferred answers.
 * Those answers go through PostQueued, except one due before the immediate answer, which Serve
 * writes itself. A script or a held acknowledge affects commands served later, so a test sets it
 * before sending.
 */
#include "MiniFirmware.h"

#include <algorithm>
#include <cstring>

namespace drivertest {

namespace {
// The command payload fills 496 bytes from 0x010 and ends at 0x200, where the immediate answer's
// header begins. An answer's data starts 0x10 after its header, so 492 bytes from 0x410 end at
// 0x5FC, below the flags at 0x600.
constexpr std::uint32_t kCmdHdr = 0x000, kCmdPayload = 0x010, kImmHdr = 0x200, kDefHdr = 0x400;
constexpr std::uint32_t kCmdFlag = 0x600, kImmFlag = 0x608, kDefFlag = 0x610;
constexpr std::size_t kMaxAnswer = 492, kMaxPayload = 496;
}  // namespace

MiniFirmware::MiniFirmware(sim::Board& board) : board_(board) {
  board_.SetDoorbellHandler([this](int net, sim::Doorbell doorbell) {
    if (doorbell != sim::Doorbell::Command) return;
    {
      std::lock_guard lock(mutex_);
      rung_.insert(net);
    }
    wake_.notify_all();
  });
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

MiniFirmware::~MiniFirmware() {
  // Detached first, so that a late doorbell no longer reaches this object. thread_ is the last
  // member, so it is joined before the mutex and queues that Run uses are destroyed.
  board_.SetDoorbellHandler({});
  thread_.request_stop();
  wake_.notify_all();
}

void MiniFirmware::Script(std::uint16_t code, FwAnswer answer) {
  std::lock_guard lock(mutex_);
  script_[code] = std::move(answer);
}

void MiniFirmware::HoldAck(bool hold) {
  std::lock_guard lock(mutex_);
  holdAck_ = hold;
}

void MiniFirmware::SendDeferred(int net, std::uint16_t flags, std::uint16_t seq, std::int32_t result, Bytes data,
                                std::uint16_t param, std::uint16_t code) {
  DspCmdHdr hdr{};
  hdr.SetFlags(flags);
  hdr.Seq = seq;
  hdr.Code = code;
  hdr.Param = param;
  hdr.DataLen = static_cast<std::uint16_t>(data.size());
  hdr.Result = result;
  {
    std::lock_guard lock(mutex_);
    deferred_.push_back({net, hdr, std::move(data)});
  }
  wake_.notify_all();
}

std::vector<FwCommand> MiniFirmware::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::size_t MiniFirmware::CommandCount() const {
  std::lock_guard lock(mutex_);
  return commands_.size();
}

// The queue is checked before the flags: PostQueued moves answers from queue to area under mutex_,
// so once the queue is empty they are in an area or taken. The other order could miss one moving
// in between.
bool MiniFirmware::WaitDeferredTaken(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    bool taken;
    {
      std::lock_guard lock(mutex_);
      taken = deferred_.empty();
    }
    for (int net = 0; net < board_.NetworkCount(); ++net)
      taken = taken && (board_.DualPortArea(net).Load32(kDefFlag) & 1u) == 0;
    if (taken) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void MiniFirmware::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!rung_.empty()) {
      const int net = *rung_.begin();
      // Erased before Serve runs, so that a doorbell arriving meanwhile enters the set again. The
      // lock is released because Serve takes mutex_ itself.
      rung_.erase(rung_.begin());
      lock.unlock();
      Serve(net);
      lock.lock();
      continue;
    }
    lock.unlock();
    const bool idle = PostQueued();
    lock.lock();
    if (idle) {
      // The predicate is tested under the lock, so an answer queued since PostQueued returned
      // still ends this wait at once.
      wake_.wait(lock, stop, [this] { return !rung_.empty() || !deferred_.empty(); });
    } else {
      // The driver has not taken the last deferred answer yet.
      wake_.wait_for(lock, stop, std::chrono::microseconds(200), [this] { return !rung_.empty(); });
    }
  }
}

bool MiniFirmware::PostQueued() {
  std::lock_guard lock(mutex_);
  std::set<int> waiting;  // networks whose earlier answer still waits: later ones keep their turn
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    sim::MemoryArea area = board_.DualPortArea(it->net);
    if (waiting.contains(it->net) || (area.Load32(kDefFlag) & 1u) != 0) {
      waiting.insert(it->net);
      ++it;
      continue;
    }
    WriteAnswer(it->net, kDefHdr, kDefFlag, it->hdr, it->data);
    board_.RaiseInterrupt(it->net, sim::NetworkInterrupt::Answer);
    it = deferred_.erase(it);
  }
  return deferred_.empty();
}

void MiniFirmware::WriteAnswer(int net, std::uint32_t hdrOffset, std::uint32_t flagOffset, const DspCmdHdr& hdr,
                               const Bytes& data) {
  sim::MemoryArea area = board_.DualPortArea(net);
  const std::size_t bytes = std::min(data.size(), kMaxAnswer);
  // The flag goes last because it tells the driver that data and header are complete. DataLen is
  // not adjusted to the cut, so a test can announce 493 bytes while 492 are posted.
  area.Write(hdrOffset + 0x10, std::span(data.data(), bytes));
  area.Write(hdrOffset, std::span(reinterpret_cast<const std::uint8_t*>(&hdr), sizeof hdr));
  area.Store32(flagOffset, 1);
}

void MiniFirmware::Serve(int net) {
  sim::MemoryArea area = board_.DualPortArea(net);
  DspCmdHdr command{};
  area.Read(kCmdHdr, std::span(reinterpret_cast<std::uint8_t*>(&command), sizeof command));
  // The payload is copied before the acknowledge, after which the driver may overwrite the
  // mailbox. A DataLen of 2044 gives 496 bytes here, while the recorded header keeps 2044.
  Bytes payload(std::min<std::size_t>(command.DataLen, kMaxPayload));
  area.Read(kCmdPayload, payload);
  FwAnswer answer;
  bool holdAck;
  {
    std::lock_guard lock(mutex_);
    commands_.push_back({net, command, payload});
    if (auto it = script_.find(command.Code); it != script_.end()) answer = it->second;
    holdAck = holdAck_;
  }
  if (!holdAck) area.Modify32(kCmdFlag, 1u, 0);

  Bytes echo(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), kMaxAnswer)));
  DspCmdHdr deferred{};
  deferred.FlagsTarget = command.FlagsTarget;
  deferred.SetFlags(answer.deferredFlags);
  deferred.Seq = command.Seq;
  deferred.Code = command.Code;
  deferred.Param = command.Param;
  const Bytes deferredData = answer.deferredData.value_or(echo);
  deferred.DataLen = static_cast<std::uint16_t>(deferredData.size());
  deferred.Result = answer.deferredResult;

  if (answer.deferred == FwAnswer::Deferred::BeforeImmediate) {
    // The answer overtakes the immediate one: wait until the driver took it.
    WriteAnswer(net, kDefHdr, kDefFlag, deferred, deferredData);
    board_.RaiseInterrupt(net, sim::NetworkInterrupt::Answer);
    // The limit keeps this thread from hanging if the driver never takes the answer; the immediate
    // one then goes out regardless.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((area.Load32(kDefFlag) & 1u) != 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (answer.immediate) {
    const Bytes data = answer.data.value_or(echo);
    DspCmdHdr reply{};
    reply.FlagsTarget = command.FlagsTarget;
    reply.SetFlags(answer.flags);
    reply.Seq = answer.seq.value_or(command.Seq);
    reply.Code = command.Code;
    reply.Param = answer.param.value_or(command.Param);
    reply.DataLen = answer.dataLen.value_or(static_cast<std::uint16_t>(data.size()));
    reply.Result = answer.result;
    WriteAnswer(net, kImmHdr, kImmFlag, reply, data);
  }
  if (answer.deferred == FwAnswer::Deferred::AfterImmediate) {
    {
      std::lock_guard lock(mutex_);
      // Queued, because an earlier answer may still occupy the area. The block releases mutex_
      // before PostQueued locks it again; Run retries whatever stays queued.
      deferred_.push_back({net, deferred, deferredData});
    }
    PostQueued();
  }
}

}  // namespace drivertest

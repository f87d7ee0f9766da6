#pragma once
// Input capture on stepped input cycles: each step puts the cycle's number
// and a watched value into the board's input image, runs one input cycle
// and waits until the driver has done that cycle's capture, so every
// captured cycle is known exactly. Requests 30-153 go out as the library
// sends them.

#include <cstring>
#include <vector>

#include "CaptureTriggers.h"
#include "CycleFixture.h"
#include "EcErrCode.h"
#include "Pool.h"
#include "VexoEcatRecords.h"

namespace drivertest {

using Items = std::vector<TEcInQueDataDesc>;
using Cycles = std::vector<std::uint16_t>;

// Where a step writes the cycle's number (16-bit) and its watched value (32-bit).
inline constexpr std::uint16_t kCycleAt = 200;
inline constexpr std::uint16_t kWatchAt = 100;
// A channel whose record is the cycle's number.
inline const Items kCycleItem = {{kCycleAt, 2}};

using testing_support::NoTrigger;
using testing_support::Timer;

inline TEcInQueTrgCfg Level(std::uint8_t type, std::int32_t reference, std::uint32_t hold = 0,
                            std::int16_t size = 4, std::uint32_t mask = 0, std::int16_t position = kWatchAt) {
  TEcInQueTrgCfg cfg = testing_support::LevelAt(position, type, reference, size);
  cfg.TrgHoldCount = hold;
  cfg.TrgDataMask = mask;
  return cfg;
}
inline TEcInQueTrgCfg OnCommon(std::uint64_t handle, std::uint32_t hold = 0) {
  return testing_support::OnCommon(static_cast<std::int64_t>(handle), hold);
}

class CaptureFixture : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    Network(0, 4);  // SAFE-OP with host tables: inputs arrive every cycle
  }

  wdm::FileObject& Caller(wdm::FileObject* file) { return file != nullptr ? *file : *file_; }

  // Request 40; the handle (0 when refused, with `result` set).
  std::uint64_t AddChannel(const Items& items, std::uint32_t depth = 64, wdm::FileObject* file = nullptr,
                           std::int32_t* result = nullptr, std::uint8_t flag = 0) {
    const Reply reply = Request(Caller(file), {40, 0, Addr(items.data()), items.size(), depth, flag});
    if (result != nullptr) *result = reply.Result();
    return reply.DataAt<std::uint64_t>(4);
  }
  std::int32_t SetTrg(std::uint64_t channel, bool start, const TEcInQueTrgCfg& cfg) {
    return Request({start ? 70u : 90u, 0, channel, Addr(&cfg)}).Result();
  }
  TEcInQueTrgCfg GetTrg(std::uint64_t channel, bool start, std::int32_t* result = nullptr) {
    const Reply reply = Request({start ? 80u : 100u, 0, channel});
    if (result != nullptr) *result = reply.Result();
    return reply.DataAt<TEcInQueTrgCfg>(4);
  }
  std::int32_t StartChannel(std::uint64_t channel, std::uint32_t interval = 1) {
    return Request({110, 0, channel, interval}).Result();
  }
  std::uint32_t Queued(std::uint64_t channel) { return Request({130, 0, channel}).DataAt<std::uint32_t>(4); }

  // A channel of `items` with its triggers, started.
  std::uint64_t Running(const Items& items, const TEcInQueTrgCfg& start, const TEcInQueTrgCfg& stop,
                        std::uint32_t interval = 1, std::uint32_t depth = 64) {
    const std::uint64_t channel = AddChannel(items, depth);
    EXPECT_EQ(SetTrg(channel, true, start), 0);
    EXPECT_EQ(SetTrg(channel, false, stop), 0);
    EXPECT_EQ(StartChannel(channel, interval), 0);
    return channel;
  }

  std::uint64_t AddCommon(const TEcInQueTrgCfg& cfg, wdm::FileObject* file = nullptr) {
    const Reply reply = Request(Caller(file), {150, 0, Addr(&cfg)});
    EXPECT_EQ(reply.Result(), 0);
    return reply.DataAt<std::uint64_t>(4);
  }
  std::int32_t EnableCommon(std::uint64_t trigger, std::uint8_t enable = 1) {
    return Request({152, 0, trigger, enable}).Result();
  }
  std::int32_t SetCommonState(std::uint64_t trigger, std::uint8_t state) {
    return Request({153, 0, trigger, state}).Result();
  }

  // One input cycle numbered `cycle` with `watched` at kWatchAt; returns once
  // the driver has run its capture.
  void Step(std::uint16_t cycle, std::uint32_t watched = 0) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &cycle, 2);
    WriteBoardInput(0, kCycleAt, std::span(bytes, 2));
    std::memcpy(bytes, &watched, 4);
    WriteBoardInput(0, kWatchAt, bytes);
    ASSERT_TRUE(Cycle(0)) << "cycle " << cycle;
    // The cycle's services ran under the DPC lock: taking it waits for them.
    device_->DpcForIsr(0, 0);
  }
  // Cycles first .. last with the watched value `watched(cycle)`.
  template <class Watched>
  void Steps(std::uint16_t first, std::uint16_t last, Watched watched) {
    for (std::uint16_t cycle = first; cycle <= last; ++cycle) Step(cycle, watched(cycle));
  }
  void Steps(std::uint16_t first, std::uint16_t last) {
    Steps(first, last, [](std::uint16_t) { return 0u; });
  }

  // Request 140 for up to `count` records of `recordSize` bytes.
  std::vector<std::uint8_t> Deque(std::uint64_t channel, std::uint32_t count, std::size_t recordSize,
                                  std::int32_t* result = nullptr) {
    std::vector<std::uint8_t> buffer(count * recordSize + 1);
    const Reply reply = Request({140, 0, channel, Addr(buffer.data()), count});
    if (result != nullptr) *result = reply.Result();
    buffer.resize(reply.DataAt<std::uint32_t>(4) * recordSize);
    return buffer;
  }
  // The cycle numbers of every record of a kCycleItem channel, taken out.
  Cycles DequeCycles(std::uint64_t channel, std::uint32_t count = 1000, std::int32_t* result = nullptr) {
    return AsCycles(Deque(channel, count, 2, result));
  }
  static Cycles AsCycles(const std::vector<std::uint8_t>& bytes) {
    Cycles cycles(bytes.size() / 2);
    if (!cycles.empty()) std::memcpy(cycles.data(), bytes.data(), cycles.size() * 2);
    return cycles;
  }
  static Cycles Range(std::uint16_t first, std::uint16_t last) {
    Cycles cycles;
    for (std::uint16_t cycle = first; cycle <= last; ++cycle) cycles.push_back(cycle);
    return cycles;
  }

  std::size_t PoolAllocations() const { return wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations; }
};

}  // namespace drivertest

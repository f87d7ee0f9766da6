#pragma once
// What the firmware answers to a board command: the immediate answer the
// driver polls for right after posting, and optionally a deferred answer
// posted later with the answer interrupt.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "hw/BoardLayout.h"
#include "DspCmdHdr.h"
#include "VexoEcatErrCode.h"

namespace sim {

// Answer data, at most what an answer area holds, kept inline so that
// answering never allocates. Copies move only the bytes in use.
class AnswerData {
 public:
  static constexpr std::size_t kCapacity = layout::kAnswerDataCapacity;

  AnswerData() = default;
  explicit AnswerData(std::span<const std::uint8_t> bytes) { Assign(bytes); }
  AnswerData(const AnswerData& other) : size_(other.size_) {
    std::memcpy(bytes_.data(), other.bytes_.data(), size_);
  }
  AnswerData& operator=(const AnswerData& other) {
    size_ = other.size_;
    std::memmove(bytes_.data(), other.bytes_.data(), size_);
    return *this;
  }

  // Keeps the first kCapacity bytes; false when bytes had to be cut.
  bool Assign(std::span<const std::uint8_t> bytes) {
    size_ = static_cast<std::uint16_t>(bytes.size() < kCapacity ? bytes.size() : kCapacity);
    std::copy_n(bytes.begin(), size_, bytes_.begin());  // an empty span may have no data pointer
    return size_ == bytes.size();
  }
  // The bytes of a plain record (a record larger than an answer is refused
  // at compile time).
  template <class Record>
    requires std::is_trivially_copyable_v<Record>
  void AssignRecord(const Record& record) {
    static_assert(sizeof(Record) <= kCapacity);
    Assign(std::span(reinterpret_cast<const std::uint8_t*>(&record), sizeof(Record)));
  }
  // Sets the size (capped at kCapacity) for a handler that fills the bytes in place.
  std::span<std::uint8_t> Resize(std::size_t size) {
    size_ = static_cast<std::uint16_t>(size < kCapacity ? size : kCapacity);
    return {bytes_.data(), size_};
  }

  std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }
  std::size_t Size() const { return size_; }

 private:
  std::array<std::uint8_t, kCapacity> bytes_;  // only [0, size_) is ever read
  std::uint16_t size_ = 0;
};

// One answer: result, answer flags (vexo::DspAnsFlag) and data. The header
// around it echoes the command's sequence number, code, target and parameter.
struct Answer {
  std::int32_t result = 0;
  std::uint16_t flags = vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done;
  AnswerData data;
  // The data length the header claims instead of the data's own (a test
  // script's oversized answer); the bytes written stay within the area.
  std::optional<std::uint16_t> claimedLength;

  // Final and done: the request is answered and the command's effect is complete.
  static Answer Completed(std::int32_t result = 0, std::span<const std::uint8_t> data = {}) {
    return With(result, vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done, data);
  }
  // Final with an error result: the command was refused.
  static Answer Failed(std::int32_t result) { return With(result, vexo::DspAnsFlag::Final, {}); }
  // Neither final nor done: the request waits for the deferred answer.
  static Answer NotYet() { return With(0, 0, {}); }
  static Answer With(std::int32_t result, std::uint16_t flags, std::span<const std::uint8_t> data) {
    Answer answer;
    answer.result = result;
    answer.flags = flags;
    answer.data.Assign(data);
    return answer;
  }

  // The driver answers the request with this answer (final or done).
  bool AnswersRequest() const {
    return (flags & (vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done)) != 0;
  }
  // The command is over: its effect is complete or it was refused.
  bool EndsCommand() const {
    return (flags & vexo::DspAnsFlag::Done) != 0 ||
           ((flags & vexo::DspAnsFlag::Final) != 0 && result < 0);
  }
};

// When a deferred answer is posted: at once, after a number of the network's
// cycles (posted in that cycle before its cycle interrupt), or after a time.
struct DeferredDue {
  enum class Kind { Now, AfterCycles, AfterTime };
  Kind kind = Kind::Now;
  std::uint32_t cycles = 0;
  std::chrono::microseconds delay{0};

  static DeferredDue Now() { return {}; }
  static DeferredDue AfterCycles(std::uint32_t count) {
    return count == 0 ? Now() : DeferredDue{Kind::AfterCycles, count, {}};
  }
  static DeferredDue After(std::chrono::microseconds delay) {
    return delay.count() <= 0 ? Now() : DeferredDue{Kind::AfterTime, 0, delay};
  }
};

// How the firmware answers one command.
struct CommandReply {
  // The immediate answer; none: the board never answers at once (the driver
  // gives up after its wait).
  std::optional<Answer> immediate = Answer::Completed();
  // The deferred answer and when it is due; none: no deferred answer.
  std::optional<Answer> deferred;
  DeferredDue due;
  // The deferred answer overtakes the immediate one: it is posted at once,
  // and the immediate answer is written only once the driver has taken it
  // (or after kOvertakeWait, whichever comes first).
  bool deferredFirst = false;
  static constexpr std::chrono::milliseconds kOvertakeWait{100};

  static CommandReply AtOnce(Answer answer) { return {std::move(answer), std::nullopt, {}}; }
  // `deferred` reaches the driver before `immediate`.
  static CommandReply DeferredFirst(Answer immediate, Answer deferred) {
    return {std::move(immediate), std::move(deferred), DeferredDue::Now(), true};
  }
  // "Not yet" now, `answer` when due.
  static CommandReply Later(Answer answer, DeferredDue due) {
    return {Answer::NotYet(), std::move(answer), due};
  }
  // An immediate answer that leaves the request waiting, then nothing.
  static CommandReply NeverAnswered() { return {Answer::NotYet(), std::nullopt, {}}; }
  // No answer at all.
  static CommandReply Silent() { return {std::nullopt, std::nullopt, {}}; }
  static CommandReply NotServed() { return AtOnce(Answer::Failed(ecErr_BoardNotServed)); }
};

}  // namespace sim

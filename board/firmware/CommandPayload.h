#pragma once
// Reading records out of a command's payload and answering records, for
// the firmware's command handlers.

#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "firmware/FirmwareAnswer.h"

namespace sim {

// The record at `offset` of `payload`; nothing when the payload is too short.
template <class Record>
  requires std::is_trivially_copyable_v<Record>
std::optional<Record> RecordIn(std::span<const std::uint8_t> payload, std::size_t offset = 0) {
  if (offset > payload.size() || payload.size() - offset < sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, payload.data() + offset, sizeof(Record));
  return record;
}

// Final and done with `record` as the answer data.
template <class Record>
  requires std::is_trivially_copyable_v<Record>
CommandReply AnswerRecord(const Record& record) {
  Answer answer = Answer::Completed();
  answer.data.AssignRecord(record);
  return CommandReply::AtOnce(answer);
}

inline CommandReply Refuse(std::int32_t result) { return CommandReply::AtOnce(Answer::Failed(result)); }
inline CommandReply Done() { return CommandReply::AtOnce(Answer::Completed()); }

}  // namespace sim

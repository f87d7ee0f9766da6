#pragma once
// Board commands through the mailbox as the driver posts them, answered at
// once: the result, the answer flags and the data. Records go in and come
// out as their bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "MailboxDriverSide.h"

namespace sim::test {

using Bytes = std::vector<std::uint8_t>;

template <class Record>
  requires std::is_trivially_copyable_v<Record>
Bytes BytesOf(const Record& record) {
  Bytes bytes(sizeof(Record));
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

template <class Record>
  requires std::is_trivially_copyable_v<Record>
Record RecordOf(const Bytes& bytes, std::size_t offset = 0) {
  Record record{};
  if (bytes.size() >= offset + sizeof(Record)) std::memcpy(&record, bytes.data() + offset, sizeof(Record));
  return record;
}

// Bytes 0..n-1 of a fixed pseudo-random pattern.
inline Bytes Pattern(std::size_t n, std::uint8_t seed = 1) {
  Bytes bytes(n);
  std::uint32_t state = 2463534242u ^ seed;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

struct Reply {
  std::int32_t result = 0;
  std::uint16_t flags = 0;
  Bytes data;
};

class CommandClient {
 public:
  explicit CommandClient(MailboxDriverSide& driver) : driver_(driver) {}

  // Posts the command and returns its immediate answer (a failed test when none comes).
  Reply Send(std::uint16_t code, std::uint16_t target, Bytes payload,
             std::optional<std::uint16_t> claimedLength = std::nullopt) {
    driver_.Post({.code = code, .target = target, .flags = 0, .parameter = 1000, .payload = std::move(payload),
                  .claimedLength = claimedLength});
    const auto answer = driver_.WaitImmediate();
    if (!answer) {
      ADD_FAILURE() << "command " << code << " got no answer";
      return {};
    }
    return {answer->header.Result, answer->header.Flags(), answer->data};
  }
  template <class Record>
  Reply SendRecord(std::uint16_t code, std::uint16_t target, const Record& record) {
    return Send(code, target, BytesOf(record));
  }

 private:
  MailboxDriverSide& driver_;
};

}  // namespace sim::test

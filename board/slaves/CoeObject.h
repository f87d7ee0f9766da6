#pragma once
// One object of a slave's CoE object dictionary: its index, object code,
// data type and name, and its entries by sub-index, each with data type,
// bit length, access bits, name and value. The codes are those of CANopen
// over EtherCAT; values are little-endian bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim::coe {

// Basic data types (the CoE data-type indexes).
namespace type {
inline constexpr std::uint16_t kBoolean = 0x0001;
inline constexpr std::uint16_t kInteger8 = 0x0002;
inline constexpr std::uint16_t kInteger16 = 0x0003;
inline constexpr std::uint16_t kInteger32 = 0x0004;
inline constexpr std::uint16_t kUnsigned8 = 0x0005;
inline constexpr std::uint16_t kUnsigned16 = 0x0006;
inline constexpr std::uint16_t kUnsigned32 = 0x0007;
inline constexpr std::uint16_t kReal32 = 0x0008;
inline constexpr std::uint16_t kVisibleString = 0x0009;
inline constexpr std::uint16_t kOctetString = 0x000A;
inline constexpr std::uint16_t kInteger64 = 0x0015;
inline constexpr std::uint16_t kUnsigned64 = 0x001B;
// Records of the communication area.
inline constexpr std::uint16_t kPdoMapping = 0x0021;
inline constexpr std::uint16_t kIdentity = 0x0023;
inline constexpr std::uint16_t kSyncManagerSync = 0x0029;

// Strings take any length up to their bit length; other types exactly theirs.
constexpr bool IsString(std::uint16_t dataType) {
  return dataType == kVisibleString || dataType == kOctetString;
}
}  // namespace type

// Object codes.
namespace code {
inline constexpr std::uint8_t kVar = 7;
inline constexpr std::uint8_t kArray = 8;
inline constexpr std::uint8_t kRecord = 9;
}  // namespace code

// Object access bits of an entry.
namespace access {
inline constexpr std::uint16_t kReadPreOp = 0x0001;
inline constexpr std::uint16_t kReadSafeOp = 0x0002;
inline constexpr std::uint16_t kReadOp = 0x0004;
inline constexpr std::uint16_t kWritePreOp = 0x0008;
inline constexpr std::uint16_t kWriteSafeOp = 0x0010;
inline constexpr std::uint16_t kWriteOp = 0x0020;
inline constexpr std::uint16_t kRxPdoMappable = 0x0040;
inline constexpr std::uint16_t kTxPdoMappable = 0x0080;
inline constexpr std::uint16_t kBackup = 0x0100;
inline constexpr std::uint16_t kSetting = 0x0200;

inline constexpr std::uint16_t kRead = kReadPreOp | kReadSafeOp | kReadOp;
inline constexpr std::uint16_t kWrite = kWritePreOp | kWriteSafeOp | kWriteOp;
inline constexpr std::uint16_t kReadOnly = kRead;
inline constexpr std::uint16_t kReadWrite = kRead | kWrite;
// Writable in PRE-OP only (communication settings, mappings).
inline constexpr std::uint16_t kReadWritePreOp = kRead | kWritePreOp;
}  // namespace access

// SDO abort codes the simulated slaves answer.
namespace abort {
inline constexpr std::uint32_t kToggleBit = 0x05030000;
inline constexpr std::uint32_t kTimeout = 0x05040000;
inline constexpr std::uint32_t kUnsupportedAccess = 0x06010000;
inline constexpr std::uint32_t kWriteOnly = 0x06010001;
inline constexpr std::uint32_t kReadOnly = 0x06010002;
inline constexpr std::uint32_t kNoObject = 0x06020000;
inline constexpr std::uint32_t kLengthMismatch = 0x06070010;
inline constexpr std::uint32_t kLengthTooHigh = 0x06070012;
inline constexpr std::uint32_t kLengthTooLow = 0x06070013;
inline constexpr std::uint32_t kNoSubIndex = 0x06090011;
inline constexpr std::uint32_t kValueRange = 0x06090030;
inline constexpr std::uint32_t kGeneral = 0x08000000;
inline constexpr std::uint32_t kDeviceState = 0x08000022;
}  // namespace abort

// Bytes of a value of `bitLength` bits.
constexpr std::size_t ByteLength(std::uint16_t bitLength) { return (bitLength + 7u) / 8u; }

struct Entry {
  std::uint16_t dataType = type::kUnsigned8;
  std::uint16_t bitLength = 8;
  std::uint16_t access = access::kReadOnly;
  std::string name;
  // The present value: exactly the bytes of the bit length (rounded up), or
  // for a string at most that many. Unused while the entry is bound.
  std::vector<std::uint8_t> value;
  // What the slave powers up with (given in entry descriptions).
  std::vector<std::uint8_t> defaultValue;
  // Where the present value lives instead when the slave's model keeps it
  // as a plain field (see CoeDictionary::Bind): exactly the entry's bytes.
  std::uint8_t* field = nullptr;

  std::span<const std::uint8_t> Bytes() const {
    return field != nullptr ? std::span<const std::uint8_t>(field, ByteLength(bitLength))
                            : std::span<const std::uint8_t>(value);
  }
  // Stores `bytes`, which the caller has checked to fit.
  void Assign(std::span<const std::uint8_t> bytes) {
    if (field != nullptr) {
      std::copy(bytes.begin(), bytes.end(), field);
    } else {
      value.assign(bytes.begin(), bytes.end());
    }
  }
};

struct Object {
  std::uint16_t index = 0;
  std::uint8_t objectCode = code::kVar;
  std::uint16_t dataType = type::kUnsigned8;
  std::string name;
  // entries[s] is sub-index s. A VAR has one entry (sub-index 0); an ARRAY
  // or RECORD has sub-index 0 (the number of entries that follow) first.
  std::vector<Entry> entries;

  std::uint8_t MaxSubIndex() const {
    return entries.empty() ? 0 : static_cast<std::uint8_t>(entries.size() - 1);
  }
};

}  // namespace sim::coe

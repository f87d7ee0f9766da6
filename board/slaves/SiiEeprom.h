#pragma once
// The slave information interface (SII) EEPROM of a virtual slave: 16-bit
// words, as the slave controller reads them at power-up and the master
// reads and writes them word by word.
//
//   words 0-6   configuration area: 0 PDI control (low byte) and ESC
//               configuration (high byte), 1 PDI configuration, 2 sync
//               impulse length, 3 extended PDI configuration, 4 configured
//               station alias, 5-6 reserved;
//   word 7      checksum of the configuration area: CRC-8 (x^8+x^2+x+1,
//               initial value 0xFF, no final XOR) over the 14 bytes of words
//               0-6, low byte first, in the low byte; 0 in the high byte;
//   words 8-15  identity: vendor id, product code, revision, serial number,
//               each 32-bit, low word first;
//   0x18-0x1B   standard receive and send mailbox (offset, size);
//   0x1C        mailbox protocols (bit 2 CoE);
//   0x3E, 0x3F  size in Kbit less one, SII version;
//   0x40 on     categories (here only the end marker 0xFFFF).
//
// The controller checks the configuration area when it loads it; a bad
// checksum leaves its process-data interface down (see EscRegisters).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SlaveDescription.h"

namespace sim {

namespace sii {
inline constexpr std::uint16_t kPdiControl = 0;          // low byte; ESC configuration in the high byte
inline constexpr std::uint16_t kPdiConfig = 1;
inline constexpr std::uint16_t kSyncImpulseLength = 2;
inline constexpr std::uint16_t kStationAlias = 4;
inline constexpr std::uint16_t kChecksum = 7;
inline constexpr std::uint16_t kConfigAreaWords = 7;     // words 0-6 enter the checksum
inline constexpr std::uint16_t kVendorId = 8;
inline constexpr std::uint16_t kProductCode = 10;
inline constexpr std::uint16_t kRevision = 12;
inline constexpr std::uint16_t kSerial = 14;
inline constexpr std::uint16_t kIdentityEnd = 16;        // first word after the identity
inline constexpr std::uint16_t kStdRxMailboxOffset = 0x18;
inline constexpr std::uint16_t kStdRxMailboxSize = 0x19;
inline constexpr std::uint16_t kStdTxMailboxOffset = 0x1A;
inline constexpr std::uint16_t kStdTxMailboxSize = 0x1B;
inline constexpr std::uint16_t kMailboxProtocols = 0x1C;
inline constexpr std::uint16_t kSizeKbit = 0x3E;
inline constexpr std::uint16_t kVersion = 0x3F;
inline constexpr std::uint16_t kFirstCategory = 0x40;
inline constexpr std::uint16_t kCategoryEnd = 0xFFFF;
inline constexpr std::uint16_t kMailboxCoE = 0x0004;

// Word counts an EEPROM may have: room for the identity at least, and no
// more than a 16-bit word address reaches.
inline constexpr std::size_t kMinWords = kIdentityEnd;
inline constexpr std::size_t kMaxWords = 0x10000;
// A slave without an image gets 8 Kbit.
inline constexpr std::size_t kDefaultWords = 512;
}  // namespace sii

// CRC-8 of the configuration area over `bytes` from the initial value.
std::uint8_t SiiCrc8(std::span<const std::uint8_t> bytes, std::uint8_t initial = 0xFF);

class SiiEeprom {
 public:
  // An image of sii::kMinWords to sii::kMaxWords words (shorter ones are
  // padded with 0xFFFF, as an erased part reads; longer ones cut).
  explicit SiiEeprom(std::vector<std::uint16_t> words);

  // The image a slave of this description carries when none is given: its
  // identity and alias, the mailbox of its kind, a valid checksum.
  static SiiEeprom DefaultFor(const SlaveDescription& slave);

  std::size_t WordCount() const { return words_.size(); }
  std::span<const std::uint16_t> Words() const { return words_; }
  std::uint16_t Word(std::size_t address) const { return address < words_.size() ? words_[address] : 0xFFFF; }
  std::uint32_t DoubleWord(std::size_t address) const {
    return Word(address) | (std::uint32_t{Word(address + 1)} << 16);
  }

  // Bytes from word `address` on, low byte first; the number of bytes read
  // (fewer at the end of the EEPROM, 0 from beyond it).
  std::size_t Read(std::uint32_t address, std::span<std::uint8_t> destination) const;
  // Writes `source` from word `address` on; an odd last byte replaces only
  // the low byte of its word. False (nothing written) when the bytes pass
  // the end.
  bool Write(std::uint32_t address, std::span<const std::uint8_t> source);
  void SetWord(std::size_t address, std::uint16_t value) {
    if (address < words_.size()) words_[address] = value;
  }

  // The checksum words 0-6 call for, and whether word 7 holds it.
  std::uint16_t ExpectedChecksum() const;
  bool ChecksumValid() const { return Word(sii::kChecksum) == ExpectedChecksum(); }

  // The identity words 8-15 describe.
  SlaveIdentity Identity() const;

 private:
  std::vector<std::uint16_t> words_;
};

// `slave` carrying `words` as its EEPROM image, with the identity and the
// station alias the image holds.
SlaveDescription WithEepromImage(SlaveDescription slave, std::vector<std::uint16_t> words);

}  // namespace sim

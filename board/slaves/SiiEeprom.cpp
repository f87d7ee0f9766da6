/*
 * Holds a slave's configuration memory as 16-bit words and gives byte access to it, low byte
 * first. DefaultFor builds an image from a slave's description and seals it with the checksum,
 * while WithEepromImage goes the other way and takes identity and alias out of a given image. The
 * constructor brings the word count into its permitted range, and Read and Write check addresses
 * against that count. Changing words 0 to 6 does not update word 7, so whoever does it must store
 * a new checksum.
 */
#include "slaves/SiiEeprom.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

// PDI control and ESC configuration bytes of word 0 by kind: drives have a
// microcontroller on an SPI interface and use the distributed clock's SYNC
// and LATCH units; I/O modules drive their pins from the controller's
// digital I/O interface.
constexpr std::uint16_t kDrivePdiWord = 0x0C05;
constexpr std::uint16_t kIoPdiWord = 0x0004;
// Bits of word 0: the distributed clock's SYNC and LATCH units.
constexpr std::uint16_t kDcSyncUnit = 0x0400;
constexpr std::uint16_t kDcLatchUnit = 0x0800;

// An explicit dcSync is applied last and so overrides the clock kind. A drive without a
// distributed clock gets 0x0C05 less 0x0C00, which is 0x0005; with dcSync set to true it ends at
// 0x0405, SYNC on and LATCH still off.
std::uint16_t PdiWordOf(const SlaveDescription& slave) {
  std::uint16_t word = slave.kind == SlaveKind::ServoDrive ? kDrivePdiWord : kIoPdiWord;
  if (slave.dc == DcKind::None) word = static_cast<std::uint16_t>(word & ~(kDcSyncUnit | kDcLatchUnit));
  if (slave.dcSync) word = static_cast<std::uint16_t>(*slave.dcSync ? word | kDcSyncUnit : word & ~kDcSyncUnit);
  return word;
}
// 10 us SYNC impulses, in 10 ns steps.
constexpr std::uint16_t kSyncImpulse = 1000;
constexpr std::uint16_t kSiiVersion = 1;

}  // namespace

// Works bitwise from the top bit down, where 0x07 stands for the polynomial without its x^8 term.
// From an initial value of 0, the single byte 0x01 moves up to 0x80 in seven shifts, and the
// eighth drops the top bit and leaves 0x07. No bytes return the initial value.
std::uint8_t SiiCrc8(std::span<const std::uint8_t> bytes, std::uint8_t initial) {
  std::uint8_t crc = initial;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
  }
  return crc;
}

SiiEeprom::SiiEeprom(std::vector<std::uint16_t> words) : words_(std::move(words)) {
  if (words_.size() < sii::kMinWords) words_.resize(sii::kMinWords, 0xFFFF);
  if (words_.size() > sii::kMaxWords) words_.resize(sii::kMaxWords);
}

SiiEeprom SiiEeprom::DefaultFor(const SlaveDescription& slave) {
  std::vector<std::uint16_t> words(sii::kDefaultWords, 0);
  const bool drive = slave.kind == SlaveKind::ServoDrive;
  words[sii::kPdiControl] = PdiWordOf(slave);
  words[sii::kSyncImpulseLength] = kSyncImpulse;
  words[sii::kStationAlias] = slave.alias;
  // Stores the low word first, as DoubleWord reads it: 0x12345678 becomes 0x5678, then 0x1234.
  const auto put32 = [&](std::uint16_t address, std::uint32_t value) {
    words[address] = static_cast<std::uint16_t>(value);
    words[address + 1u] = static_cast<std::uint16_t>(value >> 16);
  };
  put32(sii::kVendorId, slave.identity.vendorId);
  put32(sii::kProductCode, slave.identity.productCode);
  put32(sii::kRevision, slave.identity.revision);
  put32(sii::kSerial, slave.identity.serial);
  if (drive) {
    words[sii::kStdRxMailboxOffset] = kMailboxOut;
    words[sii::kStdRxMailboxSize] = kMailboxBytes;
    words[sii::kStdTxMailboxOffset] = kMailboxIn;
    words[sii::kStdTxMailboxSize] = kMailboxBytes;
    words[sii::kMailboxProtocols] = sii::kMailboxCoE;
  }
  // For 512 words this is 8192 / 1024 - 1 = 7.
  words[sii::kSizeKbit] = static_cast<std::uint16_t>(sii::kDefaultWords * 16 / 1024 - 1);
  words[sii::kVersion] = kSiiVersion;
  words[sii::kFirstCategory] = sii::kCategoryEnd;
  SiiEeprom eeprom(std::move(words));
  // Has to come after the configuration words are filled in, because the checksum is computed from
  // them.
  eeprom.SetWord(sii::kChecksum, eeprom.ExpectedChecksum());
  return eeprom;
}

std::size_t SiiEeprom::Read(std::uint32_t address, std::span<std::uint8_t> destination) const {
  // Must precede the subtraction below, which would wrap around for an address beyond the end.
  if (address >= words_.size()) return 0;
  // In bytes: from word 511 of 512 only 2 remain, however long the destination is.
  const std::size_t available = (words_.size() - address) * 2;
  const std::size_t count = std::min(destination.size(), available);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t word = words_[address + i / 2];
    destination[i] = static_cast<std::uint8_t>((i % 2) == 0 ? word : word >> 8);
  }
  return count;
}

bool SiiEeprom::Write(std::uint32_t address, std::span<const std::uint8_t> source) {
  // Compares in words, rounded up, so 3 bytes need 2 words. The address is tested first to keep
  // the difference from wrapping; an empty source exactly at the end succeeds.
  if (address > words_.size() || (source.size() + 1) / 2 > words_.size() - address) return false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    std::uint16_t& word = words_[address + i / 2];
    word = (i % 2) == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | source[i])
                        : static_cast<std::uint16_t>((word & 0x00FF) | (source[i] << 8));
  }
  return true;
}

// The CRC widens to 16 bits with a zero high byte, so ChecksumValid also rejects a word 7 whose
// high byte is set.
std::uint16_t SiiEeprom::ExpectedChecksum() const {
  std::array<std::uint8_t, 2 * sii::kConfigAreaWords> bytes{};
  Read(0, bytes);
  return SiiCrc8(bytes);
}

SlaveIdentity SiiEeprom::Identity() const {
  return {DoubleWord(sii::kVendorId), DoubleWord(sii::kProductCode), DoubleWord(sii::kRevision),
          DoubleWord(sii::kSerial)};
}

// Identity and alias come from the padded or cut copy, while the slave keeps the words at their
// given length. In an image too short for the identity, the absent words read 0xFFFF.
SlaveDescription WithEepromImage(SlaveDescription slave, std::vector<std::uint16_t> words) {
  const SiiEeprom image(words);
  slave.identity = image.Identity();
  slave.alias = image.Word(sii::kStationAlias);
  slave.eeprom = std::move(words);
  return slave;
}

}  // namespace sim

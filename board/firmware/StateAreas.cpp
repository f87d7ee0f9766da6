/*
 * Writes a network's firmware versions, state, timing and slave states into its dual-port area as
 * whole 32-bit words. The version, state and timing writers store on each call, while
 * PublishSlaveStates compares against copies of what it last wrote and stores only differences.
 * Those copies describe one memory area, so an object has to stay with the same area and network
 * from call to call.
 */
#include "firmware/StateAreas.h"

namespace sim {

using namespace layout;

namespace {

// Packs two parts per word, the earlier one in the low half: 1, 2, 3, 4 become 0x00020001 and
// 0x00040003.
void WriteVersion(MemoryArea& area, std::uint32_t offset, const VersionParts& parts) {
  area.Store32(offset, parts[0] | (std::uint32_t{parts[1]} << 16));
  area.Store32(offset + 4, parts[2] | (std::uint32_t{parts[3]} << 16));
}

}  // namespace

void StateAreas::WriteFirmwareInfo(MemoryArea& area, const FirmwareInfo& info) {
  area.Store32(kFirmwareMinor, info.minor | (std::uint32_t{info.major} << 16));
  static_assert(kFirmwareMajor == kFirmwareMinor + 2);
  WriteVersion(area, kCompatibleLibraryVersion, info.compatibleLibrary);
  WriteVersion(area, kCompatibleDriverVersion, info.compatibleDriver);
}

void StateAreas::WriteNetworkState(MemoryArea& area, std::uint8_t state, std::uint8_t runState, bool dcReady) {
  static_assert(kNetworkRunState == kNetworkState + 1);
  // One store covers both bytes and zeroes the upper half of the word. State 8, run state 4 and a
  // ready clock give 0x0418.
  area.Store32(kNetworkState, (state & kNetworkStateMask) | (dcReady ? kDcReadyBit : 0u) |
                                  std::uint32_t{static_cast<std::uint8_t>(runState & kNetworkStateMask)} << 8);
}

void StateAreas::WriteProcessingTimes(MemoryArea& area, std::uint32_t lastUs, std::uint32_t longestUs) {
  area.Store32(kProcessingTime, lastUs);
  area.Store32(kLongestProcessingTime, longestUs);
}

void StateAreas::PublishSlaveStates(MemoryArea& area, const VirtualNetwork& network) {
  const std::size_t count = network.SlaveCount();
  const std::uint32_t countWord = static_cast<std::uint32_t>(count) << 16;
  // countWritten_ forces the first store even for zero slaves, whose word equals the initial
  // slaveCountWord_.
  if (!countWritten_ || countWord != slaveCountWord_) {
    area.Store32(kSlaveCount, countWord);
    slaveCountWord_ = countWord;
    countWritten_ = true;
  }

  Groups changed{};
  for (std::size_t group = 0; group * 4 < count; ++group) {
    std::uint32_t word = 0;
    bool differs = false;
    for (std::size_t k = 0; k < 4 && group * 4 + k < count; ++k) {
      const std::size_t slave = group * 4 + k;
      const std::uint8_t byte = network.Slave(slave).StateByte();
      differs = differs || byte != published_[slave];
      published_[slave] = byte;
      word |= std::uint32_t{byte} << (8 * k);
    }
    if (differs) {
      // The whole group is rewritten if one byte differs; with six slaves, group 1 carries slaves
      // 4 and 5 and zeroes above. States go out before the bitmap and flag that announce them.
      area.Store32(kSlaveStates + static_cast<std::uint32_t>(4 * group), word);
      changed[group / 32] |= 1u << (group % 32);
    }
  }

  // Read once for the whole pass. If the driver clears the flag during it, reannounce_ still
  // brings these groups back on the next call.
  const bool flagSet = (area.Load32(kSlaveStateChangeFlag) & 1u) != 0;
  bool any = false;
  for (std::size_t word = 0; word < bitmap_.size(); ++word) {
    std::uint32_t bits = changed[word];
    if (flagSet) {
      // The driver may be reading the bitmap right now: add to it, and flag
      // these groups again once it has cleared the flag.
      bits |= bitmap_[word];
      reannounce_[word] |= changed[word];
    } else {
      bits |= reannounce_[word];
      reannounce_[word] = 0;
    }
    if (bits != bitmap_[word]) {
      area.Store32(kSlaveChangeBitmap + static_cast<std::uint32_t>(4 * word), bits);
      bitmap_[word] = bits;
    }
    any = any || bits != 0;
  }
  // The flag comes last, so a driver that sees it finds the bitmap already written.
  if (any && !flagSet) area.Modify32(kSlaveStateChangeFlag, 0, 1u);
}

}  // namespace sim

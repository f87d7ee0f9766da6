/*
 * Turns a network description into the saved configuration held in memory. DescribeVxc runs the
 * process data layout on its own copy of the description, settles the station addresses for the
 * whole line, then walks the slaves once to build a record and the channel maps for each. During
 * that walk it tracks how far the mappings reach in the output and input images, and those two
 * ends afterwards place and size the sections. A slave's index ties its address, record and
 * channel maps together, so the slave order must not change on the way. Input that cannot be
 * described ends in std::invalid_argument rather than a partial result.
 */
#include "vxc/VxcFromNetwork.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "slaves/DriveAxisLayout.h"
#include "EcChanMapBits.h"
#include "EcmAxisStatus.h"
#include "ProcessDataLayout.h"
#include "slaves/VirtualSlave.h"

namespace sim {

namespace {

constexpr int kMaxNetworkAxes = 64;
constexpr std::uint8_t kSmMailboxOutControl = 0x26;
constexpr std::uint8_t kSmMailboxInControl = 0x22;
constexpr std::uint8_t kSmOutputControl = 0x64;
constexpr std::uint8_t kSmInputControl = 0x20;
constexpr std::uint16_t kFirstIoStation = 0x1001;

// Points into the slave's own mapping list, so the result holds only while that list is unchanged;
// null when the slave maps nothing in this direction.
const FmmuMapping* FirstMapping(const SlaveDescription& slave, FmmuMapping::Direction direction) {
  const auto found = std::find_if(slave.mappings.begin(), slave.mappings.end(),
                                  [direction](const FmmuMapping& mapping) { return mapping.direction == direction; });
  return found == slave.mappings.end() ? nullptr : &*found;
}

// A zero length leaves the sync manager inactive though its address and control byte are still
// filled in, which lets SlaveRecord set SM2 and SM3 without asking whether the slave has data.
TEcSmCfg SyncManager(std::uint16_t start, std::uint16_t length, std::uint8_t control) {
  TEcSmCfg sm{};
  sm.StaAddr = start;
  sm.Len = length;
  sm.CtlByte = control;
  sm.ActByte = length != 0 ? 1 : 0;
  return sm;
}

// Packs PDO assignment objects into the record's area.
class PdoAssignment {
 public:
  // Keeps a reference, so the record must outlive this object. Packing starts at byte 0, so one
  // record takes one PdoAssignment for all its objects.
  explicit PdoAssignment(TEcSlaveCfg& record) : record_(record) {}
  // An object is the sync manager, the PDO count and then each PDO index with its low byte first.
  // Sync manager 2 with 0x1600 and 0x1610 becomes 02 02 00 16 10 16, six bytes.
  void Add(std::uint8_t syncManager, const std::vector<std::uint16_t>& pdos) {
    if (pdos.empty()) return;
    const std::size_t needed = 2 + 2 * pdos.size();
    // Compares with the room left before anything is written, so an object that does not fit
    // leaves the record unchanged. The subtraction cannot wrap, because this check keeps used_
    // within the area.
    if (needed > sizeof record_.PdoAssign - used_) throw std::invalid_argument("PDO assignment does not fit a slave record");
    record_.PdoAssign[used_++] = syncManager;
    record_.PdoAssign[used_++] = static_cast<std::uint8_t>(pdos.size());
    for (const std::uint16_t pdo : pdos) {
      record_.PdoAssign[used_++] = static_cast<std::uint8_t>(pdo);
      record_.PdoAssign[used_++] = static_cast<std::uint8_t>(pdo >> 8);
    }
    ++record_.NumPdoAssObjs;
  }

 private:
  TEcSlaveCfg& record_;
  std::size_t used_ = 0;
};

// The station address of every slave of the line: the one its description
// gives, else first axis + 1 for a drive (its axes numbered on in line
// order) and 0x1001 + index for any other slave, or the next address above
// that no slave has. A drive's first axis is the low byte of its address
// less one, so a drive given its address gets its axes from it. Throws
// std::invalid_argument for two slaves with one address and for a drive
// whose axes lie outside 0-63 or meet another drive's.
std::vector<std::uint16_t> StationAddresses(const std::vector<SlaveDescription>& slaves) {
  const auto name = [](std::size_t index) { return "slave " + std::to_string(index); };
  const auto hex = [](unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return std::string(text);
  };
  // 0 marks a slave that has no address yet, which is also how a description says that it gives
  // none.
  std::vector<std::uint16_t> stations(slaves.size(), 0);
  std::map<std::uint16_t, std::size_t> owners;
  const auto take = [&](std::size_t index, std::uint16_t station) {
    const auto [owner, added] = owners.emplace(station, index);
    // emplace keeps the earlier entry when the address is taken, so the message can name the slave
    // that had it first.
    if (!added) {
      throw std::invalid_argument(name(index) + ": station address " + hex(station) + " is also " +
                                  name(owner->second) + "'s");
    }
    stations[index] = station;
  };
  // Given addresses are claimed before any is made up. Otherwise an I/O module early in the line
  // could take an address that a later slave asks for.
  for (std::size_t index = 0; index < slaves.size(); ++index)
    if (slaves[index].stationAddress != 0) take(index, slaves[index].stationAddress);

  std::array<std::optional<std::size_t>, kMaxNetworkAxes> axisOwners;
  int nextAxis = 0;
  for (std::size_t index = 0; index < slaves.size(); ++index) {
    const SlaveDescription& slave = slaves[index];
    if (slave.kind == SlaveKind::ServoDrive) {
      // nextAxis also counts the axes of drives with given addresses. After a two-axis drive the
      // next one gets address 3, thus axis 2. Unlike an I/O module, a drive does not move on to a
      // free address: a taken one throws.
      if (stations[index] == 0) take(index, static_cast<std::uint16_t>(nextAxis + 1));
      // Address 0x0103 has the low byte 3 and so first axis 2. A low byte of 0 gives -1, which the
      // range check refuses.
      const int firstAxis = (stations[index] & 0xFF) - 1;
      if (firstAxis < 0 || firstAxis + slave.axes > kMaxNetworkAxes) {
        throw std::invalid_argument(name(index) + ": station address " + hex(stations[index]) +
                                    " gives the drive axes outside 0-63 (its low byte less one is its first axis)");
      }
      // The range check above keeps these indexes inside axisOwners. Two addresses that differ can
      // still collide here, such as 0x0001 and 0x0101, which both start at axis 0.
      for (int axis = firstAxis; axis < firstAxis + slave.axes; ++axis) {
        std::optional<std::size_t>& owner = axisOwners[static_cast<std::size_t>(axis)];
        if (owner) {
          throw std::invalid_argument(name(index) + ": axis " + std::to_string(axis) + " is also " + name(*owner) +
                                      "'s (a drive's first axis is the low byte of its station address less one)");
        }
        owner = index;
      }
      nextAxis += slave.axes;
    } else if (stations[index] == 0) {
      // Held in 32 bits so that counting past 0xFFFF ends the search instead of wrapping to 0.
      // Slave 2 starts at 0x1003; if that is taken it gets 0x1004, and slave 3 then moves on to
      // 0x1005.
      auto station = static_cast<std::uint32_t>(kFirstIoStation + index);
      while (station <= 0xFFFF && owners.contains(static_cast<std::uint16_t>(station))) ++station;
      if (station > 0xFFFF) throw std::invalid_argument(name(index) + ": no station address left");
      take(index, static_cast<std::uint16_t>(station));
    }
  }
  return stations;
}

TEcSlaveCfg SlaveRecord(const SlaveDescription& slave, std::size_t index, std::uint16_t station) {
  const bool drive = slave.kind == SlaveKind::ServoDrive;
  const ProcessDataSize sizes = ProcessDataOf(slave);
  TEcSlaveCfg record{};
  record.VendId = slave.identity.vendorId;
  record.ProdCode = slave.identity.productCode;
  // EtherCAT position addressing counts up by one at each slave, and the slave that sees 0 is
  // meant. The third slave therefore has -2.
  record.AutoAddr = static_cast<std::int16_t>(-static_cast<int>(index));
  record.PhysAddr = station;
  record.SlvCfgBits = (1u << cfg::kInMailboxSmShift) | (4u << cfg::kNumSmShift) | (1u << cfg::kAliasModeShift) |
                      (2u << cfg::kAliasSizeShift) | (drive ? 1u << cfg::kAxisTypeShift : 0u);
  // Other slaves keep SM0 and SM1 zeroed from the initialisation of the record, hence inactive.
  if (drive) {
    record.SM[0] = SyncManager(kMailboxOut, kMailboxBytes, kSmMailboxOutControl);
    record.SM[1] = SyncManager(kMailboxIn, kMailboxBytes, kSmMailboxInControl);
  }
  record.SM[2] = SyncManager(kOutputRam, sizes.outputs, kSmOutputControl);
  record.SM[3] = SyncManager(kInputRam, sizes.inputs, kSmInputControl);
  // The record has a fixed number of FMMUs, so the loop below may only run once the mappings are
  // known to fit.
  if (slave.mappings.size() > std::size(record.FMMU)) {
    throw std::invalid_argument("slave " + std::to_string(index) + " has more mappings than FMMUs");
  }
  for (std::size_t n = 0; n < slave.mappings.size(); ++n) {
    const FmmuMapping& mapping = slave.mappings[n];
    TEcFmmuCfg& fmmu = record.FMMU[n];
    fmmu.StaLAddr = mapping.logicalAddress;
    fmmu.Len = mapping.length;
    // Mappings cover whole bytes, so the last byte is used up to bit 7.
    fmmu.LStopBit = 7;
    fmmu.StaPAddr = mapping.physicalAddress;
    fmmu.Type = mapping.direction == FmmuMapping::Direction::Input ? cfg::kFmmuRead : cfg::kFmmuWrite;
    fmmu.Activate = 1;
  }
  PdoAssignment assignment(record);
  std::vector<std::uint16_t> receive;
  std::vector<std::uint16_t> transmit;
  // A slave that is no drive has a single PDO per direction, numbered like that of axis 0. A
  // direction without data gets none, and its empty list then adds no assignment object.
  const int pdoCount = drive ? slave.axes : 1;
  for (int axis = 0; axis < pdoCount; ++axis) {
    if (sizes.outputs != 0) receive.push_back(RxPdoOfAxis(axis));
    if (sizes.inputs != 0) transmit.push_back(TxPdoOfAxis(axis));
  }
  assignment.Add(2, receive);
  assignment.Add(3, transmit);
  record.AliasReg = esc::kStationAlias;
  record.AliasVal = slave.alias;
  return record;
}

// The map of analog channel `channel` of a module whose process data start
// at `logicalAddress`: its field packed behind the channels before it.
TEcAioChanMap AnalogMap(std::size_t slave, std::uint32_t logicalAddress, int channel, const AnalogFormat& format) {
  // Position in bits from the module's first byte. With 12-bit fields channel 1 is at bit 12, so
  // byte 1 bit 4, and channel 2 is at bit 24, so byte 3 bit 0.
  const auto position = static_cast<std::uint32_t>(channel * format.bits);
  TEcAioChanMap map{};
  map.SlvIdx = static_cast<std::uint16_t>(slave);
  map.StaLogAddr = static_cast<std::uint16_t>(logicalAddress + position / 8);
  // Starts from 0; the following calls must pass on map.BitFields or they would drop the bits set
  // so far.
  map.BitFields = vexo::AioBits::StaLogBit.with(0, position % 8);
  map.BitFields = vexo::AioBits::BitLength.with(map.BitFields, static_cast<std::uint32_t>(format.bits));
  map.BitFields = vexo::AioBits::DataType.with(map.BitFields, format.isSigned ? 0 : 1);
  map.BitFields = vexo::AioBits::ScaleType.with(map.BitFields, format.scale == AnalogFormat::Scale::Gain ? 1 : 0);
  map.ScaleMin = format.min;
  map.ScaleMax = format.max;
  return map;
}

// The two digital counters belong to the caller and run on over the line: after a module with 16
// inputs the next input module starts at channel 16. A module without a mapping in a direction
// adds no map there and uses up no channel numbers. Only the first mapping of each direction is
// looked at.
void AddChannelMaps(VxcNetwork& file, const SlaveDescription& slave, std::size_t index, std::uint16_t& diChannel,
                    std::uint16_t& doChannel) {
  const IoChannels channels = IoChannelsOf(slave);
  const FmmuMapping* input = FirstMapping(slave, FmmuMapping::Direction::Input);
  const FmmuMapping* output = FirstMapping(slave, FmmuMapping::Direction::Output);
  const auto slaveIndex = static_cast<std::uint16_t>(index);
  if (input != nullptr && channels.digitalInputs > 0) {
    file.diMaps.push_back({slaveIndex, diChannel, static_cast<std::uint16_t>(input->logicalAddress), 0,
                           static_cast<std::uint8_t>(channels.digitalInputs)});
    diChannel = static_cast<std::uint16_t>(diChannel + channels.digitalInputs);
  }
  if (output != nullptr && channels.digitalOutputs > 0) {
    file.doMaps.push_back({slaveIndex, doChannel, static_cast<std::uint16_t>(output->logicalAddress), 0,
                           static_cast<std::uint8_t>(channels.digitalOutputs)});
    doChannel = static_cast<std::uint16_t>(doChannel + channels.digitalOutputs);
  }
  // The null test sits in the loop condition, so the mapping is not touched when the module has
  // none.
  for (int channel = 0; input != nullptr && channel < channels.analogInputs; ++channel)
    file.aiMaps.push_back(AnalogMap(index, input->logicalAddress, channel, slave.analog));
  for (int channel = 0; output != nullptr && channel < channels.analogOutputs; ++channel)
    file.aoMaps.push_back(AnalogMap(index, output->logicalAddress, channel, slave.analog));
}

}  // namespace

// Bit 0 of the switch becomes bit 3 of the number and so on: 1 gives 8, 3 gives 12. The upper four
// bits are ignored, so the result is 0 to 15.
int BoardNumberOf(std::uint8_t idSwitch) {
  int number = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((idSwitch & (1u << bit)) != 0) number |= 1 << (3 - bit);
  }
  return number;
}

VxcNetwork DescribeVxc(const NetworkDescription& description, const VxcTarget& target) {
  // The layout works on a copy because the caller's description is const.
  NetworkDescription network = description;
  if (auto fault = LayOutProcessData(network)) throw std::invalid_argument(*fault);

  VxcNetwork file;
  file.version = target.version;
  file.boardNumbered = 1;
  file.boardNetwork = static_cast<std::uint16_t>(target.boardNumber + target.port);
  file.header.Ver = 1;
  file.header.CycTime = static_cast<std::uint32_t>(network.cycleTime.count());

  std::uint32_t outputEnd = 0;
  // Input addresses begin at the bias, so an end still equal to it means that no slave has inputs.
  std::uint32_t inputEnd = layout::kInputAddressBias;
  int axes = 0;
  for (const SlaveDescription& slave : network.slaves)
    if (slave.kind == SlaveKind::ServoDrive) axes += slave.axes;
  // Checked before StationAddresses, so too many axes are reported as a total and not as one
  // drive's bad address.
  if (axes > kMaxNetworkAxes) {
    throw std::invalid_argument(std::to_string(axes) + " drive axes, a network has at most " +
                                std::to_string(kMaxNetworkAxes));
  }
  std::uint16_t diChannel = 0;
  std::uint16_t doChannel = 0;
  const std::vector<std::uint16_t> stations = StationAddresses(network.slaves);
  for (std::size_t index = 0; index < network.slaves.size(); ++index) {
    const SlaveDescription& slave = network.slaves[index];
    for (const FmmuMapping& mapping : slave.mappings) {
      std::uint32_t& end = mapping.direction == FmmuMapping::Direction::Input ? inputEnd : outputEnd;
      // Taking the maximum lets mappings come in any order and leave gaps; a section then covers
      // the gaps too.
      end = std::max(end, mapping.logicalAddress + mapping.length);
    }
    file.slaves.push_back(SlaveRecord(slave, index, stations[index]));
    AddChannelMaps(file, slave, index, diChannel, doChannel);
  }

  if (outputEnd > 0) file.outSections.push_back({kSlaveDataSectionType, {}, 0, static_cast<std::uint16_t>(outputEnd)});
  if (inputEnd > layout::kInputAddressBias) {
    file.inSections.push_back({kSlaveDataSectionType, {}, static_cast<std::uint16_t>(layout::kInputAddressBias),
                               static_cast<std::uint16_t>(inputEnd - layout::kInputAddressBias)});
  }
  // Must follow the loop over the slaves, since the section starts where the last input ends, or
  // at the bias when there are none.
  if (axes > 0) {
    const auto length = static_cast<std::uint32_t>(sizeof(TEcmMotInPDOHeader) + axes * vexo::AxisSts::RecordSize(0));
    // Tested in 32 bits, before the address and length are narrowed to 16 bits below.
    if (inputEnd - layout::kInputAddressBias + length > layout::kImageSize) {
      throw std::invalid_argument("the motion status section does not fit behind the inputs");
    }
    file.inSections.push_back({cfg::kMotionSectionType, {}, static_cast<std::uint16_t>(inputEnd),
                               static_cast<std::uint16_t>(length)});
  }
  if (file.HasEscdSection()) file.escdBlocks.resize(file.slaves.size());
  return file;
}

}  // namespace sim

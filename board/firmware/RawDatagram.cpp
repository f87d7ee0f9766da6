/*
 * Plays one EtherCAT datagram against the memory of the virtual slaves and returns its working
 * counter. The command code is split into a way of addressing and a kind of access, and that pair
 * selects one of four routines: one slave, broadcast, read-multiple-write or logical. They work in
 * place on the caller's buffer, which brings the reply back, so a routine that both reads and
 * writes must keep the bytes to be written apart from those it reads.
 */
#include "firmware/RawDatagram.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sim {

namespace {

enum class Addressing { Position, Station, Broadcast, Logical };
enum class Access { Read, Write, ReadWrite, ReadMultipleWrite };

struct Kind {
  Addressing addressing;
  Access access;
};

// Codes outside this table give nothing, which RunDatagram turns into a working counter of 0.
std::optional<Kind> KindOf(std::uint16_t command) {
  switch (command) {
    case ecat::APRD: return Kind{Addressing::Position, Access::Read};
    case ecat::APWR: return Kind{Addressing::Position, Access::Write};
    case ecat::APRW: return Kind{Addressing::Position, Access::ReadWrite};
    case ecat::FPRD: return Kind{Addressing::Station, Access::Read};
    case ecat::FPWR: return Kind{Addressing::Station, Access::Write};
    case ecat::FPRW: return Kind{Addressing::Station, Access::ReadWrite};
    case ecat::BRD: return Kind{Addressing::Broadcast, Access::Read};
    case ecat::BWR: return Kind{Addressing::Broadcast, Access::Write};
    case ecat::BRW: return Kind{Addressing::Broadcast, Access::ReadWrite};
    case ecat::LRD: return Kind{Addressing::Logical, Access::Read};
    case ecat::LWR: return Kind{Addressing::Logical, Access::Write};
    case ecat::LRW: return Kind{Addressing::Logical, Access::ReadWrite};
    case ecat::ARMW: return Kind{Addressing::Position, Access::ReadMultipleWrite};
    case ecat::FRMW: return Kind{Addressing::Station, Access::ReadMultipleWrite};
    default: return std::nullopt;
  }
}

// Compares with the room left instead of adding, so a large length cannot wrap round. The first
// test keeps the subtraction from going below zero.
bool Fits(std::uint32_t address, std::size_t length) {
  return address <= kEscMemorySize && length <= kEscMemorySize - address;
}

// The addressed slave's line index, or nothing.
std::optional<std::size_t> Addressed(const VirtualNetwork& network, Addressing addressing, std::uint16_t adp) {
  // Negated in 16 bits: Adp 0 is position 0, 0xFFFF is 1, 0xFFFE is 2.
  const auto position = static_cast<std::uint16_t>(0u - adp);
  std::size_t present = 0;
  for (std::size_t index = 0; index < network.SlaveCount(); ++index) {
    const VirtualSlave& slave = network.Slave(index);
    if (!slave.Present()) continue;
    // Positions count present slaves, while the result is the index in the network: with slave 1
    // absent, Adp 0xFFFF finds slave 2 at position 1.
    if (addressing == Addressing::Position ? present == position : slave.Register16(esc::kStationAddress) == adp) {
      return index;
    }
    ++present;
  }
  return std::nullopt;
}

std::uint16_t ToOne(VirtualSlave& slave, Access access, std::uint16_t ado, std::span<std::uint8_t> data) {
  if (!Fits(ado, data.size())) return 0;
  switch (access) {
    case Access::Read:
      slave.ReadMemory(ado, data);
      return 1;
    case Access::Write:
      slave.WriteMemory(ado, data);
      return 1;
    default: {
      // The old bytes go into a buffer of their own, because reading into data first would destroy
      // what is to be written.
      std::array<std::uint8_t, kMaxDatagramData> old{};
      const auto previous = std::span(old).first(data.size());
      slave.ReadMemory(ado, previous);
      slave.WriteMemory(ado, data);
      std::copy(previous.begin(), previous.end(), data.begin());
      return 3;
    }
  }
}

std::uint16_t Broadcast(VirtualNetwork& network, Access access, std::uint16_t ado, std::span<std::uint8_t> data) {
  if (!Fits(ado, data.size())) return 0;
  // The reads below OR into data, so the bytes to write are saved first; otherwise a slave would
  // be sent bits gathered from the slaves before it.
  const std::array<std::uint8_t, kMaxDatagramData> callers = [&] {
    std::array<std::uint8_t, kMaxDatagramData> copy{};
    std::copy(data.begin(), data.end(), copy.begin());
    return copy;
  }();
  const auto written = std::span(callers).first(data.size());
  std::array<std::uint8_t, kMaxDatagramData> held{};
  const auto bytes = std::span(held).first(data.size());
  std::uint16_t counter = 0;
  for (VirtualSlave& slave : network.Slaves()) {
    if (!slave.Present()) continue;
    if (access != Access::Write) {
      slave.ReadMemory(ado, bytes);
      // The caller's own bits stay in the answer: 0x01 sent, with slaves holding 0x02 and 0x04,
      // comes back as 0x07.
      for (std::size_t i = 0; i < bytes.size(); ++i) data[i] = static_cast<std::uint8_t>(data[i] | bytes[i]);
      ++counter;
    }
    if (access != Access::Read) {
      slave.WriteMemory(ado, written);
      ++counter;
    }
  }
  // A read-write has counted 2 per slave and must count 3: two slaves give 4, made 6 here.
  if (access == Access::ReadWrite) counter = static_cast<std::uint16_t>(counter / 2 * 3);
  return counter;
}

std::uint16_t ReadMultipleWrite(VirtualNetwork& network, Addressing addressing, const RawDatagramHeader& header,
                                std::span<std::uint8_t> data) {
  const auto reader = Addressed(network, addressing, header.Adp);
  if (!reader || !Fits(header.Ado, data.size())) return 0;
  std::array<std::uint8_t, kMaxDatagramData> callers{};
  // Saved before the read replaces data, as the slaves ahead of the reader still need the caller's
  // bytes.
  std::copy(data.begin(), data.end(), callers.begin());
  network.Slave(*reader).ReadMemory(header.Ado, data);
  // Starts at 1 for the slave read; with three present slaves the result is 3.
  std::uint16_t counter = 1;
  for (std::size_t index = 0; index < network.SlaveCount(); ++index) {
    VirtualSlave& slave = network.Slave(index);
    if (index == *reader || !slave.Present()) continue;
    if (index < *reader) {
      slave.WriteMemory(header.Ado, std::span(callers).first(data.size()));
    } else {
      slave.WriteMemory(header.Ado, data);
    }
    ++counter;
  }
  return counter;
}

std::uint16_t Logical(VirtualNetwork& network, Access access, std::uint32_t address, std::span<std::uint8_t> data) {
  std::array<std::uint8_t, kMaxDatagramData> callers{};
  std::copy(data.begin(), data.end(), callers.begin());
  // Held in 64 bits, so a datagram at the top of the 32-bit address space does not wrap to a low
  // end.
  const std::uint64_t end = std::uint64_t{address} + data.size();
  std::uint16_t counter = 0;
  for (VirtualSlave& slave : network.Slaves()) {
    if (!slave.Present()) continue;
    bool read = false;
    bool written = false;
    for (const FmmuMapping& mapping : slave.Mappings()) {
      // The overlap of datagram and mapping. For 8 bytes at 0x1000 and a mapping of 8 at 0x1004,
      // first is 0x1004 and last 0x1008: 4 bytes from offset 4 of the datagram, at the mapping's
      // physical start.
      const std::uint64_t first = std::max<std::uint64_t>(address, mapping.logicalAddress);
      const std::uint64_t last = std::min<std::uint64_t>(end, std::uint64_t{mapping.logicalAddress} + mapping.length);
      if (first >= last) continue;
      const auto inDatagram = static_cast<std::size_t>(first - address);
      const auto length = static_cast<std::size_t>(last - first);
      const auto physical = static_cast<std::uint32_t>(mapping.physicalAddress + (first - mapping.logicalAddress));
      const bool input = mapping.direction == FmmuMapping::Direction::Input;
      if (input && access != Access::Write) {
        // The call stands before the || so that it runs even when an earlier mapping has already
        // been read.
        read = slave.ReadMemory(physical, data.subspan(inDatagram, length)) || read;
      } else if (!input && access != Access::Read) {
        written = slave.WriteMemory(physical, std::span(callers).subspan(inDatagram, length)) || written;
      }
    }
    // Counted per slave, not per mapping: a slave both read and written by LRW adds 3, however
    // many mappings took part.
    counter = static_cast<std::uint16_t>(counter + (read ? 1 : 0) + (written ? (access == Access::ReadWrite ? 2 : 1) : 0));
  }
  return counter;
}

std::uint16_t RunKind(VirtualNetwork& network, Kind kind, const RawDatagramHeader& header, std::span<std::uint8_t> data) {
  switch (kind.addressing) {
    case Addressing::Broadcast:
      return Broadcast(network, kind.access, header.Ado, data);
    case Addressing::Logical:
      return Logical(network, kind.access, std::uint32_t{header.Adp} | (std::uint32_t{header.Ado} << 16), data);
    default:
      break;
  }
  // Must be sorted out before ToOne, whose default branch would run it as a read-write on one
  // slave.
  if (kind.access == Access::ReadMultipleWrite) return ReadMultipleWrite(network, kind.addressing, header, data);
  const auto slave = Addressed(network, kind.addressing, header.Adp);
  return slave ? ToOne(network.Slave(*slave), kind.access, header.Ado, data) : 0;
}

}  // namespace

std::uint16_t RunDatagram(VirtualNetwork& network, const RawDatagramHeader& header, std::span<std::uint8_t> data) {
  const auto kind = KindOf(header.Cmd);
  // The routines use buffers of kMaxDatagramData bytes, so longer data must stop here. A datagram
  // refused at this point starts no frame, whereas one that finds no slave still passes as a
  // frame.
  if (!kind || data.size() > kMaxDatagramData) return 0;
  network.BeginFrame();
  const std::uint16_t counter = RunKind(network, *kind, header, data);
  network.EndFrame();
  return counter;
}

}  // namespace sim

#pragma once
// One slave of the virtual segment: its identity, its memory (the ESC
// register file below 0x1000, see EscRegisters; process RAM above), its SII
// EEPROM, its AL state machine and the behaviour of its kind. Not
// thread-safe: its network guards it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "SlaveDescription.h"
#include "slaves/CoeMailbox.h"
#include "slaves/EscRegisters.h"
#include "slaves/IoModule.h"
#include "slaves/ServoDrive.h"
#include "slaves/SiiEeprom.h"

namespace sim {

class VirtualSlave {
 public:
  // `description` passed CheckSlaveDescription. The slave starts present, in INIT.
  explicit VirtualSlave(const SlaveDescription& description);
  // Not copied: a drive's dictionary entries point at the drive's objects,
  // which a move keeps in place.
  VirtualSlave(const VirtualSlave&) = delete;
  VirtualSlave& operator=(const VirtualSlave&) = delete;
  VirtualSlave(VirtualSlave&&) noexcept = default;
  VirtualSlave& operator=(VirtualSlave&&) noexcept = default;
  ~VirtualSlave() = default;

  const SlaveDescription& Description() const { return description_; }
  ProcessDataSize Sizes() const { return sizes_; }

  // Where the slave's process data sit in the images: the description's
  // mappings until a configuration gives others (each checked like a
  // description's).
  const std::vector<FmmuMapping>& Mappings() const { return mappings_; }
  void SetMappings(std::vector<FmmuMapping> mappings) { mappings_ = std::move(mappings); }
  // Back to the description: its mappings, station address and alias.
  void RestoreDescription();

  // An absent slave (unplugged, or cut off from the master by a link that
  // went down) keeps its memory but answers nothing; back again it is in
  // INIT.
  bool Present() const { return plugged_ && reachable_; }
  void SetPresent(bool present) { Attach(present, reachable_); }
  // Whether the way from the master to the slave is up (set by its network).
  void SetReachable(bool reachable) { Attach(plugged_, reachable); }

  // The controller's reset: registers to their power-up values (station
  // address 0, counters cleared), the EEPROM's configuration area loaded
  // again, AL state INIT. Links stay as they are.
  void ResetController();

  std::uint8_t AlState() const { return static_cast<std::uint8_t>(Register16(esc::kAlStatus) & 0x0F); }
  // What the board publishes for the slave: 0 when absent, else the low
  // byte of its AL status (state, plus 0x10 after a refused change).
  std::uint8_t StateByte() const {
    return Present() ? static_cast<std::uint8_t>(Register16(esc::kAlStatus)) : 0;
  }
  std::uint16_t AlStatusCode() const { return Register16(esc::kAlStatusCode); }

  // Walks towards `target` (a valid AL state). A state the slave is scripted
  // to refuse stops the walk: the slave stays where it is with the error bit
  // and the scripted AL status code; so does a slave whose EEPROM
  // configuration did not load, for every state but INIT. A new request
  // clears an earlier error. True when the slave reached `target`.
  bool RequestState(std::uint8_t target);
  void RefuseState(std::uint8_t state, std::uint16_t alStatusCode) { refusal_ = Refusal{state, alStatusCode, false}; }
  // The next step towards any other state is refused once.
  void RefuseNextChange(std::uint16_t alStatusCode) { refusal_ = Refusal{0, alStatusCode, true}; }
  void ClearRefusal() { refusal_.reset(); }

  // A register as it is, for the slave's own side and the firmware (no
  // access rules).
  std::uint16_t Register16(std::uint16_t address) const { return registers_.Get16(address); }
  void SetRegister16(std::uint16_t address, std::uint16_t value) { registers_.Set16(address, value); }
  EscRegisters& Registers() { return registers_; }
  const EscRegisters& Registers() const { return registers_; }
  SiiEeprom& Eeprom() { return eeprom_; }
  const SiiEeprom& Eeprom() const { return eeprom_; }

  // The memory as the master reaches it: registers with the controller's
  // rules (EscRegisters), process RAM as it is. False (nothing done)
  // outside the memory.
  bool ReadMemory(std::uint32_t address, std::span<std::uint8_t> destination) const;
  bool WriteMemory(std::uint32_t address, std::span<const std::uint8_t> source);
  // The bytes of a mapping (its range was checked with the description).
  std::span<std::uint8_t> MappedBytes(const FmmuMapping& mapping) {
    return {ram_.data() + (mapping.physicalAddress - kProcessRamStart), mapping.length};
  }

  // The slave's CoE mailbox with its object dictionary (the kind's, from
  // power-up on).
  CoeMailbox& Coe() { return coe_; }
  const CoeMailbox& Coe() const { return coe_; }

  // The kind's behaviour for one cycle, after the outputs arrived and before
  // the inputs are taken.
  void RunModel();
  // The drive of a servo-drive slave; null for other kinds.
  ServoDrive* Drive() { return drive_ ? &*drive_ : nullptr; }
  const ServoDrive* Drive() const { return drive_ ? &*drive_ : nullptr; }
  // The I/O module of a digital or analog I/O slave; null for other kinds.
  IoModule* Io() { return io_ ? &*io_ : nullptr; }
  const IoModule* Io() const { return io_ ? &*io_ : nullptr; }

  // --- Distributed clock. Times are nanoseconds of the network's time (see
  // VirtualNetwork); the slave's local clock reads the network's time plus
  // its clock offset.
  DcKind Dc() const { return description_.dc; }
  std::int64_t ClockOffsetNs() const { return description_.clockOffsetNs.value_or(0); }
  // The time the slave takes to pass a frame from one port to the next open
  // one (also to turn it round when no other port is open).
  std::uint32_t ForwardDelayNs() const { return description_.forwardDelayNs.value_or(0); }
  std::int64_t LocalTime(std::int64_t networkNs) const { return networkNs + ClockOffsetNs(); }
  // Whether a master write to 0x0900 asked for the receive times since the
  // frame that carried it began.
  bool LatchRequested() const { return latchRequested_; }
  // The frame that asked reached the slave at `arrivals` (per port, nothing
  // where it did not pass): each port it reached latches the local time of
  // its arrival, the processing unit that of its arrival at `entryPort`.
  // Ports it did not reach keep what they hold. Ends the request.
  void LatchReceiveTimes(const std::array<std::optional<std::int64_t>, esc::kPorts>& arrivals, int entryPort);
  // A frame that asked did not reach the slave: nothing is latched.
  void DropLatchRequest() { latchRequested_ = false; }
  // The system time the slave's clock shows at `networkNs`: its local time
  // plus the system time offset, and, unless it is the network's reference
  // clock, plus the system time delay (where its drift control settles while
  // the board distributes the reference's time); cut to the clock's width.
  // Nothing without a distributed clock.
  std::optional<std::uint64_t> SystemTime(std::int64_t networkNs, bool reference) const;
  // Register 0x0910 as a frame passing at `networkNs` reads it.
  void ShowSystemTime(std::int64_t networkNs, bool reference);

 private:
  struct Refusal {
    std::uint8_t state;
    std::uint16_t code;
    bool once;  // the next step towards any state, once
  };
  void SetAlStatus(std::uint8_t state, bool error, std::uint16_t code);
  void Attach(bool plugged, bool reachable);

  SlaveDescription description_;
  ProcessDataSize sizes_;
  std::vector<FmmuMapping> mappings_;
  SiiEeprom eeprom_;
  EscRegisters registers_;
  std::vector<std::uint8_t> ram_;  // from kProcessRamStart
  bool plugged_ = true;
  bool reachable_ = true;
  bool latchRequested_ = false;
  std::optional<Refusal> refusal_;
  CoeMailbox coe_;
  std::optional<ServoDrive> drive_;
  std::optional<IoModule> io_;
};

}  // namespace sim

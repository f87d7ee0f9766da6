#pragma once
// One slave of the virtual segment: its identity, its memory (a minimal ESC
// register file below 0x1000: station address, alias, AL status and AL
// status code; process RAM above), its AL state machine and the behaviour of
// its kind. Not thread-safe: its network guards it.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "SlaveDescription.h"
#include "slaves/CoeMailbox.h"

namespace sim {

namespace esc {
// Identification of the slave controller, read-only for the master: type and
// revision bytes, build word, FMMU and sync-manager counts, RAM size in KB.
inline constexpr std::uint16_t kTypeRevision = 0x0000;
inline constexpr std::uint16_t kBuild = 0x0002;
inline constexpr std::uint16_t kFmmuSmCount = 0x0004;
inline constexpr std::uint16_t kRamSizePorts = 0x0006;
// What the simulated controller reports there: a type of its own, 8 FMMUs,
// 8 sync managers, 8 KB of memory, two ports in use (descriptor 0x0F).
inline constexpr std::uint16_t kSimulatedTypeRevision = 0x0190;
inline constexpr std::uint16_t kSimulatedBuild = 0x0001;
inline constexpr std::uint16_t kSimulatedFmmuSmCount = 0x0808;
inline constexpr std::uint16_t kSimulatedRamSizePorts = 0x0F08;
inline constexpr std::uint16_t kStationAddress = 0x0010;
inline constexpr std::uint16_t kStationAlias = 0x0012;
inline constexpr std::uint16_t kAlStatus = 0x0130;
inline constexpr std::uint16_t kAlStatusCode = 0x0134;
}  // namespace esc

class VirtualSlave {
 public:
  // `description` passed CheckSlaveDescription. The slave starts present, in INIT.
  explicit VirtualSlave(const SlaveDescription& description);

  const SlaveDescription& Description() const { return description_; }
  ProcessDataSize Sizes() const { return sizes_; }

  // Where the slave's process data sit in the images: the description's
  // mappings until a configuration gives others (each checked like a
  // description's).
  const std::vector<FmmuMapping>& Mappings() const { return mappings_; }
  void SetMappings(std::vector<FmmuMapping> mappings) { mappings_ = std::move(mappings); }
  // Back to the description: its mappings, station address and alias.
  void RestoreDescription();

  // An absent slave (unplugged, lost) keeps its memory but answers nothing;
  // plugged back it powers up in INIT.
  bool Present() const { return present_; }
  void SetPresent(bool present);

  std::uint8_t AlState() const { return static_cast<std::uint8_t>(Register16(esc::kAlStatus) & 0x0F); }
  // What the board publishes for the slave: 0 when absent, else the low
  // byte of its AL status (state, plus 0x10 after a refused change).
  std::uint8_t StateByte() const {
    return present_ ? static_cast<std::uint8_t>(Register16(esc::kAlStatus)) : 0;
  }
  std::uint16_t AlStatusCode() const { return Register16(esc::kAlStatusCode); }

  // Walks towards `target` (a valid AL state). A state the slave is scripted
  // to refuse stops the walk: the slave stays where it is with the error bit
  // and the scripted AL status code. A new request clears an earlier error.
  void RequestState(std::uint8_t target);
  void RefuseState(std::uint8_t state, std::uint16_t alStatusCode) { refusal_ = Refusal{state, alStatusCode}; }
  void ClearRefusal() { refusal_.reset(); }

  std::uint16_t Register16(std::uint16_t address) const;
  void SetRegister16(std::uint16_t address, std::uint16_t value);

  // Raw memory; false (nothing done) outside the memory.
  bool ReadMemory(std::uint32_t address, std::span<std::uint8_t> destination) const;
  bool WriteMemory(std::uint32_t address, std::span<const std::uint8_t> source);
  // The bytes of a mapping (its range was checked with the description).
  std::span<std::uint8_t> MappedBytes(const FmmuMapping& mapping) {
    return {memory_.data() + mapping.physicalAddress, mapping.length};
  }

  // The slave's CoE mailbox with its object dictionary (the kind's, from
  // power-up on).
  CoeMailbox& Coe() { return coe_; }
  const CoeMailbox& Coe() const { return coe_; }

  // The kind's behaviour for one cycle, after the outputs arrived and before
  // the inputs are taken.
  void RunModel();

 private:
  struct Refusal {
    std::uint8_t state;
    std::uint16_t code;
  };
  void SetAlStatus(std::uint8_t state, bool error, std::uint16_t code);

  SlaveDescription description_;
  ProcessDataSize sizes_;
  std::vector<FmmuMapping> mappings_;
  std::vector<std::uint8_t> memory_;
  bool present_ = true;
  std::optional<Refusal> refusal_;
  CoeMailbox coe_;
};

}  // namespace sim

#pragma once
// The register file of a virtual slave's EtherCAT slave controller (ESC):
// the 4 KB below its process RAM, as the master reads and writes it, with
// the rules the controller applies.
//
//   0x0000-0x000F  identification (type, revision, build, FMMU and sync-
//                  manager counts, RAM size, port descriptor, features):
//                  read-only
//   0x0010, 0x0012 station address, station alias (the alias loaded from
//                  the EEPROM at power-up)
//   0x0100-0x0103  DL control; byte 0x0101 holds the loop control, two bits
//                  per port: 00 auto (closed without link), 01 auto-close
//                  (the same here), 10 always open, 11 always closed
//   0x0110-0x0111  DL status, read-only: bit 0 process-data interface
//                  operational (configuration area loaded with a valid
//                  checksum), bit 1 PDI watchdog not expired, bits 4+p
//                  physical link on port p, bit 8+2p loop of port p closed,
//                  bit 9+2p communication on port p
//   0x0120         AL control: a write requests an AL state (the slave acts
//                  on it, see VirtualSlave)
//   0x0130, 0x0134 AL status and AL status code, read-only
//   0x0140-0x0141  PDI control and ESC configuration, 0x0150 PDI
//                  configuration: read-only, loaded from the EEPROM
//   0x0300-0x0313  error counters, each saturating at 0xFF: invalid frame
//                  0x0300+2p, RX error 0x0301+2p, forwarded RX error
//                  0x0308+p, processing unit 0x030C, PDI 0x030D, lost link
//                  0x0310+p. A write to any byte of 0x0300-0x030B clears
//                  0x0300-0x030B; a write to 0x030C or 0x030D clears that
//                  counter; a write to any of 0x0310-0x0313 clears all four
//   0x0400, 0x0410, 0x0420  watchdog divider, PDI and process-data watchdog
//                  times (in divider steps of 100 us)
//   0x0500-0x050F  EEPROM interface: configuration, control and status
//                  (command bits 8-10: 1 read, 2 write, 4 reload; write
//                  enable bit 0 in the same write as a write command),
//                  word address, four data words; commands complete at once
//   0x0900-0x09FF  distributed clock (the times themselves come from the
//                  network, see VirtualNetwork): a write to 0x0900-0x0903
//                  asks the controller to latch its receive times and is
//                  not stored; 0x0900+4p receive time of port p (32-bit),
//                  0x0910 system time, 0x0918 receive time of the
//                  processing unit and 0x092C system time difference are
//                  read-only; 0x0920 system time offset and 0x0928 system
//                  time delay are stored; a 32-bit clock has no upper halves
//                  (they read 0); a controller without a distributed clock
//                  latches its ports' receive times all the same but has
//                  nothing from 0x0910 on (reads 0, writes ignored); the
//                  rest of the area is stored as written
//   everything else is stored as written.
//
// The controller has ports 0 to ports - 1 (MII, see EscFeatures); the others
// are not implemented: never a link, loop always closed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "slaves/SiiEeprom.h"

namespace sim {

namespace esc {
// Identification of the slave controller, read-only for the master: type and
// revision bytes, build word, FMMU and sync-manager counts, RAM size in KB,
// port descriptor, features.
inline constexpr std::uint16_t kTypeRevision = 0x0000;
inline constexpr std::uint16_t kBuild = 0x0002;
inline constexpr std::uint16_t kFmmuSmCount = 0x0004;
inline constexpr std::uint16_t kRamSizePorts = 0x0006;
inline constexpr std::uint16_t kFeatures = 0x0008;
// What the simulated controller reports there: a type of its own, 8 FMMUs,
// 8 sync managers, 8 KB of memory; its ports are MII ports (two bits 11 per
// port in the descriptor at 0x0007) and the features (0x0008) tell its
// distributed clock (bit 2) and whether it counts 64 bits (bit 3).
inline constexpr std::uint16_t kSimulatedTypeRevision = 0x0190;
inline constexpr std::uint16_t kSimulatedBuild = 0x0001;
inline constexpr std::uint16_t kSimulatedFmmuSmCount = 0x0808;
inline constexpr std::uint8_t kSimulatedRamSizeKb = 0x08;
inline constexpr std::uint8_t kMiiPort = 0x3;
inline constexpr std::uint16_t kFeatureDc = 0x0004;
inline constexpr std::uint16_t kFeatureDc64 = 0x0008;
inline constexpr std::uint16_t kIdentificationEnd = 0x0010;

inline constexpr std::uint16_t kStationAddress = 0x0010;
inline constexpr std::uint16_t kStationAlias = 0x0012;
inline constexpr std::uint16_t kDlControl = 0x0100;
inline constexpr std::uint16_t kLoopControl = 0x0101;
inline constexpr std::uint16_t kDlStatus = 0x0110;
inline constexpr std::uint16_t kAlControl = 0x0120;
inline constexpr std::uint16_t kAlStatus = 0x0130;
inline constexpr std::uint16_t kAlStatusCode = 0x0134;
inline constexpr std::uint16_t kPdiControl = 0x0140;  // PDI control byte, ESC configuration at 0x0141
inline constexpr std::uint16_t kPdiConfig = 0x0150;
inline constexpr std::uint16_t kSyncImpulseLength = 0x0982;

inline constexpr std::uint16_t kInvalidFrame = 0x0300;     // + 2 x port
inline constexpr std::uint16_t kRxError = 0x0301;          // + 2 x port
inline constexpr std::uint16_t kForwardedRxError = 0x0308; // + port
inline constexpr std::uint16_t kProcessingUnitError = 0x030C;
inline constexpr std::uint16_t kPdiError = 0x030D;
inline constexpr std::uint16_t kLostLink = 0x0310;         // + port
inline constexpr std::uint16_t kErrorCountersEnd = 0x0314;

inline constexpr std::uint16_t kWatchdogDivider = 0x0400;
inline constexpr std::uint16_t kPdiWatchdog = 0x0410;
inline constexpr std::uint16_t kProcessDataWatchdog = 0x0420;

inline constexpr std::uint16_t kEepromConfig = 0x0500;
inline constexpr std::uint16_t kEepromControl = 0x0502;
inline constexpr std::uint16_t kEepromAddress = 0x0504;
inline constexpr std::uint16_t kEepromData = 0x0508;
inline constexpr std::uint16_t kEepromInterfaceEnd = 0x0510;

inline constexpr std::uint16_t kDcStart = 0x0900;
inline constexpr std::uint16_t kReceiveTimePort0 = 0x0900;  // + 4 x port
inline constexpr std::uint16_t kSystemTime = 0x0910;
inline constexpr std::uint16_t kReceiveTimeUnit = 0x0918;
inline constexpr std::uint16_t kSystemTimeOffset = 0x0920;
inline constexpr std::uint16_t kSystemTimeDelay = 0x0928;
inline constexpr std::uint16_t kSystemTimeDifference = 0x092C;
inline constexpr std::uint16_t kDcEnd = 0x0A00;

inline constexpr std::uint32_t kRegisterFileSize = 0x1000;
inline constexpr int kPorts = 4;

// DL status bits.
inline constexpr std::uint16_t kPdiOperational = 0x0001;
inline constexpr std::uint16_t kPdiWatchdogOk = 0x0002;
// AL status code of a slave whose EEPROM configuration did not load.
inline constexpr std::uint16_t kAlCodeEepromError = 0x0051;
}  // namespace esc

// What the controller is built with.
struct EscFeatures {
  int ports = 2;  // ports 0 to ports - 1, at most esc::kPorts
  DcKind dc = DcKind::Bits64;
};

// The error counters of the controller.
enum class EscErrorCounter {
  InvalidFrame,      // per port
  RxError,           // per port
  ForwardedRxError,  // per port
  ProcessingUnit,
  Pdi,
  LostLink,          // per port
};

class EscRegisters {
 public:
  // What a master write asks of the slave beyond the registers.
  struct WriteEffects {
    std::optional<std::uint16_t> alControl;  // the AL control register was written
    bool latchReceiveTimes = false;          // 0x0900 was written
  };

  // Registers as after power-up with `eeprom` loaded.
  explicit EscRegisters(const SiiEeprom& eeprom, EscFeatures features = {}) : features_(features) {
    PowerUp(eeprom);
  }
  const EscFeatures& Features() const { return features_; }

  // The controller's reset: every register to its power-up value, the
  // configuration area loaded from `eeprom`, link and loop state kept.
  void PowerUp(const SiiEeprom& eeprom);
  // The configuration area of `eeprom` into the registers it feeds; the
  // process-data interface is operational only with a valid checksum.
  void LoadConfiguration(const SiiEeprom& eeprom);
  bool PdiOperational() const { return (Get16(esc::kDlStatus) & esc::kPdiOperational) != 0; }

  // --- The master's side (datagrams, board commands). `address` +
  // size must lie within the register file.
  void Read(std::uint16_t address, std::span<std::uint8_t> destination) const;
  WriteEffects Write(std::uint16_t address, std::span<const std::uint8_t> source, SiiEeprom& eeprom);

  // --- The controller's own side: registers as they are, no rules.
  std::uint8_t Get8(std::uint16_t address) const { return address < bytes_.size() ? bytes_[address] : 0; }
  std::uint16_t Get16(std::uint16_t address) const {
    return static_cast<std::uint16_t>(Get8(address) | (Get8(static_cast<std::uint16_t>(address + 1)) << 8));
  }
  void Set8(std::uint16_t address, std::uint8_t value) {
    if (address < bytes_.size()) bytes_[address] = value;
  }
  void Set16(std::uint16_t address, std::uint16_t value) {
    Set8(address, static_cast<std::uint8_t>(value));
    Set8(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value >> 8));
  }
  std::uint64_t Get64(std::uint16_t address) const;
  // `bytes` (at most 8) little-endian bytes of `value`.
  void SetBytes(std::uint16_t address, std::uint64_t value, std::size_t bytes);

  // --- The wire. A port that loses its link counts a lost link.
  void SetLink(int port, bool up);
  bool Link(int port) const { return port >= 0 && port < esc::kPorts && links_[static_cast<std::size_t>(port)]; }
  bool LoopClosed(int port) const;
  // Errors seen on the wire: the counter grows by `count`, saturating.
  // `port` counts for the per-port counters only. False for a port the
  // controller does not have.
  bool AddErrors(EscErrorCounter counter, int port, unsigned count);

 private:
  void UpdateDlStatus();
  void RunEepromCommand(std::uint16_t control, SiiEeprom& eeprom);
  void Saturating(std::uint16_t address, unsigned count);
  // Whether the master may change the byte at `address`.
  bool ReadOnly(std::uint32_t address) const;

  EscFeatures features_;
  std::array<std::uint8_t, esc::kRegisterFileSize> bytes_{};
  std::array<bool, esc::kPorts> links_{};
};

}  // namespace sim

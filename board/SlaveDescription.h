#pragma once
// What the board is told about one slave of its virtual network: its kind
// (which decides its process data and behaviour), identity, addresses and
// where its process data sits in the network's images. The mappings carry
// what a slave record's FMMU entries will carry once the configuration
// commands exist: logical start address (inputs with the input bias),
// length, physical start address in the slave's memory and direction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InputSignal.h"
#include "MachineDescription.h"

namespace sim {

enum class SlaveKind {
  ServoDrive,       // CiA 402-like drive, one or more axes
  DigitalInput16,   // 16 digital inputs
  DigitalOutput16,  // 16 digital outputs
  AnalogInput4,     // 4 analog inputs (AnalogFormat)
  AnalogOutput2,    // 2 analog outputs (AnalogFormat)
  DigitalInput8,    // 8 digital inputs
  DigitalInput32,   // 32 digital inputs
  DigitalOutput8,   // 8 digital outputs
  DigitalOutput32,  // 32 digital outputs
};

// How an analog module's channels carry their values: fields of 12 or 16
// bits packed one after the other from bit 0 of its process data (a 12-bit
// module's odd channels start in the middle of a byte), signed (two's
// complement) or unsigned, and what a raw value means: a range, as the
// channel maps give it (a signed field's lowest raw value is `min`, its
// highest `max`; an unsigned field of n bits runs from `min` at 0 in steps
// of (`max` - `min`) / 2^n, its highest raw value one step below `max`), or
// a gain (value = `min` x raw).
struct AnalogFormat {
  enum class Scale : std::uint8_t { Range, Gain };
  int bits = 16;
  bool isSigned = true;
  Scale scale = Scale::Range;
  float min = -10.0f;  // lower end of the range, or the gain
  float max = 10.0f;   // upper end of the range
  friend bool operator==(const AnalogFormat&, const AnalogFormat&) = default;
};

struct SlaveIdentity {
  std::uint32_t vendorId = 0;
  std::uint32_t productCode = 0;
  std::uint32_t revision = 0;
  std::uint32_t serial = 0;
};

// The distributed clock of a slave's controller: none, or a local clock of
// 32 or 64 bits.
enum class DcKind : std::uint8_t { None, Bits32, Bits64 };

// A port of a slave listed before the one described.
struct PortRef {
  std::size_t slave = 0;
  int port = 0;
  friend bool operator==(const PortRef&, const PortRef&) = default;
};

struct FmmuMapping {
  enum class Direction : std::uint8_t { Input = 1, Output = 2 };
  std::uint32_t logicalAddress = 0;
  std::uint16_t length = 0;
  std::uint16_t physicalAddress = 0;
  Direction direction = Direction::Input;
  friend bool operator==(const FmmuMapping&, const FmmuMapping&) = default;
};

inline constexpr int kMaxAxesPerDrive = 4;

struct SlaveDescription {
  SlaveKind kind = SlaveKind::DigitalInput16;
  int axes = 1;  // servo drives only
  SlaveIdentity identity{};
  std::uint16_t stationAddress = 0;  // 0: not configured yet
  std::uint16_t alias = 0;
  // Empty: the default layout places the slave's process data.
  std::vector<FmmuMapping> mappings{};
  // The SII EEPROM image, 16-bit words; empty: the default image of the
  // identity and alias above. When given, identity and alias are its words.
  std::vector<std::uint16_t> eeprom{};
  // Servo drives: the board reaches the axes' torque and velocity targets
  // and mode display itself (the drive maps them for it); false: the board
  // does not serve them and only SDO access reaches them.
  bool boardDriveTargets = true;
  // Servo drives: the highest speed (counts/s) and acceleration (counts/s^2)
  // of every axis of the drive; nothing: the motion engine's defaults.
  std::optional<std::uint32_t> maxSpeed{};
  std::optional<std::uint32_t> maxAcceleration{};

  // The controller: its ports (0 to ports - 1) and its distributed clock.
  int ports = 2;
  DcKind dc = DcKind::Bits64;
  // Whether the controller's DC SYNC unit is in use (bit 10 of the ESC
  // configuration word its EEPROM loads); nothing: the kind's (drives use
  // it, I/O modules do not). Not with an EEPROM image, which says it itself.
  std::optional<bool> dcSync{};

  // Where the slave is cabled: the port its master-side cable enters, and
  // where that cable comes from; nothing: slave 0 from the master, any other
  // slave from the slave before it (its port 1, or its first free port in
  // processing order when port 1 is taken).
  int inPort = 0;
  std::optional<PortRef> from{};
  // Timing in nanoseconds: the delay of the master-side cable and the time
  // the slave takes to pass a frame from one port to the next open one
  // (nothing: the network's), and the offset of its local clock from the
  // network's time (nothing: a value of its own, see VirtualNetwork).
  std::optional<std::uint32_t> cableDelayNs{};
  std::optional<std::uint32_t> forwardDelayNs{};
  std::optional<std::int64_t> clockOffsetNs{};

  // Analog modules only.
  AnalogFormat analog{};

  // Servo drives: the machine around each axis (the first `axes` count).
  std::array<AxisMachine, kMaxAxesPerDrive> machines{};
  // Input modules: what their channels read; a channel without one reads 0
  // until it is set. At most one per channel.
  std::vector<InputSignal> signals{};
};

// A slave's memory: the register file below kProcessRamStart, process RAM above.
inline constexpr std::uint32_t kEscMemorySize = 0x2000;
inline constexpr std::uint32_t kProcessRamStart = 0x1000;
// Where each kind keeps its output and input process data in its memory.
inline constexpr std::uint16_t kOutputRam = 0x1100;
inline constexpr std::uint16_t kInputRam = 0x1400;
// Where servo drives keep their mailbox: the receive area (master to slave)
// and the send area, kMailboxBytes each.
inline constexpr std::uint16_t kMailboxOut = 0x1800;
inline constexpr std::uint16_t kMailboxIn = 0x1880;
inline constexpr std::uint16_t kMailboxBytes = 128;
// Ports a slave controller may have.
inline constexpr int kMinSlavePorts = 2;
inline constexpr int kMaxSlavePorts = 4;

// Per axis of a servo drive: outputs control word (16-bit), target position
// (32-bit), target velocity (32-bit); inputs status word, actual position,
// actual velocity.
inline constexpr std::uint16_t kDriveAxisBytes = 10;

struct ProcessDataSize {
  std::uint16_t inputs = 0;
  std::uint16_t outputs = 0;
};
ProcessDataSize ProcessDataOf(const SlaveDescription& slave);

// The channels of an I/O module: digital channels are the bits of its
// inputs (or outputs) from bit 0 of its first byte; analog channels are
// fields of `analogBits` bits packed from bit 0.
struct IoChannels {
  int digitalInputs = 0;
  int digitalOutputs = 0;
  int analogInputs = 0;
  int analogOutputs = 0;
  int analogBits = 0;
};
IoChannels IoChannelsOf(const SlaveDescription& slave);
inline constexpr int kMaxAnalogBits = 16;

// A slave of `kind` with its default identity (`serial` as given).
SlaveDescription DefaultSlave(SlaveKind kind, int axes = 1, std::uint32_t serial = 0);

std::string_view SlaveKindName(SlaveKind kind);
std::optional<SlaveKind> SlaveKindNamed(std::string_view name);

// What is wrong with a slave description, or nothing.
std::optional<std::string> CheckSlaveDescription(const SlaveDescription& slave);

}  // namespace sim

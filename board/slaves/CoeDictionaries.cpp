/*
 * Builds the CoE object dictionary of a simulated slave, either a servo drive or an I/O module.
 * Small builders turn C++ values into entries and entries into variables, arrays and records; in
 * arrays and records sub-index 0 holds the count. A drive gets one block of objects per axis, an
 * I/O module one array of channels, and both get the communication objects, whose PDO assignments
 * must name the mappings added beside them. The C++ type of a value sets the data type and length
 * of its entry, so the casts and template arguments are part of the content.
 */
#include "slaves/CoeDictionaries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "slaves/DriveAxisLayout.h"
#include "slaves/DriveHoming.h"

namespace sim {

using namespace coe;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the value in the host's byte order, which matches the little-endian order of CoE only on
// a little-endian host.
template <class T>
Bytes BytesOf(T value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The bytes carry no terminating zero; the length of the text is the length of the vector.
Bytes TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Bit length and data type of a plain value type.
template <class T>
constexpr std::uint16_t TypeOf() {
  if constexpr (std::is_same_v<T, std::int8_t>) return type::kInteger8;
  if constexpr (std::is_same_v<T, std::int16_t>) return type::kInteger16;
  if constexpr (std::is_same_v<T, std::int32_t>) return type::kInteger32;
  if constexpr (std::is_same_v<T, std::uint8_t>) return type::kUnsigned8;
  if constexpr (std::is_same_v<T, std::uint16_t>) return type::kUnsigned16;
  if constexpr (std::is_same_v<T, std::uint32_t>) return type::kUnsigned32;
  // An unlisted type, such as float, still compiles and yields 0 instead of a data type code.
  return 0;
}

// Data type, bit length and bytes all follow from T. A bare literal 2 would make a 32-bit signed
// entry, hence the std::uint16_t{2} style at the callers.
template <class T>
Entry ValueEntry(std::string name, std::uint16_t access, T value) {
  return {TypeOf<T>(), static_cast<std::uint16_t>(8 * sizeof(T)), access, std::move(name), BytesOf(value), {}};
}

// The bit length states the capacity, while the bytes hold just the present text. The length is
// kept in 16 bits, so a capacity above 8191 characters would wrap.
Entry TextEntry(std::string name, std::uint16_t access, const std::string& text, std::size_t capacity) {
  return {type::kVisibleString, static_cast<std::uint16_t>(8 * capacity), access, std::move(name), TextBytes(text), {}};
}

// The count is one byte, as CoE has it at sub-index 0, so a list longer than 255 entries would
// wrap.
Entry CountEntry(std::size_t count, std::uint16_t access = access::kReadOnly) {
  return ValueEntry("Number of entries", access, static_cast<std::uint8_t>(count));
}

// The object and its single entry share the name: it is copied into the object first and moved
// into the entry last, an order that must stay.
template <class T>
Object Var(std::uint16_t index, std::string name, std::uint16_t access, T value) {
  Object object{index, code::kVar, TypeOf<T>(), name, {}};
  object.entries.push_back(ValueEntry(std::move(name), access, value));
  return object;
}

// A capacity of 0 stands for the length of the text itself, which leaves no room for a longer one.
Object TextVar(std::uint16_t index, std::string name, const std::string& text, std::uint16_t access = access::kReadOnly,
               std::size_t capacity = 0) {
  Object object{index, code::kVar, type::kVisibleString, name, {}};
  object.entries.push_back(TextEntry(std::move(name), access, text, capacity == 0 ? text.size() : capacity));
  return object;
}

// An ARRAY of `values`, its entries named "<element> <n>" from 1.
template <class T>
Object Array(std::uint16_t index, std::string name, const std::string& element, std::uint16_t access,
             const std::vector<T>& values, std::uint16_t countAccess = access::kReadOnly) {
  // The count goes in first, so values[0] becomes sub-index 1 and the numbers in the names agree
  // with the sub-indices.
  Object object{index, code::kArray, TypeOf<T>(), std::move(name), {CountEntry(values.size(), countAccess)}};
  for (std::size_t n = 0; n < values.size(); ++n) {
    object.entries.push_back(ValueEntry(element + " " + std::to_string(n + 1), access, values[n]));
  }
  return object;
}

// An ARRAY of single-bit channels.
Object BitArray(std::uint16_t index, std::string name, const std::string& element, std::uint16_t access, int count) {
  Object object{index, code::kArray, type::kBoolean, std::move(name), {CountEntry(static_cast<std::size_t>(count))}};
  for (int n = 1; n <= count; ++n) {
    // A channel is declared 1 bit long but stored in a byte of its own.
    object.entries.push_back({type::kBoolean, 1, access, element + " " + std::to_string(n), {0}, {}});
  }
  return object;
}

// The count is taken from the entries passed in, so callers leave sub-index 0 out of their list.
Object Record(std::uint16_t index, std::string name, std::uint16_t dataType, std::vector<Entry> entries) {
  Object object{index, code::kRecord, dataType, std::move(name), {CountEntry(entries.size())}};
  for (Entry& entry : entries) object.entries.push_back(std::move(entry));
  return object;
}

// What a PDO mapping entry holds: object index, sub-index and bit length.
std::uint32_t MappingOf(std::uint16_t index, std::uint8_t subIndex, std::uint8_t bits) {
  // Index 0x6040, sub-index 0 and 16 bits give 0x60400010. Widening to 32 bits before the shift
  // keeps the index out of the sign bit of an int.
  return (std::uint32_t{index} << 16) | (std::uint32_t{subIndex} << 8) | bits;
}

// The count is writable like the entries, because a CoE master changes a mapping by setting
// sub-index 0 to 0, writing the entries and then setting the new count.
Object PdoMapping(std::uint16_t index, std::string name, const std::vector<std::uint32_t>& mapped) {
  Object object{index, code::kRecord, type::kPdoMapping, std::move(name),
                {CountEntry(mapped.size(), access::kReadWritePreOp)}};
  for (std::size_t n = 0; n < mapped.size(); ++n) {
    object.entries.push_back(
        ValueEntry("Subindex " + std::to_string(n + 1), access::kReadWritePreOp, mapped[n]));
  }
  return object;
}

// Lists the PDOs a sync manager carries, in the order of their data. An empty list is valid and
// leaves an object whose count is 0.
Object PdoAssignment(std::uint16_t index, std::string name, const std::vector<std::uint16_t>& pdos) {
  return Array<std::uint16_t>(index, std::move(name), "PDO", access::kReadWritePreOp, pdos, access::kReadWritePreOp);
}

// Sub-axis 0 keeps the profile's own index. The sum is narrowed to 16 bits, so the sub-axis must
// be low enough for it to stay below 0x10000.
std::uint16_t AxisIndex(std::uint16_t index, int subAxis) {
  return static_cast<std::uint16_t>(index + kAxisObjectStride * subAxis);
}

// What objects 0x1000 and 0x1008 show for one kind of slave.
struct KindTexts {
  std::uint32_t deviceType;
  std::string name;
};

// In the device type the low 16 bits are the profile number: 0x0192 is 402 for drives and 0x0191
// is 401 for I/O modules. The first channel kind with a count above 0 decides, and a module with
// none of the first three is described as analog outputs. IoDictionary tests in the same order,
// which keeps name and objects in agreement.
KindTexts TextsOf(const SlaveDescription& slave) {
  if (slave.kind == SlaveKind::ServoDrive) {
    return {0x00020192, "Servo drive, " + std::to_string(slave.axes) + (slave.axes == 1 ? " axis" : " axes")};
  }
  const IoChannels channels = IoChannelsOf(slave);
  if (channels.digitalInputs > 0)
    return {0x00010191, "Digital input module, " + std::to_string(channels.digitalInputs) + " channels"};
  if (channels.digitalOutputs > 0)
    return {0x00020191, "Digital output module, " + std::to_string(channels.digitalOutputs) + " channels"};
  if (channels.analogInputs > 0)
    return {0x00040191, "Analog input module, " + std::to_string(channels.analogInputs) + " channels"};
  return {0x00080191, "Analog output module, " + std::to_string(channels.analogOutputs) + " channels"};
}

// The two PDO lists must name mapping objects that the caller adds to the same dictionary; nothing
// here checks that.
void AddCommunicationObjects(CoeDictionary& dictionary, const SlaveDescription& slave,
                             const std::vector<std::uint16_t>& rxPdos, const std::vector<std::uint16_t>& txPdos) {
  const KindTexts texts = TextsOf(slave);
  dictionary.Add(Var<std::uint32_t>(0x1000, "Device type", access::kReadOnly, texts.deviceType));
  dictionary.Add(TextVar(0x1008, "Manufacturer device name", texts.name));
  dictionary.Add(TextVar(0x1009, "Manufacturer hardware version", "1.0"));
  dictionary.Add(TextVar(0x100A, "Manufacturer software version", "1.02"));
  const SlaveIdentity& id = slave.identity;
  dictionary.Add(Record(0x1018, "Identity", type::kIdentity,
                        {ValueEntry("Vendor ID", access::kReadOnly, id.vendorId),
                         ValueEntry("Product code", access::kReadOnly, id.productCode),
                         ValueEntry("Revision", access::kReadOnly, id.revision),
                         ValueEntry("Serial number", access::kReadOnly, id.serial)}));
  // Mailbox out, mailbox in, outputs, inputs.
  dictionary.Add(Array<std::uint8_t>(0x1C00, "Sync manager type", "Communication type SM", access::kReadOnly,
                                     {1, 2, 3, 4}));
  // Both assignments are added even when one direction has no PDO, so an input module still
  // answers 0x1C12 with a count of 0.
  dictionary.Add(PdoAssignment(0x1C12, "RxPDO assign", rxPdos));
  dictionary.Add(PdoAssignment(0x1C13, "TxPDO assign", txPdos));
}

// Synchronisation settings of the process-data sync managers.
void AddSyncParameters(CoeDictionary& dictionary) {
  // Both sync managers start with equal settings. EtherCAT counts these times in nanoseconds, so
  // the cycle time is 1 ms at first and the minimum is 125 us.
  const auto parameters = [](std::uint16_t index, std::string name) {
    return Record(index, std::move(name), type::kSyncManagerSync,
                  {ValueEntry("Synchronization type", access::kReadWritePreOp, std::uint16_t{2}),
                   ValueEntry("Cycle time", access::kReadWritePreOp, std::uint32_t{1000000}),
                   ValueEntry("Shift time", access::kReadOnly, std::uint32_t{0}),
                   ValueEntry("Synchronization types supported", access::kReadOnly, std::uint16_t{0x0007}),
                   ValueEntry("Minimum cycle time", access::kReadOnly, std::uint32_t{125000})});
  };
  dictionary.Add(parameters(0x1C32, "SM output parameter"));
  dictionary.Add(parameters(0x1C33, "SM input parameter"));
}

// Modes a drive axis runs: profile position (1), profile velocity (3),
// torque (4), homing (6), cyclic synchronous position (8), velocity (9), torque (10).
constexpr std::array<std::int8_t, 7> kDriveModes{1, 3, 4, 6, 8, 9, 10};
// Mode m is bit m - 1: modes 1, 3, 4, 6, 8, 9 and 10 set bits 0, 2, 3, 5, 7, 8 and 9, which is
// 0x3AD. A change to kDriveModes needs the same change here, or the drive advertises other modes
// than it accepts.
constexpr std::uint32_t kSupportedModeBits = 0x000003AD;

// Write hook of the mode object: 0 accepts the value, anything else is the abort code. An accepted
// mode is copied to the display object at the next index, 0x6060 to 0x6061. As the index already
// includes the axis offset, one function serves all sub-axes.
std::uint32_t AcceptModeOfOperation(CoeDictionary& dictionary, std::uint16_t index, std::uint8_t,
                                    std::span<const std::uint8_t> value) {
  const auto mode = static_cast<std::int8_t>(value[0]);
  if (std::find(kDriveModes.begin(), kDriveModes.end(), mode) == kDriveModes.end()) return abort::kValueRange;
  dictionary.Set<std::int8_t>(static_cast<std::uint16_t>(index + 1), 0, mode);
  return 0;
}

// A homing method the drive does not run is refused.
std::uint32_t AcceptHomingMethod(CoeDictionary&, std::uint16_t, std::uint8_t, std::span<const std::uint8_t> value) {
  if (value.size() != 1) return 0;  // the length check answers
  // The byte is read as signed because homing methods may be negative: 0xFF is method -1.
  return DriveHoming::MethodOf(static_cast<std::int8_t>(value[0])) ? 0 : abort::kValueRange;
}

// Adds the CiA 402 objects of one axis with their start values, the two write hooks and the PDO
// mappings. Every index goes through `at`; one added without it would land on the first axis's
// objects for each further axis.
void AddDriveAxis(CoeDictionary& dictionary, int subAxis) {
  constexpr std::uint16_t rw = access::kReadWrite;
  constexpr std::uint16_t rwSetting = access::kReadWrite | access::kBackup | access::kSetting;
  // Rx and Tx are seen from the drive: it receives commands and transmits actual values. An object
  // needs the matching flag to be offered for a PDO of that direction.
  constexpr std::uint16_t rx = access::kReadWrite | access::kRxPdoMappable;
  constexpr std::uint16_t tx = access::kReadOnly | access::kTxPdoMappable;
  const auto at = [subAxis](std::uint16_t index) { return AxisIndex(index, subAxis); };
  using namespace drive;

  dictionary.Add(Var<std::uint16_t>(at(0x603F), "Error code", tx, 0));
  dictionary.Add(Var<std::uint16_t>(at(kControlWord), "Controlword", rx, 0));
  // 0x0250 is remote (0x0200), switch on disabled (0x0040) and voltage enabled (0x0010): an axis
  // that has not been switched on.
  dictionary.Add(Var<std::uint16_t>(at(kStatusWord), "Statusword", tx, 0x0250));
  dictionary.Add(Var<std::int16_t>(at(0x605A), "Quick stop option code", rwSetting, 2));
  dictionary.Add(Var<std::int16_t>(at(0x605D), "Halt option code", rwSetting, 1));
  // Mode and display start equal; from then on the write hook below copies accepted modes to the
  // display.
  dictionary.Add(Var<std::int8_t>(at(kModesOfOperation), "Modes of operation", rx, kCyclicSyncPosition));
  dictionary.Add(Var<std::int8_t>(at(kModesOfOperationDisplay), "Modes of operation display", tx,
                                  kCyclicSyncPosition));
  dictionary.Add(Var<std::int32_t>(at(kPositionActual), "Position actual value", tx, 0));
  dictionary.Add(Var<std::uint32_t>(at(0x6065), "Following error window", rwSetting, 10000));
  dictionary.Add(Var<std::int32_t>(at(kVelocityActual), "Velocity actual value", tx, 0));
  dictionary.Add(Var<std::int16_t>(at(kTargetTorque), "Target torque", rx, 0));
  // Per mille of the rated torque, so 3000 is three times rated. The positive and negative limits
  // at 0x60E0 and 0x60E1 start at the same value.
  dictionary.Add(Var<std::uint16_t>(at(0x6072), "Max torque", rwSetting, 3000));
  dictionary.Add(Var<std::int16_t>(at(0x6077), "Torque actual value", tx, 0));
  dictionary.Add(Var<std::int32_t>(at(kTargetPosition), "Target position", rx, 0));
  dictionary.Add(Var<std::int32_t>(at(kHomeOffset), "Home offset", rwSetting, 0));
  // The limits start at the ends of the 32-bit range and so exclude no position. The lower one is
  // written as a subtraction because 2147483648 does not fit an int, even with a minus before it.
  dictionary.Add(Array<std::int32_t>(at(0x607D), "Software position limit", "Limit", rwSetting,
                                     {-2147483647 - 1, 2147483647}));
  // The largest value that a signed 32-bit velocity can also hold.
  dictionary.Add(Var<std::uint32_t>(at(0x607F), "Max profile velocity", rwSetting, 0x7FFFFFFF));
  dictionary.Add(Var<std::uint32_t>(at(0x6080), "Max motor speed", rwSetting, 0x7FFFFFFF));
  dictionary.Add(Var<std::uint32_t>(at(0x6081), "Profile velocity", rwSetting, 100000));
  dictionary.Add(Var<std::uint32_t>(at(kProfileAcceleration), "Profile acceleration", rwSetting, 1000000));
  dictionary.Add(Var<std::uint32_t>(at(kProfileDeceleration), "Profile deceleration", rwSetting, 1000000));
  dictionary.Add(Var<std::int8_t>(at(kHomingMethod), "Homing method", rwSetting, 35));
  dictionary.Add(Record(at(kHomingSpeeds), "Homing speeds", type::kUnsigned32,
                        {ValueEntry("Speed during search for switch", rwSetting, std::uint32_t{50000}),
                         ValueEntry("Speed during search for zero", rwSetting, std::uint32_t{5000})}));
  dictionary.Add(Var<std::uint32_t>(at(0x609A), "Homing acceleration", rwSetting, 500000));
  dictionary.Add(Var<std::uint16_t>(at(0x60B8), "Touch probe function", rx, 0));
  dictionary.Add(Var<std::uint16_t>(at(0x60B9), "Touch probe status", tx, 0));
  dictionary.Add(Var<std::int32_t>(at(0x60BA), "Touch probe 1 positive edge", tx, 0));
  dictionary.Add(Var<std::int32_t>(at(0x60BB), "Touch probe 1 negative edge", tx, 0));
  dictionary.Add(Var<std::int32_t>(at(0x60BC), "Touch probe 2 positive edge", tx, 0));
  dictionary.Add(Var<std::int32_t>(at(0x60BD), "Touch probe 2 negative edge", tx, 0));
  dictionary.Add(Var<std::uint16_t>(at(0x60E0), "Positive torque limit value", rwSetting, 3000));
  dictionary.Add(Var<std::uint16_t>(at(0x60E1), "Negative torque limit value", rwSetting, 3000));
  dictionary.Add(Var<std::uint32_t>(at(0x60FD), "Digital inputs", tx, 0));
  // Only the outputs can be mapped into a PDO; the mask is reached by plain object access.
  dictionary.Add(Record(at(kDigitalOutputs), "Digital outputs", type::kUnsigned32,
                        {ValueEntry("Physical outputs", rx, std::uint32_t{0}),
                         ValueEntry("Bit mask", rw, std::uint32_t{0})}));
  dictionary.Add(Var<std::int32_t>(at(kTargetVelocity), "Target velocity", rx, 0));
  dictionary.Add(Var<std::uint32_t>(at(kSupportedDriveModes), "Supported drive modes", access::kReadOnly,
                                    kSupportedModeBits));
  // Hooks belong to an index, so they are attached again for each axis.
  dictionary.OnWrite(at(kModesOfOperation), &AcceptModeOfOperation);
  dictionary.OnWrite(at(kHomingMethod), &AcceptHomingMethod);

  // The process data of the axis, as the drive exchanges them.
  dictionary.Add(PdoMapping(RxPdoOfAxis(subAxis), "Receive PDO mapping",
                            {MappingOf(at(kControlWord), 0, 16), MappingOf(at(kTargetPosition), 0, 32),
                             MappingOf(at(kTargetVelocity), 0, 32)}));
  // The order of the entries is the layout of the data: status word at byte 0, position at byte 2,
  // velocity at byte 6, 10 bytes in all. The receive PDO has the same widths, and the code
  // exchanging process data has to agree with both.
  dictionary.Add(PdoMapping(TxPdoOfAxis(subAxis), "Transmit PDO mapping",
                            {MappingOf(at(kStatusWord), 0, 16), MappingOf(at(kPositionActual), 0, 32),
                             MappingOf(at(kVelocityActual), 0, 32)}));
}

// The drive's manufacturer parameters: eight groups of forty.
void AddDriveParameters(CoeDictionary& dictionary) {
  // The position in this list fixes a group's index range and access, so inserting or reordering
  // names moves parameters.
  static constexpr std::array<const char*, 8> kGroups{"Basic setting",    "Gain",          "Velocity control",
                                                      "Torque control",   "I/O function",  "Protection",
                                                      "Position control", "Monitor"};
  constexpr int kPerGroup = 40;
  for (std::size_t group = 0; group < kGroups.size(); ++group) {
    // The last group is the monitor by position, not by name; a group appended after it would
    // become the read-only one.
    const bool monitor = group + 1 == kGroups.size();
    // Of the writable groups, those at even positions (0, 2, 4, 6) also carry the setting flag; 1,
    // 3 and 5 are backed up only.
    const std::uint16_t access = monitor ? access::kReadOnly | access::kTxPdoMappable
                                         : access::kReadWrite | access::kBackup |
                                               (group % 2 == 0 ? access::kSetting : std::uint16_t{0});
    for (int n = 0; n < kPerGroup; ++n) {
      // Group 3, parameter 5 is 0x2305. Forty parameters end at offset 0x27, within the group's
      // 0x100, and the last index of all, 0x2727, stays clear of 0x2FF0 below.
      const auto index = static_cast<std::uint16_t>(0x2000 + 0x100 * group + n);
      const std::string name = std::string(kGroups[group]) + " parameter " + std::to_string(n);
      // Gives each parameter a start value that can be told from the others: n * 7 stays at or
      // below 273, so groups do not overlap. The largest, 7273, fits 16 bits, and times 1000 it
      // fits 32.
      const auto seed = static_cast<std::int32_t>(group * 1000 + n * 7);
      // The four types alternate, ten of each per group. Group 2, parameter 5 has seed 2035 and
      // remainder 1, so it is a signed 16-bit -2035.
      switch (n % 4) {
        case 0:
          dictionary.Add(Var<std::uint16_t>(index, name, access, static_cast<std::uint16_t>(seed)));
          break;
        case 1:
          dictionary.Add(Var<std::int16_t>(index, name, access, static_cast<std::int16_t>(-seed)));
          break;
        case 2:
          dictionary.Add(Var<std::uint32_t>(index, name, access, static_cast<std::uint32_t>(seed) * 1000u));
          break;
        default:
          dictionary.Add(Var<std::int32_t>(index, name, access, -seed * 1000));
          break;
      }
    }
  }

  std::string notes;
  // Stops after the eleventh step at 607 characters, which must stay within the capacity of 640
  // given below.
  for (int line = 1; notes.size() < 600; ++line) {
    notes += "Commissioning step " + std::to_string(line) + ": check wiring, encoder and brake; ";
  }
  // The declared length is 640 * 8 = 5120 bits although fewer characters are stored, which leaves
  // room for a longer text.
  dictionary.Add(TextVar(0x2FF0, "Commissioning notes", notes, access::kReadWritePreOp | access::kBackup, 640));

  std::string longName = "Extended diagnosis";
  // Seven parts bring the name to 473 characters, for an object whose value is just four bytes.
  // Code that passes names on cannot count on short ones.
  for (int part = 1; longName.size() < 450; ++part) {
    longName += ", record " + std::to_string(part) + " of the drive's event history with time stamp and cause";
  }
  dictionary.Add(Var<std::uint32_t>(0x2FF1, longName, access::kReadOnly, 0));
}

// One loop adds an axis's mappings and lists their PDOs, so the assignments name existing objects
// and follow the order of the axes. The manufacturer parameters are added once for the whole
// drive, not per axis.
CoeDictionary DriveDictionary(const SlaveDescription& slave) {
  CoeDictionary dictionary;
  std::vector<std::uint16_t> rxPdos, txPdos;
  for (int axis = 0; axis < slave.axes; ++axis) {
    rxPdos.push_back(RxPdoOfAxis(axis));
    txPdos.push_back(TxPdoOfAxis(axis));
    AddDriveAxis(dictionary, axis);
  }
  AddCommunicationObjects(dictionary, slave, rxPdos, txPdos);
  AddSyncParameters(dictionary);
  AddDriveParameters(dictionary);
  return dictionary;
}

// Two channels of 1 bit at 0x6000 give 0x60000101 and 0x60000201. Channels count from 1, as
// sub-index 0 is the array's count, and must not exceed 255.
std::vector<std::uint32_t> ChannelMappings(std::uint16_t index, int channels, std::uint8_t bits) {
  std::vector<std::uint32_t> mapped;
  for (int n = 1; n <= channels; ++n) mapped.push_back(MappingOf(index, static_cast<std::uint8_t>(n), bits));
  return mapped;
}

// The channel values of an analog module, as its data type says.
Object AnalogValues(const SlaveDescription& slave, std::uint16_t index, std::string name, const std::string& element,
                    std::uint16_t access, int count) {
  const auto values = static_cast<std::size_t>(count);
  // Both branches hold one 16-bit zero per channel; only the sign of the data type differs.
  return slave.analog.isSigned ? Array<std::int16_t>(index, std::move(name), element, access, std::vector<std::int16_t>(values))
                               : Array<std::uint16_t>(index, std::move(name), element, access, std::vector<std::uint16_t>(values));
}

// Describes a module by a single kind of channel: the first with a count above 0 supplies the
// value array and its mapping, with analog outputs as the remaining case.
CoeDictionary IoDictionary(const SlaveDescription& slave) {
  constexpr std::uint16_t tx = access::kReadOnly | access::kTxPdoMappable;
  constexpr std::uint16_t rx = access::kReadWrite | access::kRxPdoMappable;
  constexpr std::uint16_t setting = access::kReadWrite | access::kBackup | access::kSetting;
  CoeDictionary dictionary;
  const IoChannels io = IoChannelsOf(slave);
  // Decides three things together: the index area of the channels, the PDO direction and which of
  // the two assignments is filled.
  const bool inputs = io.digitalInputs + io.analogInputs > 0;
  const std::uint16_t channels = inputs ? 0x6000 : 0x7000;
  const auto bits = static_cast<std::uint8_t>(io.analogBits);
  if (io.digitalInputs > 0) {
    dictionary.Add(BitArray(channels, "Digital inputs", "Input", tx, io.digitalInputs));
    dictionary.Add(PdoMapping(kTxPdoBase, "Transmit PDO mapping", ChannelMappings(channels, io.digitalInputs, 1)));
  } else if (io.digitalOutputs > 0) {
    dictionary.Add(BitArray(channels, "Digital outputs", "Output", rx, io.digitalOutputs));
    dictionary.Add(PdoMapping(kRxPdoBase, "Receive PDO mapping", ChannelMappings(channels, io.digitalOutputs, 1)));
  } else if (io.analogInputs > 0) {
    dictionary.Add(AnalogValues(slave, channels, "Analog inputs", "Input", tx, io.analogInputs));
    // One byte per channel, starting at 0. It is a backed-up setting, not process data, so it has
    // no PDO flag.
    dictionary.Add(Array<std::uint8_t>(0x8000, "Input range", "Channel", setting,
                                       std::vector<std::uint8_t>(static_cast<std::size_t>(io.analogInputs))));
    dictionary.Add(PdoMapping(kTxPdoBase, "Transmit PDO mapping", ChannelMappings(channels, io.analogInputs, bits)));
  } else {
    dictionary.Add(AnalogValues(slave, channels, "Analog outputs", "Output", rx, io.analogOutputs));
    dictionary.Add(Array<std::uint8_t>(0x8000, "Output range", "Channel", setting,
                                       std::vector<std::uint8_t>(static_cast<std::size_t>(io.analogOutputs))));
    dictionary.Add(PdoMapping(kRxPdoBase, "Receive PDO mapping", ChannelMappings(channels, io.analogOutputs, bits)));
  }
  // The empty vectors are spelled with their type because both sides of each conditional must be
  // the same vector type.
  AddCommunicationObjects(dictionary, slave, inputs ? std::vector<std::uint16_t>{} : std::vector{kRxPdoBase},
                          inputs ? std::vector{kTxPdoBase} : std::vector<std::uint16_t>{});
  return dictionary;
}

}  // namespace

// Builds a new dictionary on each call. Any kind other than a servo drive is taken as an I/O
// module.
CoeDictionary DictionaryOf(const SlaveDescription& slave) {
  return slave.kind == SlaveKind::ServoDrive ? DriveDictionary(slave) : IoDictionary(slave);
}

}  // namespace sim

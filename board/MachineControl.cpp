/*
 * Turns one command line into a change to, or a report on, a simulated network, and answers with
 * text. ReplyTo cuts the line into Words, takes the options and the command's name, and hands the
 * same Words to a Command, whose handler takes the rest. Anything wrong is thrown as Refused from
 * wherever it is found and becomes the error reply in ReplyTo. Check and Run share this path, so
 * they word a malformed command alike. Check passes no boards, which gives the Command a null
 * engine and makes each handler stop once its words are read.
 */
#include "MachineControl.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>

#include "firmware/DriveAxes.h"
#include "slaves/Cia402.h"

namespace sim {

// The defaults named here are repeated as literals in Alarm (0x2310) and Refuse (0x0011), and the
// counter names in kCounters, so a change to one needs the other.
const std::string_view kMachineControlHelp =
    "usage: vexoecat-sim [--root DIR] [--board UNIT] [--net NET] COMMAND ARGUMENTS\n"
    "Slaves are numbered by position from 0, axes as the network's configuration numbers them.\n"
    "  di SLAVE CHANNEL on|off|toggle      set or toggle a digital input of an input module\n"
    "  ai SLAVE CHANNEL VALUE              set an analog input, in the module's units\n"
    "  ai SLAVE CHANNEL raw=RAW            set an analog input's raw value\n"
    "  alarm AXIS raise [CODE]             the drive faults with CODE (default 0x2310) until cleared\n"
    "  alarm AXIS clear                    the cause is gone: the next alarm reset ends the fault\n"
    "  following-error AXIS COUNTS         a slower position loop: at a move's top speed the drive\n"
    "                                      trails its target by COUNTS more (0: its own lag only)\n"
    "  link SLAVE down|up [PORT]           drop or restore the cable at a port (default: the one\n"
    "                                      towards the master); the slaves behind it go with it\n"
    "  errors SLAVE COUNTER COUNT [PORT]   raise an error counter of the slave's controller by\n"
    "                                      COUNT: invalid-frame, rx-error, forwarded-rx-error,\n"
    "                                      lost-link (per port, default 0), processing-unit, pdi\n"
    "  refuse SLAVE [CODE]                 the slave refuses its next state change with AL status\n"
    "                                      CODE (default 0x0011)\n"
    "  outputs SLAVE                       what the slave's outputs hold\n"
    "  axis AXIS                           the axis's machine position, its drive and inputs\n"
    "  help                                this text\n";

namespace {

// A command that cannot be carried out: what is wrong.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Decimal, or hexadecimal after 0x.
template <class Number>
std::optional<Number> ParseWhole(std::string_view text) {
  // The whole text must be the number. "0x2310" loses its prefix and reads in base 16 as 8976;
  // "8976" reads the same in base 10.
  int base = 10;
  // A bare "0x" is too short to count as a prefix. It is read as decimal, stops at the x and is
  // refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Three ways to fail: no text, no digits or a number too large for the type (70000 for 16 bits),
  // and something left over, as in "12a".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The words of a line and a cursor that moves forward over them. The words are views into the
// line, so the line's characters must outlive this object. Handlers take words in the order of the
// command's syntax and call End after the last one.
class Words {
 public:
  explicit Words(std::string_view line) {
    while (!line.empty()) {
      const auto start = line.find_first_not_of(" \t\r\n");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const auto end = line.find_first_of(" \t\r\n");
      // For the last word `end` is npos, and substr then takes all that is left.
      words_.push_back(line.substr(0, end));
      // The npos case is split off because substr throws when it starts past the end of the text.
      line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    }
  }
  bool Empty() const { return next_ >= words_.size(); }
  // Gives an empty view at the end of the line rather than throwing. No stored word is empty, so a
  // caller comparing it with an option name simply finds no match.
  std::string_view Peek() const { return Empty() ? std::string_view{} : words_[next_]; }
  // `what` names the expected word in the error message, so the user learns which argument is
  // missing.
  std::string_view Take(std::string_view what) {
    if (Empty()) throw Refused("missing " + std::string(what));
    return words_[next_++];
  }
  std::optional<std::string_view> TakeIf() { return Empty() ? std::nullopt : std::optional(words_[next_++]); }
  // The type asked for sets the range: a std::uint16_t refuses 65536, and an unsigned type refuses
  // a minus sign. The word is consumed even when it is refused.
  template <class Number>
  Number Whole(std::string_view what) {
    const std::string_view word = Take(what);
    const auto value = ParseWhole<Number>(word);
    if (!value) throw Refused(std::string(what) + " " + Quoted(word) + " is not a whole number in range");
    return *value;
  }
  // Refuses surplus words. Handlers call it before they reach the engine, so a line with a stray
  // word at its end changes nothing.
  void End() const {
    if (!Empty()) throw Refused("unexpected " + Quoted(words_[next_]));
  }

 private:
  std::vector<std::string_view> words_;
  std::size_t next_ = 0;
};

// `digits` is a minimum, padded with zeros: 0x11 with 4 digits gives "0x0011", while a larger
// value keeps all its digits.
std::string Hex(std::uint64_t value, int digits) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text.data();
}

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    // Hex gives "0x0F" for 15; dropping the first two characters leaves "0F". The bytes 6 and 255
    // thus read "06 FF".
    text += Hex(byte, 2).substr(2);
  }
  return text.empty() ? "(none)" : text;
}

// Prints up to six significant digits without trailing zeros, so 2.50 reads "2.5".
std::string Number(double value) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%.6g", value);
  return text.data();
}

std::string_view StateName(cia402::PowerState state) {
  using cia402::PowerState;
  switch (state) {
    case PowerState::SwitchOnDisabled: return "switch-on-disabled";
    case PowerState::ReadyToSwitchOn: return "ready-to-switch-on";
    case PowerState::SwitchedOn: return "switched-on";
    case PowerState::OperationEnabled: return "operation-enabled";
    case PowerState::QuickStopActive: return "quick-stop-active";
    case PowerState::Fault: return "fault";
  }
  // Reached by a value that is none of the enumerators. As the switch has no default, a compiler
  // can warn when a state is added without a name.
  return "unknown";
}

// Ties the word a user types to the engine's counter. `perPort` decides whether the errors command
// accepts a port after the count.
struct CounterName {
  std::string_view name;
  EscErrorCounter counter;
  bool perPort;
};
// The names also stand in the message for an unknown counter in Errors, which has to be kept in
// step.
constexpr std::array<CounterName, 6> kCounters{{
    {"invalid-frame", EscErrorCounter::InvalidFrame, true},
    {"rx-error", EscErrorCounter::RxError, true},
    {"forwarded-rx-error", EscErrorCounter::ForwardedRxError, true},
    {"lost-link", EscErrorCounter::LostLink, true},
    {"processing-unit", EscErrorCounter::ProcessingUnit, false},
    {"pdi", EscErrorCounter::Pdi, false},
}};

// One command on one network. Each takes all its words, and so finds a
// malformed one, before it looks at the board; without an engine it stops
// there, having only checked the command's form.
class Command {
 public:
  // Keeps a reference to the caller's words, which must live as long as the command does. A null
  // engine asks for the form check.
  Command(NetworkEngine* engine, int network, Words& words) : engine_(engine), network_(network), words_(words) {}

  // Picks the handler for a name that has already been taken, so the words start at its first
  // argument. An unknown name is refused with or without an engine.
  std::string Run(std::string_view name) {
    if (name == "di") return DigitalInput();
    if (name == "ai") return AnalogInput();
    if (name == "alarm") return Alarm();
    if (name == "following-error") return FollowingError();
    if (name == "link") return Link();
    if (name == "errors") return Errors();
    if (name == "refuse") return Refuse();
    if (name == "outputs") return Outputs();
    if (name == "axis") return Axis();
    throw Refused("unknown command " + Quoted(name) + " (vexoecat-sim help lists them)");
  }

 private:
  bool FormOnly() const { return engine_ == nullptr; }

  // The description of a slave of the network.
  SlaveDescription Slave(std::size_t slave) {
    // Checked here so that an unknown position ends in a message with the count, before the
    // network is asked for that slave. With 3 slaves, 0 to 2 pass.
    const std::size_t count = engine_->SlaveCount();
    if (slave >= count) {
      throw Refused("network " + std::to_string(network_) + " has no slave " + std::to_string(slave) + " (it has " +
                    std::to_string(count) + ")");
    }
    // The lambda returns the description by value, so handlers can go on using it after Inspect
    // has returned.
    return engine_->Inspect([slave](NetworkView view) { return view.network.Slave(slave).Description(); });
  }

  // An axis of the network's configuration that has a drive. The axes are
  // the configuration's: before a device load configured any, that is what
  // is wrong.
  void DriveAxis(int axis) {
    // The empty callback makes this a mere question: the result tells whether the axis has a
    // drive. Handlers call this first, so their later engine calls name an axis that was found.
    if (engine_->WithDrive(axis, [](ServoAxis&) {})) return;
    std::string configured;
    // Reached when the axis was not found. Tries each possible axis number to list those that
    // would work, such as "0, 2" for drives on axes 0 and 2.
    for (int other = 0; other < DriveAxes::kMaxAxes; ++other) {
      if (engine_->WithDrive(other, [](ServoAxis&) {})) configured += (configured.empty() ? "" : ", ") + std::to_string(other);
    }
    const std::string missing = "network " + std::to_string(network_) + " has no configured drive axis " + std::to_string(axis);
    if (configured.empty()) {
      throw Refused(missing + ": no axis is configured yet; a device load configures the axes from the network's saved "
                              "configuration (vexoecat-mkcfg writes one)");
    }
    throw Refused(missing + " (its drive axes are " + configured + ")");
  }

  static std::string Named(std::size_t slave, const SlaveDescription& description) {
    return "slave " + std::to_string(slave) + " (" + std::string(SlaveKindName(description.kind)) + ")";
  }

  static void CheckChannel(std::size_t slave, const SlaveDescription& description, int channel, bool analog) {
    const IoChannels channels = IoChannelsOf(description);
    const int count = analog ? channels.analogInputs : channels.digitalInputs;
    const std::string kind = analog ? "analog" : "digital";
    // A module without such inputs gets its own message, since there is no valid channel to
    // suggest.
    if (count == 0) throw Refused(Named(slave, description) + " has no " + kind + " inputs");
    if (channel < 0 || channel >= count) {
      throw Refused(Named(slave, description) + " has no " + kind + " input " + std::to_string(channel) +
                    " (it has " + std::to_string(count) + ")");
    }
  }

  std::string DigitalInput() {
    const auto slave = words_.Whole<std::size_t>("slave");
    const auto channel = words_.Whole<int>("channel");
    const std::string_view how = words_.Take("on, off or toggle");
    if (how != "on" && how != "off" && how != "toggle") throw Refused(Quoted(how) + " is not on, off or toggle");
    words_.End();
    if (FormOnly()) return {};
    CheckChannel(slave, Slave(slave), channel, false);
    // An empty level asks for a toggle; on and off pass true and false. The answer prints the
    // level the engine gives back, because a toggle command does not itself say what the input now
    // reads.
    const auto level = engine_->SetDigitalInput(slave, channel, how == "toggle" ? std::nullopt : std::optional(how == "on"));
    if (!level) throw Refused("the input could not be set");
    return "slave " + std::to_string(slave) + " digital input " + std::to_string(channel) + " = " +
           (*level ? "1" : "0") + "\n";
  }

  std::string AnalogInput() {
    const auto slave = words_.Whole<std::size_t>("slave");
    const auto channel = words_.Whole<int>("channel");
    const std::string_view value = words_.Take("value");
    words_.End();
    const bool isRaw = value.starts_with("raw=");
    double number = 0.0;
    if (!isRaw) {
      // from_chars ignores the locale, so the decimal separator is a point everywhere. It also
      // accepts "inf" and "nan", which is why the result must be finite too.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
        throw Refused("value " + Quoted(value) + " is not a number (or raw=RAW)");
      }
    }
    if (FormOnly()) return {};
    const SlaveDescription description = Slave(slave);
    CheckChannel(slave, description, channel, true);
    // Filled on both paths, so the reply shows a raw value even when the user gave one in the
    // module's units.
    std::optional<std::int32_t> raw;
    if (isRaw) {
      const auto given = ParseWhole<std::int32_t>(value.substr(4));
      const int bits = IoChannelsOf(description).analogBits;
      // The range follows the module's resolution: 16 signed bits allow -32768 to 32767, 12
      // unsigned bits allow 0 to 4095. The shifts are done in 64 bits so that they do not overflow
      // an int.
      const std::int64_t low = description.analog.isSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
      const std::int64_t high = (description.analog.isSigned ? (std::int64_t{1} << (bits - 1)) : (std::int64_t{1} << bits)) - 1;
      if (!given || *given < low || *given > high) {
        throw Refused("raw value " + Quoted(value.substr(4)) + " is not a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high));
      }
      if (!engine_->SetAnalogInput(slave, channel, *given)) throw Refused("the input could not be set");
      raw = *given;
    } else {
      // The engine converts the value and returns the raw one it set, or nothing if it could not.
      raw = engine_->SetAnalogInputValue(slave, channel, number);
      if (!raw) throw Refused("the input could not be set");
    }
    return "slave " + std::to_string(slave) + " analog input " + std::to_string(channel) + " = raw " +
           std::to_string(*raw) + "\n";
  }

  std::string Alarm() {
    const auto axis = words_.Whole<int>("axis");
    const std::string_view how = words_.Take("raise or clear");
    if (how != "raise" && how != "clear") throw Refused(Quoted(how) + " is not raise or clear");
    std::uint16_t code = 0x2310;
    // A code is taken after raise alone. After clear the word stays in place and End refuses it.
    if (how == "raise" && !words_.Empty()) code = words_.Whole<std::uint16_t>("code");
    words_.End();
    if (FormOnly()) return {};
    DriveAxis(axis);
    if (how == "raise") {
      engine_->HoldDriveAlarm(axis, code);
      return "axis " + std::to_string(axis) + " alarm raised, code " + Hex(code, 4) + "\n";
    }
    // Takes away the cause of the alarm; as the reply says, the drive's fault lasts until an alarm
    // reset.
    engine_->ClearDriveAlarm(axis);
    return "axis " + std::to_string(axis) + " alarm cleared; an alarm reset ends the drive's fault\n";
  }

  std::string FollowingError() {
    const auto axis = words_.Whole<int>("axis");
    // Read as a signed number so that -5 gets the message about a lag below, rather than being
    // called out of range.
    const auto counts = words_.Whole<std::int32_t>("counts");
    words_.End();
    // Stands before the form check's exit, so a negative lag is refused without an engine as well.
    if (counts < 0) throw Refused("counts " + std::to_string(counts) + " is not a lag of 0 or more");
    if (FormOnly()) return {};
    DriveAxis(axis);
    engine_->SetFollowingError(axis, counts);
    return "axis " + std::to_string(axis) + " trails its target by " + std::to_string(counts) +
           " counts more at a move's top speed\n";
  }

  std::string Link() {
    const auto slave = words_.Whole<std::size_t>("slave");
    const std::string_view how = words_.Take("down or up");
    if (how != "down" && how != "up") throw Refused(Quoted(how) + " is not down or up");
    // Left empty when no port is given, because the default is the slave's own inPort, known only
    // once its description has been read.
    std::optional<int> givenPort;
    if (!words_.Empty()) givenPort = words_.Whole<int>("port");
    words_.End();
    if (FormOnly()) return {};
    const SlaveDescription description = Slave(slave);
    const int port = givenPort.value_or(description.inPort);
    // The port is not compared with a range here; a false result from the engine is what becomes
    // the message about a missing cable.
    if (!engine_->SetSlaveLink(slave, port, how == "up")) {
      throw Refused(Named(slave, description) + " has no cable at port " + std::to_string(port));
    }
    return "slave " + std::to_string(slave) + " port " + std::to_string(port) + " link " + std::string(how) + "\n";
  }

  std::string Errors() {
    const auto slave = words_.Whole<std::size_t>("slave");
    const std::string_view name = words_.Take("counter");
    // Points into the constant table, so it stays valid for the rest of the handler; null means
    // the name matched no entry.
    const CounterName* counter = nullptr;
    for (const CounterName& known : kCounters) {
      if (known.name == name) counter = &known;
    }
    if (counter == nullptr) {
      throw Refused("unknown counter " + Quoted(name) +
                    " (invalid-frame, rx-error, forwarded-rx-error, lost-link, processing-unit, pdi)");
    }
    const auto count = words_.Whole<unsigned>("count");
    if (count < 1 || count > 255) throw Refused("count " + std::to_string(count) + " is not 1 to 255");
    int port = 0;
    if (!words_.Empty()) {
      // "errors 2 pdi 1 0" is refused here, even though 0 is the default port, since that counter
      // is not kept per port.
      if (!counter->perPort) throw Refused(std::string(name) + " has no ports");
      port = words_.Whole<int>("port");
    }
    words_.End();
    if (FormOnly()) return {};
    const SlaveDescription description = Slave(slave);
    // Needs the description, so it comes after the form check. A counter without ports arrives
    // here with port 0.
    if (port < 0 || port >= description.ports) {
      throw Refused(Named(slave, description) + " has no port " + std::to_string(port));
    }
    if (!engine_->RaiseErrorCounter(slave, counter->counter, port, count)) throw Refused("the counter could not be raised");
    return "slave " + std::to_string(slave) + " " + std::string(name) +
           (counter->perPort ? " port " + std::to_string(port) : std::string()) + " +" + std::to_string(count) + "\n";
  }

  std::string Refuse() {
    const auto slave = words_.Whole<std::size_t>("slave");
    std::uint16_t code = 0x0011;
    if (!words_.Empty()) code = words_.Whole<std::uint16_t>("code");
    words_.End();
    if (FormOnly()) return {};
    // Called for its check alone: it throws for an unknown slave, and the description is not
    // needed.
    Slave(slave);
    engine_->RefuseNextStateChange(slave, code);
    return "slave " + std::to_string(slave) + " refuses its next state change with " + Hex(code, 4) + "\n";
  }

  std::string Outputs() {
    const auto slave = words_.Whole<std::size_t>("slave");
    words_.End();
    if (FormOnly()) return {};
    const SlaveDescription description = Slave(slave);
    const std::vector<std::uint8_t> bytes = engine_->SlaveOutputs(slave);
    std::string text = "slave " + std::to_string(slave) + " " + std::string(SlaveKindName(description.kind)) +
                       " outputs: " + Bytes(bytes) + "\n";
    if (description.kind == SlaveKind::ServoDrive) {
      // These numbers count the axes within this drive from 0; they are not the network's axis
      // numbers that the axis command takes.
      for (int axis = 0; axis < description.axes; ++axis) {
        const std::size_t at = static_cast<std::size_t>(axis) * kDriveAxisBytes;
        // Stops at the first axis whose block is not wholly inside the outputs, so the reads below
        // stay within `bytes`. Axis 1 needs at least 2 x kDriveAxisBytes bytes.
        if (at + kDriveAxisBytes > bytes.size()) break;
        // Puts together a little-endian value at an offset within this axis's block: the bytes 0F
        // 01 give 0x010F.
        const auto field = [&](std::size_t offset, std::size_t size) {
          std::uint32_t value = 0;
          for (std::size_t k = 0; k < size; ++k) value |= std::uint32_t{bytes[at + offset + k]} << (8 * k);
          return value;
        };
        // The block holds the control word at 0, the target position at 2 and the target velocity
        // at 6. The last two are signed, so four FF bytes read -1, hence the casts.
        text += "  axis " + std::to_string(axis) + ": control-word=" + Hex(field(0, 2), 4) +
                " target-position=" + std::to_string(static_cast<std::int32_t>(field(2, 4))) +
                " target-velocity=" + std::to_string(static_cast<std::int32_t>(field(6, 4))) + "\n";
      }
    } else if (const auto digital = engine_->DigitalOutputs(slave)) {
      text += "  digital-outputs=" + Hex(*digital, 8) + "\n";
    } else if (IoChannelsOf(description).analogOutputs > 0) {
      // Built from the description just to know the channel count and to convert raw values to the
      // module's units; the values themselves come from the engine.
      const IoModule module(description);
      for (int channel = 0; channel < module.Channels().analogOutputs; ++channel) {
        const auto raw = engine_->AnalogOutput(slave, channel);
        // A channel the engine has no value for is left out, and the ones after it are still
        // listed.
        if (!raw) continue;
        text += "  analog-output " + std::to_string(channel) + ": raw=" + std::to_string(*raw) +
                " value=" + Number(module.ValueOf(*raw)) + "\n";
      }
    }
    return text;
  }

  std::string Axis() {
    const auto axis = words_.Whole<int>("axis");
    words_.End();
    if (FormOnly()) return {};
    DriveAxis(axis);
    std::string text;
    // All lines are made inside one callback, where the drive reference is at hand; `text` is
    // captured by reference and carries them out.
    engine_->WithDrive(axis, [&](ServoAxis& drive) {
      // Read once, so the hexadecimal word and the bits spelled out after it agree.
      const std::uint32_t inputs = drive.DigitalInputs();
      text = "axis " + std::to_string(axis) + "\n";
      text += "  machine-position=" + Number(std::round(drive.MachinePosition())) + "\n";
      text += "  drive-position=" + std::to_string(drive.ActualPosition()) + "\n";
      text += "  following-error=" + std::to_string(drive.FollowingError()) + "\n";
      // The error code appears while the drive is faulted. A held alarm is reported separately,
      // since it depends on its own flag.
      text += "  state=" + std::string(StateName(drive.State())) +
              (drive.Faulted() ? " error-code=" + Hex(drive.ErrorCode(), 4) : std::string()) +
              (drive.AlarmHeld() ? " alarm-held" : "") + "\n";
      // Limits and home switch are bits 0 to 2, the probes bits 16 and 17: 0x00010002 shows
      // positive-limit=1 and probe0=1, the rest 0.
      text += "  digital-inputs=" + Hex(inputs, 8) + " (negative-limit=" + ((inputs & 0x1u) ? "1" : "0") +
              " positive-limit=" + ((inputs & 0x2u) ? "1" : "0") + " home-switch=" + ((inputs & 0x4u) ? "1" : "0") +
              " probe0=" + ((inputs & 0x10000u) ? "1" : "0") + " probe1=" + ((inputs & 0x20000u) ? "1" : "0") + ")\n";
    });
    return text;
  }

  NetworkEngine* engine_;
  int network_;
  // ReplyTo's own words, with the options and the command's name already taken.
  Words& words_;
};

}  // namespace

namespace {

// The answer to a command line: on one of `boards`, or, without boards, only
// whether the line is a well-formed command.
MachineControl::Reply ReplyTo(std::string_view line, const std::vector<SimulatedBoard*>* boards) {
  // Comes before any parsing; exactly kMaxLine characters still pass.
  if (line.size() > MachineControl::kMaxLine) {
    return {false, "error: a command is at most " + std::to_string(MachineControl::kMaxLine) + " characters\n"};
  }
  try {
    Words words(line);
    std::size_t unit = 0;
    int network = 0;
    // Options stand before the command's name, in either order. One given twice keeps the later
    // value: "--net 0 --net 1" means network 1.
    while (words.Peek() == "--board" || words.Peek() == "--net") {
      if (words.Take("option") == "--board") {
        unit = words.Whole<std::size_t>("board unit");
      } else {
        network = words.Whole<int>("network");
      }
    }
    const std::string_view name = words.Take("command (vexoecat-sim help lists them)");
    // Answered before the boards are looked at, so help works without any board and with a unit
    // that does not exist.
    if (name == "help") {
      words.End();
      return {true, std::string(kMachineControlHelp)};
    }
    // For a form check the unit and network have been read as numbers, but are not compared with
    // any board.
    if (boards == nullptr) return {true, Command(nullptr, network, words).Run(name)};
    if (unit >= boards->size()) {
      throw Refused("no board unit " + std::to_string(unit) + " (the host has " + std::to_string(boards->size()) + ")");
    }
    SimulatedBoard& board = *(*boards)[unit];
    // `network` is signed, so a negative one parses and has to be refused here; `unit` is unsigned
    // and needs just its upper bound.
    if (network < 0 || network >= board.NetworkCount()) {
      throw Refused("board unit " + std::to_string(unit) + " has no network " + std::to_string(network));
    }
    return {true, Command(&board.Network(network), network, words).Run(name)};
  } catch (const Refused& refused) {
    // Only Refused becomes a reply. Any other exception passes on to the caller.
    return {false, "error: " + std::string(refused.what()) + "\n"};
  }
}

}  // namespace

// A null list asks for the form check. An empty one does not: Run on no boards refuses every
// well-formed command but help with "no board unit".
MachineControl::Reply MachineControl::Check(std::string_view line) { return ReplyTo(line, nullptr); }

MachineControl::Reply MachineControl::Run(std::string_view line) { return ReplyTo(line, &boards_); }

}  // namespace sim

/*
 * Turns the text of a board description into BoardDescription values, one line at a time. A Parser
 * keeps the line number and the current section; Line sends a header to Section and a setting to
 * BoardKey or NetworkKey, which fill the last board in the list. CloseBoard checks a board as a
 * whole when the next [board] header arrives or when Finish is called, so Finish must follow the
 * last line. The first fault ends the parse with a std::runtime_error, so a caller gets the full
 * list or nothing.
 */
#include "BoardDescriptionFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "firmware/CycleSource.h"
#include "MachineText.h"
#include "ProcessDataLayout.h"
#include "slaves/SiiEeprom.h"

namespace sim {

namespace {

// Strips blanks, tabs and the '\r' that std::getline leaves on lines ending in "\r\n". The result
// is a view into the caller's text, empty when nothing but such characters is there.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Decimal or 0x-hexadecimal, at most `max`.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t max) {
  int base = 10;
  // std::from_chars does not accept a 0x prefix, so it is cut off here. A bare "0x" is too short
  // for this branch and fails below, because decimal parsing stops at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be consumed, so "12ab" is refused rather than read as 12. Signs fail too,
  // since from_chars takes none for an unsigned type, and a number too big for 32 bits comes back
  // as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// The words of an EEPROM image file: raw 16-bit little-endian words, as
// EEPROM programming tools write them. Throws std::runtime_error(what is wrong).
std::vector<std::uint16_t> ReadEepromImage(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("EEPROM image " + path.string() + ": " + error.message());
  // The size is checked before the buffer is allocated, so an oversized file costs no memory, and
  // an even size guarantees that the loop below finds both bytes of its last word.
  if (size % 2 != 0 || size < 2 * sii::kMinWords || size > 2 * sii::kMaxWords) {
    throw std::runtime_error("EEPROM image " + path.string() + " has " + std::to_string(size) +
                             " bytes; an image holds whole 16-bit words, " + std::to_string(2 * sii::kMinWords) +
                             " to " + std::to_string(2 * sii::kMaxWords) + " bytes");
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("EEPROM image " + path.string() + " cannot be read");
  }
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Each char goes through uint8_t first: where char is signed, a low byte of 0x80 would
    // otherwise sign-extend and overwrite the high byte. The bytes 0x34 0x12 give the word 0x1234.
    words[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                          (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return words;
}

// Longest cable or forward delay a description may give, in nanoseconds.
constexpr std::uint32_t kMaxTimingNs = 1'000'000;

// A decimal number such as -10, 0.5 or 1e-3.
std::optional<float> ParseDecimal(std::string_view text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" as floats; isfinite keeps them out of ranges and gains.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The attributes of an analog module: bits=12|16, data=signed|unsigned and
// either range=MIN,MAX or gain=G. Without a range or gain a signed module
// runs from -10 to 10, an unsigned one from 0 to 10.
class AnalogAttributes {
 public:
  static bool Names(std::string_view name) {
    return name == "bits" || name == "data" || name == "range" || name == "gain";
  }
  // The tests ask whether an attribute was present, not what it holds: data=unsigned stores false
  // in isSigned_ and still counts as given.
  bool Given() const { return bits_ || isSigned_ || range_ || gain_; }

  // What is wrong with the attribute, or nothing.
  std::optional<std::string> Take(std::string_view name, std::string_view value) {
    const std::string quoted = "\"" + std::string(value) + "\"";
    if (name == "bits") {
      if (bits_) return std::string("slave attribute \"bits\" given twice");
      if (value != "12" && value != "16") return "bits " + quoted + " is not 12 or 16";
      bits_ = value == "12" ? 12 : 16;
    } else if (name == "data") {
      if (isSigned_) return std::string("slave attribute \"data\" given twice");
      if (value != "signed" && value != "unsigned") return "data " + quoted + " is not signed or unsigned";
      isSigned_ = value == "signed";
    } else if (name == "range") {
      // range and gain exclude each other, and this one test also catches a second range.
      if (range_ || gain_) return std::string("an analog module has one range or one gain");
      const auto comma = value.find(',');
      // Without a comma this takes the whole value as MIN, and the missing MAX below makes the
      // attribute fail. "0,10" gives 0 and 10; "10,10" is refused because MIN must be strictly
      // below MAX.
      const auto min = ParseDecimal(value.substr(0, comma));
      const auto max = comma == std::string_view::npos ? std::nullopt : ParseDecimal(value.substr(comma + 1));
      if (!min || !max || !(*min < *max)) return "range " + quoted + " is not MIN,MAX with MIN below MAX";
      range_ = std::pair(*min, *max);
    } else {
      if (range_ || gain_) return std::string("an analog module has one range or one gain");
      const auto gain = ParseDecimal(value);
      if (!gain || *gain == 0.0f) return "gain " + quoted + " is not a number other than 0";
      gain_ = *gain;
    }
    return std::nullopt;
  }

  // Fills in the defaults once every attribute has been taken. This cannot happen in Take, because
  // the default range depends on the sign and the attributes may come in any order.
  AnalogFormat Format() const {
    AnalogFormat format;
    format.bits = bits_.value_or(format.bits);
    format.isSigned = isSigned_.value_or(true);
    if (gain_) {
      format.scale = AnalogFormat::Scale::Gain;
      // With Scale::Gain the min field carries the gain itself and max is unused, held at 0.
      format.min = *gain_;
      format.max = 0.0f;
    } else {
      // With neither range nor gain, data=unsigned alone gives 0 to 10, and no data attribute at
      // all gives -10 to 10.
      const auto [min, max] = range_.value_or(std::pair(format.isSigned ? -10.0f : 0.0f, 10.0f));
      format.min = min;
      format.max = max;
    }
    return format;
  }

 private:
  std::optional<int> bits_;
  std::optional<bool> isSigned_;
  std::optional<std::pair<float, float>> range_;
  std::optional<float> gain_;
};

bool IsAnalog(SlaveKind kind) { return kind == SlaveKind::AnalogInput4 || kind == SlaveKind::AnalogOutput2; }

// Holds the state of one parse: the boards so far, the section being read and the lines where
// things were first described. An object serves for one text only, since Finish moves the boards
// out.
class Parser {
 public:
  Parser(std::string_view name, std::filesystem::path baseFolder) : name_(name), baseFolder_(std::move(baseFolder)) {}

  void Line(std::string_view raw) {
    // Counted before anything can fail, so messages number lines from 1, and 0 is free to mean
    // "not described" in networkLines_ and axisLines_.
    ++line_;
    if (raw.size() > kMaxDescriptionLineLength) {
      Fail("line longer than " + std::to_string(kMaxDescriptionLineLength) + " characters");
    }
    // The comment is cut off before anything else is looked at, so a '#' cannot be part of any
    // value, an EEPROM file name included.
    const std::string_view text = Trim(raw.substr(0, raw.find('#')));
    if (text.empty()) return;
    if (text.front() == '[') return Section(text);
    // The first '=' splits the line; later ones stay in the value, as in "slave = servo-drive
    // axes=2".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) Fail("expected \"key = value\" or a [section], found \"" + std::string(text) + "\"");
    const std::string_view key = Trim(text.substr(0, equals));
    const std::string_view value = Trim(text.substr(equals + 1));
    if (value.empty()) Fail("\"" + std::string(key) + "\" has no value");
    // An open network section takes every key until the next [board] header, so board keys such as
    // "networks" have to come before the first [network n] of their board.
    if (network_ >= 0) return NetworkKey(key, value);
    if (!boards_.empty()) return BoardKey(key, value);
    Fail("\"" + std::string(key) + "\" outside a [board] section");
  }

  std::vector<BoardDescription> Finish() {
    if (boards_.empty()) Fail("no [board] section");
    // No further header will close the last board, so it is checked here.
    CloseBoard();
    return std::move(boards_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { FailAt(line_, what); }
  // Always throws, which [[noreturn]] tells the compiler; callers rely on it when they dereference
  // an optional right after a failed check. CloseBoard passes an earlier line, because its faults
  // show up only after the section has been read.
  [[noreturn]] void FailAt(int line, const std::string& what) const {
    throw std::runtime_error(std::string(name_) + ":" + std::to_string(line) + ": " + what);
  }

  void Section(std::string_view text) {
    // This also stops a lone "[", whose last character is not ']', so the text has at least two
    // characters when 2 is subtracted from its size below.
    if (text.back() != ']') Fail("a section header ends with ']'");
    const std::string_view section = Trim(text.substr(1, text.size() - 2));
    if (section == "board") {
      // The previous board must be checked before the new one is added: CloseBoard works on
      // boards_.back() and on the line records that are reset below.
      if (!boards_.empty()) CloseBoard();
      if (boards_.size() >= kMaxDescribedBoards) Fail("more than " + std::to_string(kMaxDescribedBoards) + " boards");
      boards_.emplace_back();
      boardLine_ = line_;
      axisLines_.clear();
      networkLines_.fill(0);
      network_ = -1;
      return;
    }
    if (section.starts_with("network")) {
      if (boards_.empty()) Fail("[" + std::string(section) + "] outside a [board] section");
      // Whatever follows the seven letters of "network" must be the number, with or without
      // blanks: "network 1" and "network1" both give 1, while "networks 1" fails on the "s".
      const auto index = ParseNumber(Trim(section.substr(7)), layout::kMaxNetworks - 1);
      if (!index) Fail("unknown network in [" + std::string(section) + "]: networks are 0 and 1");
      if (networkLines_[*index] != 0) {
        Fail("network " + std::to_string(*index) + " described twice (first at line " +
             std::to_string(networkLines_[*index]) + ")");
      }
      network_ = static_cast<int>(*index);
      networkLines_[*index] = line_;
      return;
    }
    Fail("unknown section [" + std::string(section) + "]");
  }

  std::uint32_t Number(std::string_view key, std::string_view value, std::uint32_t min, std::uint32_t max) const {
    const auto number = ParseNumber(value, max);
    // ParseNumber enforces the upper limit and only the lower one is left to test here. Callers
    // may narrow the result to a smaller type because max already fits it.
    if (!number || *number < min) {
      Fail(std::string(key) + " \"" + std::string(value) + "\" is not a number from " + std::to_string(min) + " to " +
           std::to_string(max));
    }
    return *number;
  }

  void BoardKey(std::string_view key, std::string_view value) {
    // The keys write straight into the board being described, so a key given again replaces the
    // earlier value.
    BoardDescription& board = boards_.back();
    if (key == "id-switch") {
      board.idSwitch = static_cast<std::uint8_t>(Number(key, value, 0, 15));
    } else if (key == "networks") {
      board.networkCount = static_cast<int>(Number(key, value, 1, layout::kMaxNetworks));
    } else if (key == "subsystem-id") {
      board.subsystemId = static_cast<std::uint16_t>(Number(key, value, 0, 0xFFFF));
    } else {
      Fail("unknown board key \"" + std::string(key) + "\" (id-switch, networks, subsystem-id)");
    }
  }

  void NetworkKey(std::string_view key, std::string_view value) {
    NetworkDescription& network = boards_.back().networks[static_cast<std::size_t>(network_)];
    if (key == "cycle-time") {
      // The limits come from CycleSource, so a description cannot ask for a period outside the
      // bounds declared there.
      network.cycleTime = std::chrono::microseconds(
          Number(key, value, static_cast<std::uint32_t>(CycleSource::kMinPeriod.count()),
                 static_cast<std::uint32_t>(CycleSource::kMaxPeriod.count())));
    } else if (key == "slave") {
      if (network.slaves.size() >= static_cast<std::size_t>(layout::kMaxSlaves)) {
        Fail("more than " + std::to_string(layout::kMaxSlaves) + " slaves on a network");
      }
      // The serial number counts from 1 within the network: the third slave line gets 3, which
      // DefaultSlave receives and a serial= attribute can replace.
      network.slaves.push_back(Slave(value, static_cast<std::uint32_t>(network.slaves.size() + 1)));
    } else if (key == "cable-delay") {
      network.cableDelayNs = Number(key, value, 0, kMaxTimingNs);
    } else if (key == "forward-delay") {
      network.forwardDelayNs = Number(key, value, 0, kMaxTimingNs);
    } else if (key == "redundancy") {
      // Unlike the plain numbers of a network, a second redundancy cable is refused rather than
      // replacing the first.
      if (network.redundancy) Fail("redundancy given twice");
      network.redundancy = PortOf(key, value);
    } else if (key == "axis") {
      AxisLine(network, value);
    } else if (key == "signal") {
      SignalLine(network, value);
    } else {
      Fail("unknown network key \"" + std::string(key) +
           "\" (cycle-time, slave, axis, signal, cable-delay, forward-delay, redundancy)");
    }
  }

  // The first word of `value` as a number below `count`, and the rest.
  std::pair<int, std::string_view> Numbered(std::string_view value, std::string_view what, int count) const {
    const auto end = value.find_first_of(" \t");
    // The bound of 0xFFFF keeps the cast to int below from changing the value. For "1
    // home=-4000,800" the result is 1 and " home=-4000,800", leading blank included.
    const auto number = ParseNumber(value.substr(0, end), 0xFFFF);
    if (!number || static_cast<int>(*number) >= count) {
      Fail(std::string(what) + " \"" + std::string(value.substr(0, end)) + "\" is not one of the slave's (0 to " +
           std::to_string(count - 1) + ")");
    }
    return {static_cast<int>(*number), end == std::string_view::npos ? std::string_view{} : value.substr(end)};
  }

  // "axis = N attribute=value ...": the machine around axis N of the servo drive listed last.
  void AxisLine(NetworkDescription& network, std::string_view value) {
    if (network.slaves.empty() || network.slaves.back().kind != SlaveKind::ServoDrive) {
      Fail("an axis line follows the line of the servo-drive it describes");
    }
    SlaveDescription& slave = network.slaves.back();
    const auto [axis, attributes] = Numbered(value, "axis", slave.axes);
    // The slave count at this moment identifies the last slave, so axis 0 of the second drive has
    // a different key from axis 0 of the first. operator[] creates a missing entry as 0, meaning
    // not described yet.
    int& first = axisLines_[{network_, network.slaves.size(), axis}];
    if (first != 0) Fail("axis " + std::to_string(axis) + " described twice (first at line " + std::to_string(first) + ")");
    first = line_;
    if (auto fault = ReadAxisAttributes(attributes, slave.machines[static_cast<std::size_t>(axis)])) Fail(*fault);
  }

  // "signal = CHANNEL SHAPE attribute=value ...": what an input of the module listed last reads.
  void SignalLine(NetworkDescription& network, std::string_view value) {
    // The module's channel counts decide how the line is read: any analog input makes it an analog
    // signal, otherwise its digital inputs are used. A slave with neither, such as an output
    // module, cannot have a signal line.
    const IoChannels channels = network.slaves.empty() ? IoChannels{} : IoChannelsOf(network.slaves.back());
    const bool analog = channels.analogInputs > 0;
    if (channels.digitalInputs == 0 && !analog) Fail("a signal line follows the line of the input module it describes");
    SlaveDescription& slave = network.slaves.back();
    const auto [channel, text] = Numbered(value, "input", analog ? channels.analogInputs : channels.digitalInputs);
    // Each input takes at most one signal, compared by channel within this slave only.
    for (const InputSignal& signal : slave.signals) {
      if (signal.channel == channel) Fail("input " + std::to_string(channel) + " has a signal already");
    }
    InputSignal signal;
    signal.channel = channel;
    if (auto fault = ReadInputSignal(text, analog, signal)) Fail(*fault);
    // Added only after ReadInputSignal has accepted it, with channel already checked against the
    // module's input count.
    slave.signals.push_back(signal);
  }

  // "J:P": port P of slave J.
  PortRef PortOf(std::string_view key, std::string_view value) const {
    const auto colon = value.find(':');
    // A missing colon makes both parts empty, so one message covers every malformed form. "3:1"
    // gives slave 3, port 1; blanks around the colon are refused. Only the form and the number
    // ranges are checked here, not whether that slave is in the list.
    const auto slave = colon == std::string_view::npos ? std::nullopt
                                                       : ParseNumber(value.substr(0, colon), layout::kMaxSlaves - 1);
    const auto port = colon == std::string_view::npos ? std::nullopt
                                                      : ParseNumber(value.substr(colon + 1), kMaxSlavePorts - 1);
    if (!slave || !port) {
      Fail(std::string(key) + " \"" + std::string(value) + "\" is not SLAVE:PORT (a slave listed before, port 0-" +
           std::to_string(kMaxSlavePorts - 1) + ")");
    }
    return PortRef{*slave, static_cast<int>(*port)};
  }

  // Decimal only, with an optional minus: "-25000" is accepted, "+5" and "0x10" are not.
  static std::optional<std::int64_t> ParseSigned(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }

  // The slave described by `value`, the `serial`-th of its network (from 1).
  SlaveDescription Slave(std::string_view value, std::uint32_t serial) const {
    const auto kindEnd = value.find_first_of(" \t");
    const std::string_view kindName = value.substr(0, kindEnd);
    const auto kind = SlaveKindNamed(kindName);
    if (!kind) {
      Fail("unknown slave kind \"" + std::string(kindName) +
           "\" (servo-drive, digital-input-8, digital-input-16, digital-input-32, digital-output-8, "
           "digital-output-16, digital-output-32, analog-input-4, analog-output-2)");
    }
    // Numbers by name; the others are read on their own below.
    constexpr std::array<std::string_view, 13> kNames{"axes",        "vendor",        "product",  "revision",
                                                      "serial",      "station",       "alias",    "ports",
                                                      "in",          "cable-delay",   "forward-delay",
                                                      "max-speed",   "max-acceleration"};
    // Indexed like kNames, and the positions are used as bare numbers from here on (0 axes, 1-4
    // identity, 5 station, 6 alias, 7 ports, 8 in, 9-10 delays, 11-12 speed and acceleration).
    // Changing the order of the names means changing every one of those numbers.
    std::array<std::optional<std::uint32_t>, kNames.size()> attributes;
    std::optional<std::string_view> eeprom, from, clock, dc, dcSync, targets;
    // Attributes that are not plain numbers, each with the variable that receives it. The stored
    // views point into the line being read, so they are used up before this method returns.
    const std::array<std::pair<std::string_view, std::optional<std::string_view>*>, 6> kTexts{
        {{"eeprom", &eeprom}, {"from", &from}, {"clock", &clock}, {"dc", &dc}, {"dc-sync", &dcSync}, {"targets", &targets}}};
    AnalogAttributes analog;
    std::string_view rest = kindEnd == std::string_view::npos ? std::string_view{} : value.substr(kindEnd);
    // Takes one blank-separated word per turn. An attribute therefore cannot contain blanks: "axes
    // = 2" becomes three words, and the first fails for lack of an '='.
    while (!(rest = Trim(rest)).empty()) {
      const auto end = rest.find_first_of(" \t");
      const std::string_view attribute = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
      const auto equals = attribute.find('=');
      const std::string_view name = attribute.substr(0, equals);
      const std::string_view text = equals == std::string_view::npos ? std::string_view{} : attribute.substr(equals + 1);
      // The other text attributes refuse an empty value where they are interpreted below; an empty
      // file name needs its own check, or the path would name just the base folder.
      if (name == "eeprom" && equals != std::string_view::npos && text.empty()) Fail("\"eeprom\" names no file");
      bool known = false;
      for (const auto& [textName, slot] : kTexts) {
        if (textName != name || equals == std::string_view::npos) continue;
        if (*slot) Fail("slave attribute \"" + std::string(name) + "\" given twice");
        *slot = text;
        known = true;
      }
      if (known) continue;
      if (equals != std::string_view::npos && AnalogAttributes::Names(name)) {
        if (auto fault = analog.Take(name, attribute.substr(equals + 1))) Fail(*fault);
        continue;
      }
      std::size_t which = 0;
      while (which < kNames.size() && kNames[which] != name) ++which;
      if (which == kNames.size() || equals == std::string_view::npos) {
        Fail("unknown slave attribute \"" + std::string(attribute) +
             "\" (axes, vendor, product, revision, serial, station, alias, eeprom, ports, from, in, cable-delay, "
             "forward-delay, clock, dc, dc-sync, bits, data, range, gain, max-speed, max-acceleration as name=value, "
             "targets=board|sdo)");
      }
      if (attributes[which]) Fail("slave attribute \"" + std::string(name) + "\" given twice");
      // Identity numbers, max-speed and max-acceleration may use all 32 bits. The rest stop at
      // 0xFFFF, which protects the 16-bit casts of station and alias, unless the switch sets a
      // tighter limit.
      const bool wide = (which >= 1 && which <= 4) || which >= 11;
      std::uint32_t min = 0;
      std::uint32_t max = wide ? 0xFFFFFFFFu : 0xFFFFu;
      switch (which) {
        case 0: min = 1; max = kMaxAxesPerDrive; break;
        case 7: min = kMinSlavePorts; max = kMaxSlavePorts; break;
        case 8: max = kMaxSlavePorts - 1; break;
        case 9: case 10: max = kMaxTimingNs; break;
        case 11: case 12: min = 1; break;
        default: break;
      }
      attributes[which] = Number(name, text, min, max);
    }
    // These checks test whether an attribute is present, so even a value equal to the default,
    // such as axes=1 on an input module, is refused.
    if (attributes[0] && *kind != SlaveKind::ServoDrive) Fail("only a servo-drive has axes");
    if (targets && *kind != SlaveKind::ServoDrive) Fail("only a servo-drive has targets");
    if ((attributes[11] || attributes[12]) && *kind != SlaveKind::ServoDrive) {
      Fail("only a servo-drive has max-speed and max-acceleration");
    }
    if (analog.Given() && !IsAnalog(*kind)) Fail("only an analog module has bits, data, range and gain");

    // Starts from the defaults for the kind; what follows overrides only what the line gave,
    // except that the station address becomes 0 when absent.
    SlaveDescription slave = DefaultSlave(*kind, static_cast<int>(attributes[0].value_or(1)), serial);
    slave.stationAddress = static_cast<std::uint16_t>(attributes[5].value_or(0));
    if (IsAnalog(*kind)) slave.analog = analog.Format();
    if (targets) {
      if (*targets != "board" && *targets != "sdo") Fail("targets \"" + std::string(*targets) + "\" is not board or sdo");
      slave.boardDriveTargets = *targets == "board";
    }
    slave.ports = static_cast<int>(attributes[7].value_or(static_cast<std::uint32_t>(slave.ports)));
    slave.inPort = static_cast<int>(attributes[8].value_or(0));
    // Set only when given, so that the network-wide cable-delay and forward-delay can apply to the
    // other slaves.
    if (attributes[9]) slave.cableDelayNs = *attributes[9];
    if (attributes[10]) slave.forwardDelayNs = *attributes[10];
    slave.maxSpeed = attributes[11];
    slave.maxAcceleration = attributes[12];
    // from=master only confirms what holds for the first slave anyway, so nothing is stored.
    if (from && *from == "master") {
      if (serial != 1) Fail("only the first slave is cabled to the board (from=master)");
    } else if (from) {
      slave.from = PortOf("from", *from);
    }
    if (clock) {
      slave.clockOffsetNs = ParseSigned(*clock);
      if (!slave.clockOffsetNs) Fail("clock \"" + std::string(*clock) + "\" is not a signed number of nanoseconds");
    }
    if (dc) {
      // "64" matches none of the assignments and keeps the kind that DefaultSlave set.
      if (*dc == "none") {
        slave.dc = DcKind::None;
      } else if (*dc == "32") {
        slave.dc = DcKind::Bits32;
      } else if (*dc != "64") {
        Fail("dc \"" + std::string(*dc) + "\" is none, 32 or 64");
      }
    }
    if (dcSync) {
      if (*dcSync != "0" && *dcSync != "1") Fail("dc-sync \"" + std::string(*dcSync) + "\" is 0 or 1");
      slave.dcSync = *dcSync == "1";
    }
    if (eeprom) {
      // These are the positions of vendor, product, revision, serial and alias in kNames. The
      // image supplies them, so giving both is refused instead of letting one silently win.
      for (const std::size_t which : {1u, 2u, 3u, 4u, 6u}) {
        if (attributes[which]) {
          Fail("slave attribute \"" + std::string(kNames[which]) + "\" and \"eeprom\": the image gives the identity and alias");
        }
      }
      if (dcSync) Fail("slave attribute \"dc-sync\" and \"eeprom\": the image says whether the DC SYNC unit is used");
      std::filesystem::path path{std::string(*eeprom)};
      // Relative paths start at the base folder, not at the process's working directory, so a
      // description and its images can be moved together.
      if (path.is_relative()) path = baseFolder_ / path;
      try {
        // Returns here, so the identity and alias assignments below do not run for a slave with an
        // image.
        return WithEepromImage(std::move(slave), ReadEepromImage(path));
      } catch (const std::runtime_error& fault) {
        // The caught message knows only the image; Fail adds the description's name and line.
        Fail(fault.what());
      }
    }
    slave.identity.vendorId = attributes[1].value_or(slave.identity.vendorId);
    slave.identity.productCode = attributes[2].value_or(slave.identity.productCode);
    slave.identity.revision = attributes[3].value_or(slave.identity.revision);
    slave.identity.serial = attributes[4].value_or(slave.identity.serial);
    slave.alias = static_cast<std::uint16_t>(attributes[6].value_or(0));
    return slave;
  }

  // Checks the board described last, as the board itself will.
  void CloseBoard() {
    BoardDescription& board = boards_.back();
    // A section for network 1 on a board with networks = 1 is reported at that section's header,
    // the line to change, rather than at the [board] line.
    for (int network = board.networkCount; network < layout::kMaxNetworks; ++network) {
      if (const int line = networkLines_[static_cast<std::size_t>(network)]; line != 0) {
        FailAt(line, "network " + std::to_string(network) + " described but the board has " +
                         std::to_string(board.networkCount) + " network(s)");
      }
    }
    for (int network = 0; network < board.networkCount; ++network) {
      // Run per network before the whole-board check, so that a layout fault is reported at the
      // network's own header.
      if (auto fault = LayOutProcessData(board.networks[static_cast<std::size_t>(network)])) {
        FailAt(networkLines_[static_cast<std::size_t>(network)], *fault);
      }
    }
    if (auto fault = CheckBoardDescription(board)) FailAt(boardLine_, *fault);
  }

  // A view only: the caller's name must outlive the parser.
  std::string_view name_;
  std::filesystem::path baseFolder_;  // where relative EEPROM image paths start
  int line_ = 0;
  std::vector<BoardDescription> boards_;
  int boardLine_ = 0;
  // Header line of each network of the current board, 0 while it has none; used to detect
  // duplicates and to place CloseBoard's messages.
  std::array<int, layout::kMaxNetworks> networkLines_{};
  int network_ = -1;  // the [network n] section being read, or -1
  // Where each drive axis of the board was described: (network, slave count then, axis).
  std::map<std::tuple<int, std::size_t, int>, int> axisLines_;
};

}  // namespace

std::vector<BoardDescription> ParseBoardDescriptions(std::istream& text, std::string_view name,
                                                     const std::filesystem::path& baseFolder) {
  Parser parser(name, baseFolder);
  std::string line;
  while (std::getline(text, line)) parser.Line(line);
  // std::getline stops in the same way at the end and on a read error. Without this test a text
  // cut short by an error would pass as complete.
  if (text.bad()) throw std::runtime_error(std::string(name) + ": read error");
  return parser.Finish();
}

std::vector<BoardDescription> ReadBoardDescriptionFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error(path.string() + ": " + error.message());
  // Tested before the file is opened, so a file over the limit is never read.
  if (size > kMaxDescriptionFileBytes) {
    throw std::runtime_error(path.string() + ": larger than " + std::to_string(kMaxDescriptionFileBytes) + " bytes");
  }
  std::ifstream file(path);
  if (!file) throw std::runtime_error(path.string() + ": cannot be opened");
  // The temporary string from path.string() lives until this full expression ends, which covers
  // the whole parse.
  return ParseBoardDescriptions(file, path.string(), path.parent_path());
}

}  // namespace sim

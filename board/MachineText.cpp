/*
 * Reads the text of a board description into an AxisMachine or an InputSignal. Each reader fills a
 * local copy word by word, then checks what concerns several words together, and last asks the
 * matching Check function about the whole. The caller's object is assigned after all of that has
 * passed, so a fault leaves it as it was. The helpers return an empty optional on bad text, and
 * the readers turn that into a message naming the attribute.
 */
#include "MachineText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <vector>

namespace sim {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Decimal only. Refuses empty text, a number outside the type's range and leftover characters, so
// "0x10" fails at the x.
template <class Number>
std::optional<Number> ParseWhole(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseReal(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan", which no signal level can use, so they are refused here.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "A,B": two counts.
std::optional<std::pair<std::int32_t, std::int32_t>> ParsePair(std::string_view text) {
  // Splits at the first comma. A second one, as in "500,1000,3", stays in the second part and
  // fails there as a leftover.
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto first = ParseWhole<std::int32_t>(text.substr(0, comma));
  const auto second = ParseWhole<std::int32_t>(text.substr(comma + 1));
  if (!first || !second) return std::nullopt;
  return std::pair(*first, *second);
}

// "POS:rising,POS:falling,...".
std::optional<std::vector<InputEdge>> ParseEdges(std::string_view text) {
  std::vector<InputEdge> edges;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // Moves on before the item is examined; without a comma the rest becomes empty and the loop
    // ends.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const auto colon = item.find(':');
    // The limit is tested before adding, so item kMaxProbeEdges + 1 is refused. The order of the
    // edges is left to CheckInputEdges.
    if (colon == std::string_view::npos || edges.size() >= kMaxProbeEdges) return std::nullopt;
    const auto position = ParseWhole<std::int32_t>(item.substr(0, colon));
    const std::string_view kind = item.substr(colon + 1);
    if (!position || (kind != "rising" && kind != "falling")) return std::nullopt;
    edges.push_back({*position, kind == "rising"});
  }
  if (edges.empty()) return std::nullopt;
  return edges;
}

}  // namespace

std::optional<std::string> ReadAxisAttributes(std::string_view attributes, AxisMachine& machine) {
  // Starts from the caller's machine, so attributes that are not named keep their values.
  AxisMachine read = machine;
  std::set<std::string, std::less<>> seen;
  // Held back until all words are read, as "home" replaces the whole switch. This way
  // "home-active=low home=500,1000" and the reverse order give the same result.
  std::optional<bool> activeLow;
  auto fault = ForEachWord(attributes, [&](std::string_view word) -> std::optional<std::string> {
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // The split keeps an absent "=" from reaching substr: npos + 1 wraps to 0 and would give the
    // whole word as the value.
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : word.substr(equals + 1);
    if (equals == std::string_view::npos || value.empty()) {
      return "axis attribute " + Quoted(word) +
             " is not name=value (home, home-active, limit-n, limit-p, index, probe0, probe1, lag)";
    }
    // emplace reports whether the name was new, so a repeated attribute is a fault rather than the
    // later one winning.
    if (!seen.emplace(name).second) return "axis attribute " + Quoted(name) + " given twice";
    const bool none = value == "none";
    if (name == "home") {
      const auto pair = none ? std::nullopt : ParsePair(value);
      if (!none && !pair) return "home " + Quoted(value) + " is not POSITION,WIDTH in counts or none";
      // Cleared first, which is all that "none" needs. A new pair builds a fresh switch whose
      // activeLow is false until home-active is applied.
      read.homeSwitch.reset();
      if (pair) read.homeSwitch = HomeSwitchDescription{pair->first, pair->second};
    } else if (name == "home-active") {
      if (value != "high" && value != "low") return "home-active " + Quoted(value) + " is not high or low";
      activeLow = value == "low";
    } else if (name == "limit-n" || name == "limit-p") {
      const auto position = none ? std::nullopt : ParseWhole<std::int32_t>(value);
      if (!none && !position) return std::string(name) + " " + Quoted(value) + " is not a position in counts or none";
      (name == "limit-n" ? read.negativeLimit : read.positiveLimit) = position;
    } else if (name == "index") {
      const auto pair = none ? std::nullopt : ParsePair(value);
      if (!none && !pair) return "index " + Quoted(value) + " is not SPACING,PHASE in counts or none";
      read.index.reset();
      if (pair) read.index = IndexPulseDescription{pair->first, pair->second};
    } else if (name == "probe0" || name == "probe1") {
      // "none" gives an optional holding an empty list, a probe without edges, while an empty
      // optional means the text could not be read.
      const auto edges = none ? std::optional<std::vector<InputEdge>>(std::vector<InputEdge>{}) : ParseEdges(value);
      if (!edges) {
        return std::string(name) + " " + Quoted(value) + " is not POSITION:rising|falling,... (at most " +
               std::to_string(kMaxProbeEdges) + " edges) or none";
      }
      read.probes[name == "probe0" ? 0 : 1] = *edges;
    } else if (name == "lag") {
      const auto lag = ParseWhole<std::uint32_t>(value);
      if (!lag || *lag > kMaxServoLagUs) {
        return "lag " + Quoted(value) + " is not a time constant from 0 to " + std::to_string(kMaxServoLagUs) + " us";
      }
      read.servoLagUs = *lag;
    } else {
      return "unknown axis attribute " + Quoted(name) +
             " (home, home-active, limit-n, limit-p, index, probe0, probe1, lag)";
    }
    return std::nullopt;
  });
  if (fault) return fault;
  if (activeLow) {
    // Judges the final state: the switch may be missing because of "home=none" here or because the
    // caller's machine had none.
    if (!read.homeSwitch) return std::string("home-active for an axis without a home switch");
    read.homeSwitch->activeLow = *activeLow;
  }
  // Catches what single attributes cannot show, such as limit-n=100 with a positive limit of 50,
  // even if that one was there before.
  if (auto wrong = CheckAxisMachine(read)) return wrong;
  machine = read;
  return std::nullopt;
}

std::optional<std::string> ReadInputSignal(std::string_view text, bool analog, InputSignal& signal) {
  using Shape = InputSignal::Shape;
  InputSignal read;
  // The channel is the caller's; everything else starts from the defaults, so no setting of an
  // earlier signal survives.
  read.channel = signal.channel;
  read.analog = analog;
  std::set<std::string, std::less<>> seen;
  bool shapeRead = false;
  auto fault = ForEachWord(text, [&](std::string_view word) -> std::optional<std::string> {
    // The first word is the shape. It has to be known before the attributes, as it decides which
    // of them fit.
    if (!shapeRead) {
      shapeRead = true;
      struct ShapeName {
        std::string_view name;
        Shape shape;
        double level;
      };
      static constexpr ShapeName kDigital[] = {{"high", Shape::Constant, 1.0}, {"low", Shape::Constant, 0.0},
                                               {"toggle", Shape::SquareWave, 0.0}, {"pulses", Shape::Pulses, 0.0}};
      static constexpr ShapeName kAnalog[] = {{"constant", Shape::Constant, 0.0}, {"sine", Shape::Sine, 0.0},
                                              {"ramp", Shape::Ramp, 0.0}};
      // The two tables differ in length, so a span gives them one type. Digital and analog shapes
      // do not mix: "sine" is unknown for a digital input.
      const std::span<const ShapeName> names = analog ? std::span<const ShapeName>(kAnalog) : kDigital;
      const auto found = std::find_if(names.begin(), names.end(), [&](const ShapeName& n) { return n.name == word; });
      if (found == names.end()) {
        return "unknown signal " + Quoted(word) +
               (analog ? std::string(" (constant, sine, ramp)") : std::string(" (high, low, toggle, pulses)"));
      }
      read.shape = found->shape;
      // The level matters for "high" and "low", which take no attributes; elsewhere it is 0 until
      // a value or an offset replaces it.
      read.value = found->level;
      return std::nullopt;
    }
    const auto equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : word.substr(equals + 1);
    if (equals == std::string_view::npos || value.empty()) return "signal attribute " + Quoted(word) + " is not name=value";
    if (!seen.emplace(name).second) return "signal attribute " + Quoted(name) + " given twice";
    const bool counted = name == "period" || name == "width" || name == "count";
    const bool real = name == "value" || name == "amplitude" || name == "offset" || name == "from" || name == "to";
    // Which attribute goes with which shape. "value" needs an analog constant, so "high value=1"
    // is refused.
    const bool fits = (name == "period" && read.shape != Shape::Constant) ||
                      ((name == "width" || name == "count") && read.shape == Shape::Pulses) ||
                      (name == "value" && read.shape == Shape::Constant && analog) ||
                      ((name == "amplitude" || name == "offset") && read.shape == Shape::Sine) ||
                      ((name == "from" || name == "to") && read.shape == Shape::Ramp);
    // Tested before `fits`, so a misspelt name is called unknown rather than unsuited to the
    // signal.
    if (!counted && !real) return "unknown signal attribute " + Quoted(name);
    if (!fits) return "this signal takes no " + Quoted(name);
    if (counted) {
      const auto number = ParseWhole<std::uint32_t>(value);
      if (!number) return std::string(name) + " " + Quoted(value) + " is not a number of cycles";
      (name == "period" ? read.period : name == "width" ? read.width : read.count) = *number;
    } else {
      // "value" and "offset" share one field: "sine offset=5 amplitude=3 period=1000" stores 5 in
      // `value`, 3 in `amplitude`.
      const auto number = ParseReal(value);
      if (!number) return std::string(name) + " " + Quoted(value) + " is not a number";
      (name == "value" || name == "offset" ? read.value : name == "amplitude" ? read.amplitude
                                                                           : name == "from" ? read.from : read.to) = *number;
    }
    return std::nullopt;
  });
  if (fault) return fault;
  // Empty text has no first word, so no shape was read.
  if (!shapeRead) return std::string("a signal names its shape");
  // These tests look at the names given, not at the numbers, so a missing period is told apart
  // from period=0. An omitted count stays 0, pulses without end.
  if (read.shape != Shape::Constant && !seen.contains("period")) return std::string("this signal needs a period");
  if (read.shape == Shape::Pulses && !seen.contains("width")) return std::string("pulses need a width");
  if (read.shape == Shape::Constant && analog && !seen.contains("value")) return std::string("a constant needs a value");
  if (auto wrong = CheckInputSignal(read)) return wrong;
  signal = read;
  return std::nullopt;
}

}  // namespace sim

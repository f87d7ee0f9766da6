#pragma once
// The machine and input-signal lines of a board description file (see
// BoardDescriptionFile.h), read into their descriptions:
//
//   axis = 0 home=500,1000 home-active=low limit-n=-30000 limit-p=30000 index=250,125
//            probe0=2000:rising,2600:falling probe1=none lag=200
//   signal = 2 toggle period=100
//   signal = 3 pulses period=50 width=5 count=10
//   signal = 1 sine amplitude=5 period=1000 offset=0
//
// Each reader returns what is wrong with its text, or nothing; the
// description changes only when nothing is wrong.

#include <optional>
#include <string>
#include <string_view>

#include "InputSignal.h"
#include "MachineDescription.h"

namespace sim {

// The attributes of an axis line (after its axis number), applied over `machine`.
std::optional<std::string> ReadAxisAttributes(std::string_view attributes, AxisMachine& machine);

// A signal line's text after its channel: the shape, then its attributes.
// `analog`: the channel is an analog input.
std::optional<std::string> ReadInputSignal(std::string_view text, bool analog, InputSignal& signal);

// The words of `text`, split at spaces and tabs, handed to `each` until it
// returns a fault.
template <class Each>
std::optional<std::string> ForEachWord(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const auto end = text.find_first_of(" \t");
    if (auto fault = each(text.substr(0, end))) return fault;
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
  }
  return std::nullopt;
}

}  // namespace sim

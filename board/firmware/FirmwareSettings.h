#pragma once
// What the firmware keeps for a network beyond its configuration: the
// options the network commands set (STM, redundancy support) and, per
// slave index, the items the slave commands set (the ESC watchdog time and
// the slave information items). A firmware restart forgets them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sim {

struct SlaveSettings {
  // The ESC watchdog time the board keeps for the slave, in ms.
  static constexpr std::int32_t kDefaultEscWatchdogMs = 100;
  // Information items a slave may hold; more are refused.
  static constexpr std::size_t kMaxInfoItems = 256;

  std::int32_t escWatchdogMs = kDefaultEscWatchdogMs;
  std::map<std::int32_t, std::int32_t> infoItems;  // id -> value; an item never set reads 0
};

class FirmwareSettings {
 public:
  explicit FirmwareSettings(std::size_t slaves) : slaves_(slaves) {}

  std::uint8_t stm = 0;         // as command 1052 set it
  std::uint8_t redundancy = 0;  // as command 29 set it

  // The settings of slave index `slave`, or null past the network's slaves.
  SlaveSettings* Slave(std::size_t slave) { return slave < slaves_.size() ? &slaves_[slave] : nullptr; }
  const SlaveSettings* Slave(std::size_t slave) const { return slave < slaves_.size() ? &slaves_[slave] : nullptr; }

  void Clear() { *this = FirmwareSettings(slaves_.size()); }

 private:
  std::vector<SlaveSettings> slaves_;
};

}  // namespace sim

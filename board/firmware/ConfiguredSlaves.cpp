/*
 * Turns stored slave records into the addresses and process data mappings the virtual slaves work
 * with. CheckConfiguredSlaves must pass before ConfigureSlaves runs; both take the count and the
 * mappings from the same helpers, so what was checked is what gets set. RestoreSlaves goes back to
 * the descriptions.
 */
#include "firmware/ConfiguredSlaves.h"

#include <algorithm>

#include "firmware/ConfigRecords.h"
#include "slaves/VirtualSlave.h"

namespace sim {

namespace {

// Records and slaves may differ in number, and only pairs count: 5 records on a line of 3 slaves
// configure 3.
std::size_t ConfiguredCount(const NetworkConfig& config, const VirtualNetwork& network) {
  return std::min<std::size_t>(config.SlaveCount(), network.SlaveCount());
}

}  // namespace

std::vector<FmmuMapping> MappingsOf(const TEcSlaveCfg& record) {
  std::vector<FmmuMapping> mappings;
  for (const TEcFmmuCfg& fmmu : record.FMMU) {
    // An FMMU counts only with a nonzero length and bit 0 of Activate set.
    if (fmmu.Len == 0 || (fmmu.Activate & 1u) == 0) continue;
    if (fmmu.Type != cfg::kFmmuRead && fmmu.Type != cfg::kFmmuWrite) continue;
    mappings.push_back({fmmu.StaLAddr, fmmu.Len, fmmu.StaPAddr,
                        fmmu.Type == cfg::kFmmuRead ? FmmuMapping::Direction::Input : FmmuMapping::Direction::Output});
  }
  return mappings;
}

std::optional<std::string> CheckConfiguredSlaves(const NetworkConfig& config, const VirtualNetwork& network) {
  const std::size_t count = ConfiguredCount(config, network);
  for (std::size_t index = 0; index < count; ++index) {
    SlaveDescription configured = network.Slave(index).Description();
    // The check works on a copy of the description, so the slave stays unchanged. A missing record
    // stands as a zeroed one, which yields no mappings.
    configured.mappings = MappingsOf(config.Slave(index).value_or(TEcSlaveCfg{}));
    if (auto fault = CheckSlaveDescription(configured)) return "slave record " + std::to_string(index) + ": " + *fault;
  }
  return std::nullopt;
}

void ConfigureSlaves(const NetworkConfig& config, VirtualNetwork& network) {
  const std::size_t count = ConfiguredCount(config, network);
  for (std::size_t index = 0; index < network.SlaveCount(); ++index) {
    VirtualSlave& slave = network.Slave(index);
    if (index >= count) {
      // Clears mappings left from an earlier, longer configuration.
      slave.SetMappings({});
      continue;
    }
    const TEcSlaveCfg record = config.Slave(index).value_or(TEcSlaveCfg{});
    slave.SetRegister16(esc::kStationAddress, record.PhysAddr);
    if (record.AliasReg == esc::kStationAlias) slave.SetRegister16(esc::kStationAlias, record.AliasVal);
    slave.SetMappings(MappingsOf(record));
  }
}

void RestoreSlaves(VirtualNetwork& network) {
  for (VirtualSlave& slave : network.Slaves()) slave.RestoreDescription();
}

}  // namespace sim

#pragma once
// Configuring a network's slaves from the slave records of a committed
// configuration. Record i configures the slave at line position i (the
// slave index the board publishes states by); the records' position
// addresses are carried, not used. A configured slave takes the record's
// station address (register 0x0010), its alias when the record names the
// alias register 0x0012, and as process data exactly the record's active
// FMMUs of type 1 (input) or 2 (output), replacing the description's
// layout. Slaves beyond the configured count exchange no process data.

#include <optional>
#include <string>
#include <vector>

#include "firmware/NetworkConfig.h"
#include "SlaveDescription.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

// The mappings a slave record gives.
std::vector<FmmuMapping> MappingsOf(const TEcSlaveCfg& record);

// What keeps `config` from configuring `network`'s slaves (a mapping
// outside the images or the slave's process RAM), or nothing.
std::optional<std::string> CheckConfiguredSlaves(const NetworkConfig& config, const VirtualNetwork& network);

// Configures the slaves; `config` passed CheckConfiguredSlaves.
void ConfigureSlaves(const NetworkConfig& config, VirtualNetwork& network);

// Every slave back to its description.
void RestoreSlaves(VirtualNetwork& network);

}  // namespace sim

#pragma once
// The configuration a network's firmware keeps: the network header, 16
// output and 16 input PDO logic sections, up to 1000 slave records, the
// four channel-map tables, each slave's ESC data items, the configured
// slave count and the host-configuration flag. Records are kept byte for
// byte as they were set; a record never set reads as zeros. Setters refuse
// an index outside its table and change nothing then. Not thread-safe: the
// network's engine guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "firmware/ConfigRecords.h"

namespace sim {

struct EscdItem {
  std::uint16_t dataType = 0;
  std::uint16_t dataSize = 0;  // as the item's head gave it
  std::vector<std::uint8_t> data;
};

class NetworkConfig {
 public:
  // Data bytes of ESC data items the network keeps at most, all slaves together.
  static constexpr std::size_t kMaxEscdBytes = 4u << 20;
  // ESC data items it keeps at most, all slaves together.
  static constexpr std::size_t kMaxEscdItems = 1u << 16;

  // Forgets every record: a new configuration starts.
  void Clear();

  const TEcNetCfgHeader& Header() const { return header_; }
  // Takes the header; its counts set the configured slave count.
  void SetHeader(const TEcNetCfgHeader& header);

  // Sections: `output` selects the table; false for an index beyond 15.
  bool SetSection(bool output, std::size_t index, const TEcPdoLogicSect& section);
  std::optional<TEcPdoLogicSect> Section(bool output, std::size_t index) const;
  // The input sections the header counts, in index order.
  std::span<const TEcPdoLogicSect> InputSections() const;

  bool SetSlave(std::size_t index, const TEcSlaveCfg& slave);
  std::optional<TEcSlaveCfg> Slave(std::size_t index) const;

  // Channel maps: `type` 0-3, the record's bytes (8 or 16).
  bool SetChanMap(std::uint8_t type, std::size_t index, std::span<const std::uint8_t> record);
  // The map's bytes; nothing for a type or index outside the tables.
  std::optional<std::span<const std::uint8_t>> ChanMap(std::uint8_t type, std::size_t index) const;

  enum class ItemResult { Stored, BadIndex, Full };
  ItemResult AddEscdItem(std::size_t slave, EscdItem item);
  // The slave's items in the order they came (empty beyond the table).
  std::span<const EscdItem> EscdItems(std::size_t slave) const;

  // The configured slave count: the header's, or what command 23 set.
  std::uint32_t SlaveCount() const { return slaveCount_; }
  bool SetSlaveCount(std::uint32_t count);

  std::uint32_t HostConfigFlag() const { return hostConfigFlag_; }
  void SetHostConfigFlag(std::uint32_t value) { hostConfigFlag_ = value; }

 private:
  using MapBytes = std::array<std::uint8_t, sizeof(TEcAioChanMap)>;

  TEcNetCfgHeader header_{};
  std::array<TEcPdoLogicSect, cfg::kMaxPdoSections> outputSections_{};
  std::array<TEcPdoLogicSect, cfg::kMaxPdoSections> inputSections_{};
  std::vector<TEcSlaveCfg> slaves_;  // grows to the highest index set
  std::array<std::array<MapBytes, cfg::kMaxChanMaps>, cfg::kMapTypes> maps_{};
  std::vector<std::vector<EscdItem>> escdItems_;  // per slave, grows likewise
  std::size_t escdBytes_ = 0;
  std::size_t escdCount_ = 0;
  std::uint32_t slaveCount_ = 0;
  std::uint32_t hostConfigFlag_ = 0;
};

}  // namespace sim

/*
 * Stores one network's configuration records and hands them back, within limits set mostly by the
 * cfg constants. Sections and channel maps have fixed tables, while slave records and ESC data
 * items sit in vectors that grow only as far as the highest index used. Setters check their index
 * before they write, so a refused call leaves the tables as they were.
 */
#include "firmware/NetworkConfig.h"

#include <algorithm>
#include <cstring>

namespace sim {

// Leaves hostConfigFlag_ as it is; NetworkEngine::Restart resets that separately.
void NetworkConfig::Clear() {
  header_ = {};
  outputSections_ = {};
  inputSections_ = {};
  slaves_.clear();
  maps_ = {};
  escdItems_.clear();
  escdBytes_ = 0;
  escdCount_ = 0;
  slaveCount_ = 0;
}

void NetworkConfig::SetHeader(const TEcNetCfgHeader& header) {
  header_ = header;
  slaveCount_ = header.NumSlvs;
}

bool NetworkConfig::SetSection(bool output, std::size_t index, const TEcPdoLogicSect& section) {
  if (index >= cfg::kMaxPdoSections) return false;
  (output ? outputSections_ : inputSections_)[index] = section;
  return true;
}

std::optional<TEcPdoLogicSect> NetworkConfig::Section(bool output, std::size_t index) const {
  if (index >= cfg::kMaxPdoSections) return std::nullopt;
  return (output ? outputSections_ : inputSections_)[index];
}

// The header's count is taken as sent, so it is capped at the table's size here. The span views
// the table itself and shows later changes.
std::span<const TEcPdoLogicSect> NetworkConfig::InputSections() const {
  return std::span(inputSections_).first(std::min<std::size_t>(header_.NumISects, cfg::kMaxPdoSections));
}

bool NetworkConfig::SetSlave(std::size_t index, const TEcSlaveCfg& slave) {
  if (index >= cfg::kMaxSlaves) return false;
  // Setting index 5 in an empty table makes six records, with 0 to 4 reading as zeros.
  if (index >= slaves_.size()) slaves_.resize(index + 1, TEcSlaveCfg{});
  slaves_[index] = slave;
  return true;
}

std::optional<TEcSlaveCfg> NetworkConfig::Slave(std::size_t index) const {
  if (index >= cfg::kMaxSlaves) return std::nullopt;
  return index < slaves_.size() ? slaves_[index] : TEcSlaveCfg{};
}

bool NetworkConfig::SetChanMap(std::uint8_t type, std::size_t index, std::span<const std::uint8_t> record) {
  if (type >= cfg::kMapTypes || index >= cfg::kMaxChanMaps || record.size() != cfg::ChanMapSize(type)) return false;
  MapBytes& stored = maps_[type][index];
  // A record shorter than the slot would otherwise leave bytes of an earlier one behind it.
  stored.fill(0);
  std::copy(record.begin(), record.end(), stored.begin());
  return true;
}

std::optional<std::span<const std::uint8_t>> NetworkConfig::ChanMap(std::uint8_t type, std::size_t index) const {
  if (type >= cfg::kMapTypes || index >= cfg::kMaxChanMaps) return std::nullopt;
  return std::span<const std::uint8_t>(maps_[type][index]).first(cfg::ChanMapSize(type));
}

NetworkConfig::ItemResult NetworkConfig::AddEscdItem(std::size_t slave, EscdItem item) {
  if (slave >= cfg::kMaxSlaves) return ItemResult::BadIndex;
  // escdBytes_ never exceeds the limit, so the subtraction cannot wrap. With 4 bytes left, a
  // 4-byte item fits and a 5-byte one is refused.
  if (escdCount_ >= kMaxEscdItems || item.data.size() > kMaxEscdBytes - escdBytes_) return ItemResult::Full;
  if (slave >= escdItems_.size()) escdItems_.resize(slave + 1);
  // Counted before the move below, which takes the data out of item.
  escdBytes_ += item.data.size();
  ++escdCount_;
  escdItems_[slave].push_back(std::move(item));
  return ItemResult::Stored;
}

std::span<const EscdItem> NetworkConfig::EscdItems(std::size_t slave) const {
  if (slave >= escdItems_.size()) return {};
  return escdItems_[slave];
}

bool NetworkConfig::SetSlaveCount(std::uint32_t count) {
  if (count > cfg::kMaxSlaves) return false;
  slaveCount_ = count;
  return true;
}

}  // namespace sim

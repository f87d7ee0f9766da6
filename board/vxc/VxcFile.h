#pragma once
// Saved network configurations (".vxc" files) as an outside configuration
// tool writes them: a 56-byte file header, the network header, the output
// then the input PDO logic sections, the slave records, the DI, DO, AI and
// AO channel maps and, from file version 1.2 on and when there are slaves,
// the ESC data section (a 140-byte head, then one block per slave: 2
// reserved bytes, the item count, the items). The network header's counts
// are those of the records given. VxcImage also tells where each block
// starts, so that a test can cut a file inside any of them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "firmware/ConfigRecords.h"

namespace sim {

struct VxcVersion {
  std::uint16_t major = 2;
  std::uint16_t minor = 0;
  friend bool operator==(const VxcVersion&, const VxcVersion&) = default;
};
// The file versions readers know: 1.1 ends after the channel maps; 1.2
// and 2.0 carry the ESC data section.
inline constexpr VxcVersion kVxcVersion11{1, 1};
inline constexpr VxcVersion kVxcVersion12{1, 2};
inline constexpr VxcVersion kVxcVersion20{2, 0};
inline constexpr VxcVersion kNewestVxcVersion = kVxcVersion20;

struct VxcEscdItem {
  std::uint16_t dataType = 0;
  std::vector<std::uint8_t> data;
  // Written as DataSize instead of the data's size (for odd items).
  std::optional<std::uint16_t> sizeField = std::nullopt;
};

struct VxcNetwork {
  VxcVersion version = kNewestVxcVersion;
  // Non-zero: the file names its network by board number and port.
  std::uint16_t boardNumbered = 0;
  std::uint16_t boardNetwork = 0;  // board number + port
  TEcNetCfgHeader header{};        // the counts are taken from the records below
  std::vector<TEcPdoLogicSect> outSections;
  std::vector<TEcPdoLogicSect> inSections;
  std::vector<TEcSlaveCfg> slaves;
  std::vector<TEcDioChanMap> diMaps;
  std::vector<TEcDioChanMap> doMaps;
  std::vector<TEcAioChanMap> aiMaps;
  std::vector<TEcAioChanMap> aoMaps;
  std::vector<std::vector<VxcEscdItem>> escdBlocks;  // block b belongs to slave b

  bool HasEscdSection() const;
  // The network header as written: `header` with the counts of the records.
  TEcNetCfgHeader Header() const;
};

// The blocks of a file, in file order.
enum class VxcBlock { FileHeader, NetHeader, OutSections, InSections, Slaves, DiMaps, DoMaps, AiMaps, AoMaps, EscdHead, EscdBlocks };
inline constexpr std::size_t kVxcBlockCount = 11;

// Sizes of the ESC data section's head and of a block's head.
inline constexpr std::size_t kVxcEscdHeadBytes = 140;
inline constexpr std::size_t kVxcEscdBlockHeadBytes = 4;

class VxcImage {
 public:
  explicit VxcImage(const VxcNetwork& network);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Where a block starts (the file's size for a block the file lacks).
  std::size_t Offset(VxcBlock block) const { return offsets_[static_cast<std::size_t>(block)]; }

 private:
  template <class Record>
  void Append(const Record& record);
  void Mark(VxcBlock block) { offsets_[static_cast<std::size_t>(block)] = bytes_.size(); }

  std::vector<std::uint8_t> bytes_;
  std::size_t offsets_[kVxcBlockCount]{};
};

// The name under which the library looks for a network's file in its
// settings folder: "VEcatNetCfg_<board index>_<port>.vxc".
std::string VxcFileName(int boardIndex, int port);

// Writes `bytes` to `path` (creating its folder) through a temporary file
// renamed into place, so a reader never sees half a file. Throws
// std::runtime_error when it cannot.
void WriteVxcFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace sim

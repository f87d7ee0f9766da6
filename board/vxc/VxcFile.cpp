/*
 * Turns a network's records into the bytes of a configuration file and puts such bytes on disk.
 * The VxcImage constructor lays the blocks out in file order, noting each one's offset just before
 * its first byte. WriteVxcFile knows nothing of that layout and takes any byte vector, so an image
 * can be altered or cut between the two.
 */
#include "vxc/VxcFile.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace sim {

bool VxcNetwork::HasEscdSection() const {
  // The major number decides first: 2.0 carries the section although its minor is 0.
  const bool carriesSection = version.major > 1 || (version.major == 1 && version.minor > 1);
  return carriesSection && !slaves.empty();
}

TEcNetCfgHeader VxcNetwork::Header() const {
  TEcNetCfgHeader written = header;
  // Section counts are narrowed to 8 bits and the others to 16, so more than 255 sections in one
  // direction cannot be counted.
  written.NumOSects = static_cast<std::uint8_t>(outSections.size());
  written.NumISects = static_cast<std::uint8_t>(inSections.size());
  written.NumSlvs = static_cast<std::uint16_t>(slaves.size());
  written.NumDiChMap = static_cast<std::uint16_t>(diMaps.size());
  written.NumDoChMap = static_cast<std::uint16_t>(doMaps.size());
  written.NumAiChMap = static_cast<std::uint16_t>(aiMaps.size());
  written.NumAoChMap = static_cast<std::uint16_t>(aoMaps.size());
  return written;
}

// Copies the record's memory as it stands, padding and host byte order included, so Record must be
// trivially copyable and laid out exactly as in the file.
template <class Record>
void VxcImage::Append(const Record& record) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  bytes_.insert(bytes_.end(), bytes, bytes + sizeof(Record));
}

VxcImage::VxcImage(const VxcNetwork& network) {
  Mark(VxcBlock::FileHeader);
  TEcCfgFileHeader head{};
  head.FileVerMJ = network.version.major;
  head.FileVerMN = network.version.minor;
  head.BrdNoMode = network.boardNumbered;
  head.BrdNetIdx = network.boardNetwork;
  Append(head);
  Mark(VxcBlock::NetHeader);
  Append(network.Header());
  const auto appendAll = [this](VxcBlock block, const auto& records) {
    Mark(block);
    for (const auto& record : records) Append(record);
  };
  appendAll(VxcBlock::OutSections, network.outSections);
  appendAll(VxcBlock::InSections, network.inSections);
  appendAll(VxcBlock::Slaves, network.slaves);
  appendAll(VxcBlock::DiMaps, network.diMaps);
  appendAll(VxcBlock::DoMaps, network.doMaps);
  appendAll(VxcBlock::AiMaps, network.aiMaps);
  appendAll(VxcBlock::AoMaps, network.aoMaps);

  // Marked even when the section is left out, which gives both ESC data blocks the file's size as
  // their offset.
  Mark(VxcBlock::EscdHead);
  const bool section = network.HasEscdSection();
  if (section) {
    // A reserved word and 4 reserved bytes, the block count, 128 reserved bytes.
    const std::size_t start = bytes_.size();
    bytes_.resize(start + kVxcEscdHeadBytes, 0);
    const auto blocks = static_cast<std::int32_t>(network.escdBlocks.size());
    std::memcpy(bytes_.data() + start + 8, &blocks, sizeof blocks);
  }
  Mark(VxcBlock::EscdBlocks);
  if (!section) return;
  for (const auto& block : network.escdBlocks) {
    Append(std::uint16_t{0});
    Append(static_cast<std::uint16_t>(block.size()));
    for (const VxcEscdItem& item : block) {
      Append(item.dataType);
      // An override changes only the field: 3 data bytes with sizeField 10 are written as size 10
      // followed by those 3 bytes.
      Append(item.sizeField.value_or(static_cast<std::uint16_t>(item.data.size())));
      bytes_.insert(bytes_.end(), item.data.begin(), item.data.end());
    }
  }
}

std::string VxcFileName(int boardIndex, int port) {
  return "VEcatNetCfg_" + std::to_string(boardIndex) + "_" + std::to_string(port) + ".vxc";
}

void WriteVxcFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error) throw std::runtime_error("cannot create " + path.parent_path().string() + ": " + error.message());
  // The suffix is added to the file name itself, so the temporary file lies in the same folder and
  // the rename stays within one file system.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check because buffered bytes may fail to reach the disk only now; a failed
    // open shows here too.
    file.close();
    if (!file) {
      std::filesystem::remove(temporary, error);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // The message is taken first, since remove() overwrites error.
    const std::string why = error.message();
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
  }
}

}  // namespace sim

#pragma once
// Writes saved configuration files (".vxc") as an outside configuration
// tool would: the file header, the network header with the counts of the
// records given, the records, and from file version 1.2 on the ESC data
// section. It also tells where each block starts, so that tests can cut a
// file inside any block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VexoEcatRecords.h"

namespace netcfg_test {

struct VxcEscdItem {
    std::uint16_t dataType = 0;
    std::vector<std::uint8_t> data;
    // Written as DataSize instead of data.size() when set (for cut or odd items).
    int sizeField = -1;
};

// Block kinds of a file, in file order.
enum class VxcBlock { FileHeader, NetHeader, OutSects, InSects, Slaves, DiMaps, DoMaps, AiMaps, AoMaps, EscdHead, EscdBlocks };

struct VxcNetwork {
    std::uint16_t verMajor = 1;
    std::uint16_t verMinor = 2;
    std::uint16_t brdNoMode = 0;
    std::uint16_t brdNetIdx = 0;
    TEcNetCfgHeader net{};  // counts are taken from the vectors below
    std::vector<TEcPdoLogicSect> outSects, inSects;
    std::vector<TEcSlaveCfg> slaves;
    std::vector<TEcDioChanMap> diMaps, doMaps;
    std::vector<TEcAioChanMap> aiMaps, aoMaps;
    std::vector<std::vector<VxcEscdItem>> escdBlocks;  // block b belongs to slave b

    bool HasEscdSection() const;
    // The network header as written: net with the counts of the vectors.
    TEcNetCfgHeader Header() const;
};

class VxcWriter {
 public:
    explicit VxcWriter(const VxcNetwork& network);

    const std::string& Bytes() const { return bytes_; }
    // Byte offset where a block starts (the file's size for an absent block).
    std::size_t Offset(VxcBlock block) const { return offsets_[static_cast<std::size_t>(block)]; }
    // Writes the file, creating its folder.
    void WriteTo(const std::string& path) const;

 private:
    template <class T>
    void Append(const T& value);
    void AppendBytes(const void* data, std::size_t size);
    void Mark(VxcBlock block) { offsets_[static_cast<std::size_t>(block)] = bytes_.size(); }

    std::string bytes_;
    std::vector<std::size_t> offsets_;
};

}  // namespace netcfg_test

/*
 * Builds the whole file image in the constructor, appending the blocks in the order of VxcBlock.
 * Mark notes the current length before each block, so an empty block gets the same offset as the
 * one after it. Records are copied as raw memory, which makes their layout in VexoEcatRecords.h
 * the layout in the file. Once constructed, the buffer is only read.
 */
#include "VxcWriter.h"

#include <filesystem>
#include <fstream>

namespace netcfg_test {

// Needs at least one slave besides the version: 1.1 gives false, 1.2 and 2.0 give true.
bool VxcNetwork::HasEscdSection() const {
    const bool version12 = verMajor > 1 || (verMajor == 1 && verMinor > 1);
    return version12 && !slaves.empty();
}

// Section counts are stored in 8 bits and the others in 16, so 256 output sections would be
// written as 0.
TEcNetCfgHeader VxcNetwork::Header() const {
    TEcNetCfgHeader hdr = net;
    hdr.NumOSects = static_cast<std::uint8_t>(outSects.size());
    hdr.NumISects = static_cast<std::uint8_t>(inSects.size());
    hdr.NumSlvs = static_cast<std::uint16_t>(slaves.size());
    hdr.NumDiChMap = static_cast<std::uint16_t>(diMaps.size());
    hdr.NumDoChMap = static_cast<std::uint16_t>(doMaps.size());
    hdr.NumAiChMap = static_cast<std::uint16_t>(aiMaps.size());
    hdr.NumAoChMap = static_cast<std::uint16_t>(aoMaps.size());
    return hdr;
}

template <class T>
void VxcWriter::Append(const T& value) {
    AppendBytes(&value, sizeof value);
}

void VxcWriter::AppendBytes(const void* data, std::size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
}

// EscdBlocks must stay the last kind, because its value plus one sizes the offset table.
VxcWriter::VxcWriter(const VxcNetwork& n) : offsets_(static_cast<std::size_t>(VxcBlock::EscdBlocks) + 1) {
    Mark(VxcBlock::FileHeader);
    TEcCfgFileHeader head{};
    head.FileVerMJ = n.verMajor;
    head.FileVerMN = n.verMinor;
    head.BrdNoMode = n.brdNoMode;
    head.BrdNetIdx = n.brdNetIdx;
    Append(head);
    Mark(VxcBlock::NetHeader);
    Append(n.Header());
    Mark(VxcBlock::OutSects);
    for (const auto& s : n.outSects) Append(s);
    Mark(VxcBlock::InSects);
    for (const auto& s : n.inSects) Append(s);
    Mark(VxcBlock::Slaves);
    for (const auto& s : n.slaves) Append(s);
    Mark(VxcBlock::DiMaps);
    for (const auto& m : n.diMaps) Append(m);
    Mark(VxcBlock::DoMaps);
    for (const auto& m : n.doMaps) Append(m);
    Mark(VxcBlock::AiMaps);
    for (const auto& m : n.aiMaps) Append(m);
    Mark(VxcBlock::AoMaps);
    for (const auto& m : n.aoMaps) Append(m);
    Mark(VxcBlock::EscdHead);
    if (n.HasEscdSection()) {
        const std::uint32_t reserved = 0;
        // Counts the blocks given, not the slaves, so a test can make the two differ.
        const std::int32_t numBlocks = static_cast<std::int32_t>(n.escdBlocks.size());
        Append(reserved);
        AppendBytes("\0\0\0\0", 4);
        Append(numBlocks);
        bytes_.append(128, '\0');
    }
    Mark(VxcBlock::EscdBlocks);
    if (n.HasEscdSection()) {
        for (const auto& block : n.escdBlocks) {
            bytes_.append(2, '\0');
            Append(static_cast<std::uint16_t>(block.size()));
            for (const VxcEscdItem& item : block) {
                Append(item.dataType);
                // Sets only the size field; the data follows in full. With sizeField 100 and four
                // data bytes, the item claims 100 and four are written. 0 counts as set.
                const auto size = item.sizeField >= 0 ? item.sizeField : static_cast<int>(item.data.size());
                Append(static_cast<std::uint16_t>(size));
                AppendBytes(item.data.data(), item.data.size());
            }
        }
    }
}

void VxcWriter::WriteTo(const std::string& path) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}

}  // namespace netcfg_test

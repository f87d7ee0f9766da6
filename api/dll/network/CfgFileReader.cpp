/*
 * Reads a file strictly forward through one handle; without an open file, Read and Skip return
 * false for any nonzero size.
 */
#include "CfgFileReader.h"

#include <algorithm>
#include <array>

#include "Files.h"
#include "InstanceRoot.h"

namespace vexo {

CfgFileReader::CfgFileReader(const char* path) {
    if (path != nullptr) file_.reset(win::OpenFile(path, "rb"));
}

bool CfgFileReader::Read(void* buffer, std::size_t size) {
    if (size == 0) return true;
    return file_ != nullptr && std::fread(buffer, 1, size, file_.get()) == size;
}

bool CfgFileReader::Skip(std::size_t size) {
    // Reads instead of seeking, because a seek past the end can succeed: 600 bytes go as 256, 256
    // and 88.
    std::array<std::byte, 256> scratch;
    while (size > 0) {
        const std::size_t chunk = std::min(size, scratch.size());
        if (!Read(scratch.data(), chunk)) return false;
        size -= chunk;
    }
    return true;
}

}  // namespace vexo

/*
 * Copies blocks between a caller's buffer and the shared image; each access is atomic, the block
 * as a whole is not, so it may mix two cycles.
 */
#include "network/ImageAccess.h"

namespace vexo {

using namespace image_access;

void CopyFromImage(void* buffer, const PdoImage& image, std::size_t offset, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint8_t* at = image.Bytes + offset;
    const std::uint8_t* const end = at + size;
    // Atomic word access needs an aligned image address: from an address ending in 5, 20 bytes go
    // as 3 single, two words, 1 single.
    for (; at < end && !IsAligned(at, kWordBytes); ++at) *out++ = LoadWord<std::uint8_t>(at);
    for (; end - at >= static_cast<std::ptrdiff_t>(kWordBytes); at += kWordBytes, out += kWordBytes) {
        const std::uint64_t word = LoadWord<std::uint64_t>(at);
        std::memcpy(out, &word, kWordBytes);
    }
    for (; at < end; ++at) *out++ = LoadWord<std::uint8_t>(at);
}

void CopyToImage(PdoImage& image, std::size_t offset, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint8_t* at = image.Bytes + offset;
    std::uint8_t* const end = at + size;
    for (; at < end && !IsAligned(at, kWordBytes); ++at) StoreWord<std::uint8_t>(at, *in++);
    for (; end - at >= static_cast<std::ptrdiff_t>(kWordBytes); at += kWordBytes, in += kWordBytes) {
        std::uint64_t word;
        // The caller's buffer may be unaligned, hence memcpy.
        std::memcpy(&word, in, kWordBytes);
        StoreWord<std::uint64_t>(at, word);
    }
    // A whole word here would overwrite neighbouring values.
    for (; at < end; ++at) StoreWord<std::uint8_t>(at, *in++);
}

}  // namespace vexo

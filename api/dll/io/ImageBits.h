#pragma once
// Bits and bit fields of a process image. A field of n bits from bit b of
// byte a holds its bit k in bit (b + k) mod 8 of byte a + (b + k) div 8; it
// covers at most five bytes (32 bits from bit 7).
//
// Each byte is loaded or changed in one atomic access: a bit written here
// leaves every other bit of its byte as its own writer (another process,
// the driver) left it, also while that writer changes them. A field over
// several bytes is read or written byte by byte and may mix two cycles, as
// the board's own copy of the image may.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"
#include "WdmNetCtxt.h"

namespace vexo {

inline constexpr unsigned kMaxFieldBits = 32;

// Bytes a field of `bits` bits from bit `startBit` covers.
constexpr std::size_t FieldBytes(unsigned startBit, unsigned bits) { return (startBit + bits + 7) / 8; }

inline std::uint8_t LoadImageByte(const PdoImage& image, std::size_t byte) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(image.Bytes[byte])).load(std::memory_order_relaxed);
}

// Bit `bit` (0-31; 8 and above read 0) of an image byte below 2048.
inline bool ImageBit(const PdoImage& image, std::size_t byte, unsigned bit) {
    return bit < 8 && ((LoadImageByte(image, byte) >> bit) & 1u) != 0;
}

// Replaces the bits of `mask` in an image byte below 2048 by those of `bits`.
inline void StoreImageBits(PdoImage& image, std::size_t byte, std::uint8_t mask, std::uint8_t bits) {
    std::atomic_ref<std::uint8_t> ref(image.Bytes[byte]);
    std::uint8_t old = ref.load(std::memory_order_relaxed);
    while (!ref.compare_exchange_weak(old, static_cast<std::uint8_t>((old & ~mask) | (bits & mask)),
                                      std::memory_order_relaxed)) {
    }
}

// Sets or clears bit `bit` (0-31; 8 and above change nothing) of an image byte below 2048.
inline void SetImageBit(PdoImage& image, std::size_t byte, unsigned bit, bool on) {
    if (bit >= 8) return;
    std::atomic_ref<std::uint8_t> ref(image.Bytes[byte]);
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    if (on)
        ref.fetch_or(mask, std::memory_order_relaxed);
    else
        ref.fetch_and(static_cast<std::uint8_t>(~mask), std::memory_order_relaxed);
}

// `bits` (up to 32) bits from bit `startBit` (0-7) of `byte`; bytes at or
// past the end of the image read as 0, and bits above `bits` are 0.
inline std::uint32_t ReadImageBits(const PdoImage& image, std::size_t byte, unsigned startBit, unsigned bits) {
    const std::size_t bytes = FieldBytes(startBit, bits);
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < bytes && byte + i < kPdoImageSize; ++i)
        raw |= std::uint64_t{LoadImageByte(image, byte + i)} << (8 * i);
    const std::uint64_t mask = bits >= kMaxFieldBits ? 0xFFFFFFFFu : ((std::uint64_t{1} << bits) - 1);
    return static_cast<std::uint32_t>((raw >> startBit) & mask);
}

// Writes the low `bits` (up to 32) bits of `value` from bit `startBit` (0-7)
// of `byte`, leaving the other bits of those bytes as they are; the caller
// has checked that the field lies inside the image.
inline void WriteImageBits(PdoImage& image, std::size_t byte, unsigned startBit, unsigned bits, std::uint32_t value) {
    const std::uint64_t fieldMask = (bits >= kMaxFieldBits ? 0xFFFFFFFFull : ((std::uint64_t{1} << bits) - 1)) << startBit;
    const std::uint64_t fieldBits = (std::uint64_t{value} << startBit) & fieldMask;
    for (std::size_t i = 0; i < FieldBytes(startBit, bits); ++i) {
        const auto mask = static_cast<std::uint8_t>(fieldMask >> (8 * i));
        if (mask != 0) StoreImageBits(image, byte + i, mask, static_cast<std::uint8_t>(fieldBits >> (8 * i)));
    }
}

}  // namespace vexo

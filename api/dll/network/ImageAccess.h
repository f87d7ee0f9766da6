#pragma once
// Loads, stores and block copies of values in a network's process image while
// the driver and other processes read and write the same 2048 bytes.
//
// A value at an address aligned to its width, or lying inside one aligned
// 8-byte word of the image, moves in one atomic access, so a reader never
// sees it half old and half new; on x86, which moves any value lying inside
// one cache line in a single access, so does every value that does not
// cross a cache line. A value that crosses the boundary moves byte by byte,
// and a reader may then see bytes of two cycles, as it would on the board's
// own bus. No lock, no call, no allocation: this is the path every polling
// loop of an application runs.
//
// The images are mapped memory of which the library only ever sees bytes;
// the wider accesses view those bytes as unsigned words of their width.

#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "NetCtxtConst.h"
#include "WdmNetCtxt.h"

namespace vexo {

static_assert(std::endian::native == std::endian::little, "image values are stored little-endian");

// The value types of the typed image accesses.
template <class T>
concept ImageValue = std::same_as<T, std::uint8_t> || std::same_as<T, std::int8_t> ||
                     std::same_as<T, std::uint16_t> || std::same_as<T, std::int16_t> ||
                     std::same_as<T, std::uint32_t> || std::same_as<T, std::int32_t> || std::same_as<T, float>;

// True when a value of `width` bytes at the signed `offset` lies inside an image.
constexpr bool ValueFitsInImage(int offset, std::size_t width) {
    return offset >= 0 && static_cast<std::size_t>(offset) + width <= kPdoImageSize;
}

namespace image_access {

inline constexpr std::uintptr_t kWordBytes = 8;

template <std::unsigned_integral U>
std::atomic_ref<U> WordRef(const std::uint8_t* at) {
    return std::atomic_ref<U>(*reinterpret_cast<U*>(const_cast<std::uint8_t*>(at)));
}

template <std::unsigned_integral U>
U LoadWord(const std::uint8_t* at) {
    return WordRef<U>(at).load(std::memory_order_relaxed);
}

template <std::unsigned_integral U>
void StoreWord(std::uint8_t* at, U value) {
    WordRef<U>(at).store(value, std::memory_order_relaxed);
}

inline bool IsAligned(const std::uint8_t* at, std::uintptr_t width) {
    return reinterpret_cast<std::uintptr_t>(at) % width == 0;
}

// The aligned 8-byte word of the image that holds the `width` bytes at
// `offset` whole, or null when they straddle two words or the word would
// reach outside the image.
inline const std::uint8_t* EnclosingWord(const PdoImage& image, std::size_t offset, std::size_t width) {
    const auto base = reinterpret_cast<std::uintptr_t>(image.Bytes);
    const auto first = base + offset;
    const auto word = first & ~(kWordBytes - 1);
    if (word < base || word + kWordBytes > base + kPdoImageSize || first + width > word + kWordBytes)
        return nullptr;
    return image.Bytes + (word - base);
}

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kLineAccessIsAtomic = true;
inline constexpr std::uintptr_t kLineBytes = 64;

// The bytes of an unaligned value, seen with an alignment of one so that
// nothing assumes more of the address than it has.
template <std::unsigned_integral U>
struct [[gnu::packed]] UnalignedBytes {
    U value;
};

inline bool InsideOneLine(const std::uint8_t* at, std::uintptr_t width) {
    return reinterpret_cast<std::uintptr_t>(at) % kLineBytes + width <= kLineBytes;
}

// One load or store instruction: the processor makes it atomic because the
// value does not cross a cache line, and it touches no other byte, so the
// neighbouring values of other writers stay as they were.
template <std::unsigned_integral U>
[[gnu::always_inline]] inline U LoadInLine(const std::uint8_t* at) {
    U value;
    asm volatile("mov %1, %0" : "=r"(value) : "m"(*reinterpret_cast<const UnalignedBytes<U>*>(at)));
    return value;
}

template <std::unsigned_integral U>
[[gnu::always_inline]] inline void StoreInLine(std::uint8_t* at, U value) {
    asm volatile("mov %1, %0" : "=m"(*reinterpret_cast<UnalignedBytes<U>*>(at)) : "r"(value));
}
#else
inline constexpr bool kLineAccessIsAtomic = false;
#endif

}  // namespace image_access

namespace image_access {

// The unaligned cases, out of the polling loops' way.
template <std::unsigned_integral U>
[[gnu::noinline]] U LoadUnalignedWord(const PdoImage& image, std::size_t offset) {
    const std::uint8_t* at = image.Bytes + offset;
    if (const std::uint8_t* word = EnclosingWord(image, offset, sizeof(U))) {
        const auto shift = 8 * static_cast<unsigned>(at - word);
        return static_cast<U>(LoadWord<std::uint64_t>(word) >> shift);
    }
    U value = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i)
        value |= static_cast<U>(static_cast<U>(LoadWord<std::uint8_t>(at + i)) << (8 * i));
    return value;
}

template <std::unsigned_integral U>
[[gnu::noinline]] void StoreUnalignedWord(PdoImage& image, std::size_t offset, U value) {
    std::uint8_t* at = image.Bytes + offset;
    if (const std::uint8_t* word = EnclosingWord(image, offset, sizeof(U))) {
        // Other bytes of the word belong to other writers: replace only ours.
        const auto shift = 8 * static_cast<unsigned>(at - word);
        const std::uint64_t mask = std::uint64_t{std::numeric_limits<U>::max()} << shift;
        const std::uint64_t bits = std::uint64_t{value} << shift;
        std::atomic_ref<std::uint64_t> ref = WordRef<std::uint64_t>(word);
        std::uint64_t old = ref.load(std::memory_order_relaxed);
        while (!ref.compare_exchange_weak(old, (old & ~mask) | bits, std::memory_order_relaxed)) {
        }
        return;
    }
    for (std::size_t i = 0; i < sizeof(U); ++i)
        StoreWord<std::uint8_t>(at + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace image_access

// Loads the unsigned value of sizeof(U) bytes at `offset`; the caller has
// checked that it lies inside the image.
template <std::unsigned_integral U>
[[gnu::always_inline]] inline U LoadImageWord(const PdoImage& image, std::size_t offset) {
    using namespace image_access;
    const std::uint8_t* at = image.Bytes + offset;
    if (IsAligned(at, sizeof(U))) [[likely]]
        return LoadWord<U>(at);
    if constexpr (kLineAccessIsAtomic)
        if (InsideOneLine(at, sizeof(U))) [[likely]]
            return LoadInLine<U>(at);
    return LoadUnalignedWord<U>(image, offset);
}

// Stores the unsigned value of sizeof(U) bytes at `offset`, leaving every
// other byte as its writer left it; the caller has checked the bounds.
template <std::unsigned_integral U>
[[gnu::always_inline]] inline void StoreImageWord(PdoImage& image, std::size_t offset, U value) {
    using namespace image_access;
    std::uint8_t* at = image.Bytes + offset;
    if (IsAligned(at, sizeof(U))) [[likely]] {
        StoreWord<U>(at, value);
        return;
    }
    if constexpr (kLineAccessIsAtomic)
        if (InsideOneLine(at, sizeof(U))) [[likely]] {
            StoreInLine<U>(at, value);
            return;
        }
    StoreUnalignedWord<U>(image, offset, value);
}

// The unsigned word type of a value type's width.
template <ImageValue T>
using ImageWordOf = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                       std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;

template <ImageValue T>
[[gnu::always_inline]] inline T LoadImageValue(const PdoImage& image, std::size_t offset) {
    return std::bit_cast<T>(LoadImageWord<ImageWordOf<T>>(image, offset));
}

template <ImageValue T>
[[gnu::always_inline]] inline void StoreImageValue(PdoImage& image, std::size_t offset, T value) {
    StoreImageWord(image, offset, std::bit_cast<ImageWordOf<T>>(value));
}

// Copies `size` image bytes from `offset` into the caller's buffer, whole
// aligned words at a time; the caller has checked the bounds.
void CopyFromImage(void* buffer, const PdoImage& image, std::size_t offset, std::size_t size);
// Copies `size` bytes of the caller's buffer into the image at `offset`.
void CopyToImage(PdoImage& image, std::size_t offset, const void* buffer, std::size_t size);

}  // namespace vexo

#pragma once
// Access to fields of the blocks that the driver and every process share.
// No lock guards those blocks between processes, so every poll is an atomic
// load (the compiler may not hoist it out of a loop) and every bit change is
// one atomic read-modify-write of the whole word: the driver and other
// processes change other bits of the same word at any time.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace vexo {

// A field of bits inside a 32-bit word: `width` bits from bit `shift`.
struct BitField {
    std::uint32_t shift;
    std::uint32_t width;

    constexpr std::uint32_t mask() const {
        return (width >= 32 ? ~0u : ((1u << width) - 1u)) << shift;
    }
    constexpr std::uint32_t get(std::uint32_t word) const { return (word & mask()) >> shift; }
    constexpr std::uint32_t with(std::uint32_t word, std::uint32_t value) const {
        return (word & ~mask()) | ((value << shift) & mask());
    }
};

template <class T>
concept SharedScalar = std::is_trivially_copyable_v<T> && (std::integral<T> || std::floating_point<T>) &&
                       std::atomic_ref<T>::is_always_lock_free;

// Atomic load of a shared field. The field is never really const: the
// blocks are mapped writable, the const only says that this reader does not
// write.
template <SharedScalar T>
T LoadShared(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

template <SharedScalar T>
void StoreShared(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// Replaces the field's value with `desired` when it is `expected`; true when it did.
template <SharedScalar T>
bool ExchangeSharedIf(T& field, T expected, T desired) {
    return std::atomic_ref<T>(field).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

// Sets the bits of `mask`; returns the word as it was before.
inline std::uint32_t SetBits(std::uint32_t& word, std::uint32_t mask) {
    return std::atomic_ref<std::uint32_t>(word).fetch_or(mask, std::memory_order_acq_rel);
}

// Clears the bits of `mask`; returns the word as it was before.
inline std::uint32_t ClearBits(std::uint32_t& word, std::uint32_t mask) {
    return std::atomic_ref<std::uint32_t>(word).fetch_and(~mask, std::memory_order_acq_rel);
}

// True when any bit of `mask` is set.
inline bool TestBits(const std::uint32_t& word, std::uint32_t mask) {
    return (LoadShared(word) & mask) != 0;
}

inline std::uint32_t LoadField(const std::uint32_t& word, BitField field) {
    return field.get(LoadShared(word));
}

// Replaces one bit field and leaves every other bit as another writer left
// it; returns the word as it was before.
inline std::uint32_t StoreField(std::uint32_t& word, BitField field, std::uint32_t value) {
    std::atomic_ref<std::uint32_t> ref(word);
    std::uint32_t old = ref.load(std::memory_order_relaxed);
    while (!ref.compare_exchange_weak(old, field.with(old, value), std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
    }
    return old;
}

}  // namespace vexo

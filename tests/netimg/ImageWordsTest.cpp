// The image's word access against a plain byte-wise reference, for every
// byte offset and for images whose base is not aligned, so that every path
// (aligned word, value inside one 8-byte word, value straddling two words,
// words near the image's ends) meets the same expectations.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "network/ImageAccess.h"

namespace netimg_test {
namespace {

using namespace vexo;

// An image placed `skew` bytes after an 8-byte boundary, with guard bytes
// on both sides that no access may touch.
class SkewedImage {
 public:
    static constexpr std::size_t kGuard = 16;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    explicit SkewedImage(std::size_t skew) : storage_(kPdoImageSize + 2 * kGuard + 8, kGuardByte) {
        auto base = reinterpret_cast<std::uintptr_t>(storage_.data()) + kGuard;
        base = (base + 7) / 8 * 8 + skew;
        image_ = reinterpret_cast<PdoImage*>(base);
        std::iota(image_->Bytes, image_->Bytes + kPdoImageSize, std::uint8_t{1});
    }
    PdoImage& Image() { return *image_; }
    bool GuardsIntact() const {
        const auto* bytes = image_->Bytes;
        for (std::size_t i = 1; i <= kGuard / 2; ++i)
            if (bytes[-static_cast<std::ptrdiff_t>(i)] != kGuardByte || bytes[kPdoImageSize - 1 + i] != kGuardByte)
                return false;
        return true;
    }

 private:
    std::vector<std::uint8_t> storage_;
    PdoImage* image_;
};

template <class U>
U Reference(const PdoImage& image, std::size_t offset) {
    U value;
    std::memcpy(&value, image.Bytes + offset, sizeof value);
    return value;
}

template <class U>
void CheckEveryOffset(std::size_t skew) {
    SkewedImage skewed(skew);
    PdoImage& image = skewed.Image();
    for (std::size_t offset = 0; offset + sizeof(U) <= kPdoImageSize; ++offset) {
        ASSERT_EQ(LoadImageWord<U>(image, offset), Reference<U>(image, offset)) << skew << "/" << offset;
        std::array<std::uint8_t, kPdoImageSize> before;
        std::memcpy(before.data(), image.Bytes, kPdoImageSize);
        const U value = static_cast<U>(0x8877665544332211ull ^ offset);
        StoreImageWord<U>(image, offset, value);
        ASSERT_EQ(Reference<U>(image, offset), value) << skew << "/" << offset;
        // Only the value's own bytes changed.
        std::memcpy(before.data() + offset, &value, sizeof value);
        ASSERT_EQ(std::memcmp(before.data(), image.Bytes, kPdoImageSize), 0) << skew << "/" << offset;
    }
    EXPECT_TRUE(skewed.GuardsIntact()) << skew;
}

TEST(ImageWords, LoadsAndStoresOfEveryWidthAtEveryOffsetAndBaseAlignment) {
    for (std::size_t skew : {0u, 1u, 2u, 3u, 5u, 7u}) {
        CheckEveryOffset<std::uint16_t>(skew);
        CheckEveryOffset<std::uint32_t>(skew);
        CheckEveryOffset<std::uint8_t>(skew);
    }
}

TEST(ImageWords, TypedValuesAreLittleEndianBitPatterns) {
    SkewedImage skewed(0);
    PdoImage& image = skewed.Image();
    StoreImageValue(image, 3, 1.5f);
    const std::uint8_t floatBytes[] = {0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(std::memcmp(image.Bytes + 3, floatBytes, 4), 0);
    EXPECT_EQ(LoadImageValue<float>(image, 3), 1.5f);
    StoreImageValue<std::int16_t>(image, 9, -1);
    EXPECT_EQ(LoadImageValue<std::uint16_t>(image, 9), 0xFFFF);
    EXPECT_EQ(LoadImageValue<std::int8_t>(image, 10), -1);
}

TEST(ImageWords, BlockCopiesOfAnyPlaceAndLength) {
    for (std::size_t skew : {0u, 3u}) {
        SkewedImage skewed(skew);
        PdoImage& image = skewed.Image();
        std::vector<std::uint8_t> source(kPdoImageSize);
        std::iota(source.begin(), source.end(), std::uint8_t{77});
        for (const auto& [offset, size] : {std::pair<std::size_t, std::size_t>{0, 2048}, {0, 0}, {2047, 1},
                                          {1, 7}, {5, 8}, {3, 301}, {2040, 8}, {13, 2035}}) {
            std::vector<std::uint8_t> before(image.Bytes, image.Bytes + kPdoImageSize);
            CopyToImage(image, offset, source.data(), size);
            std::memcpy(before.data() + offset, source.data(), size);
            ASSERT_EQ(std::memcmp(before.data(), image.Bytes, kPdoImageSize), 0) << skew << "/" << offset;

            std::vector<std::uint8_t> copied(size + 1, 0xEE);
            CopyFromImage(copied.data(), image, offset, size);
            ASSERT_EQ(std::memcmp(copied.data(), image.Bytes + offset, size), 0) << skew << "/" << offset;
            EXPECT_EQ(copied[size], 0xEE);  // nothing past the block
        }
        EXPECT_TRUE(skewed.GuardsIntact());
    }
}

// Writers of neighbouring unaligned values that share 8-byte words keep each
// other's bytes, and a reader of a value that does not cross a cache line
// sees one writer's whole value, never a mix of two.
TEST(ImageWords, NeighbouringWritersKeepEachOthersBytesAndReadersSeeWholeValues) {
    SkewedImage skewed(0);
    PdoImage& image = skewed.Image();
    const std::size_t line = 64 - reinterpret_cast<std::uintptr_t>(image.Bytes) % 64;  // a cache line start
    const std::size_t first = line + 1;    // bytes 1..4 of a word
    const std::size_t second = line + 5;   // bytes 5..8, into the next word
    const std::uint32_t patterns[2][2] = {{0x11111111u, 0xEEEEEEEEu}, {0x22222222u, 0xDDDDDDDDu}};
    StoreImageWord<std::uint32_t>(image, first, patterns[0][0]);
    StoreImageWord<std::uint32_t>(image, second, patterns[1][0]);

    constexpr int kRounds = 200000;
    std::atomic<int> lost{0}, torn{0};
    std::atomic<bool> writing{true};
    auto writer = [&](std::size_t offset, const std::uint32_t* pair) {
        for (int i = 0; i < kRounds; ++i) {
            StoreImageWord<std::uint32_t>(image, offset, pair[i & 1]);
            if (LoadImageWord<std::uint32_t>(image, offset) != pair[i & 1]) ++lost;
        }
    };
    std::thread reader([&] {
        while (writing) {
            const std::uint32_t a = LoadImageWord<std::uint32_t>(image, first);
            const std::uint32_t b = LoadImageWord<std::uint32_t>(image, second);
            if ((a != patterns[0][0] && a != patterns[0][1]) || (b != patterns[1][0] && b != patterns[1][1])) ++torn;
        }
    });
    std::thread one(writer, first, patterns[0]);
    std::thread two(writer, second, patterns[1]);
    one.join();
    two.join();
    writing = false;
    reader.join();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(skewed.GuardsIntact());
}

}  // namespace
}  // namespace netimg_test

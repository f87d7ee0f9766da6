// The caller's memory through the descriptors a process opened on itself:
// copies honour page protections, within one request the pages read once
// serve the request's next reads wherever they fall, and a copy the request
// brought along serves reads of its range of its sender's memory only.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "CallerMemory.h"

namespace hosttest {
namespace {

host::CallerMemory OwnMemory() {
  return host::CallerMemory(::getpid(), host::OwnedFd(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0))),
                            host::OwnedFd(::open("/proc/self/mem", O_RDWR | O_CLOEXEC)),
                            host::OwnedFd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)));
}

class CallerMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Four read-write pages, then a read-only one and an inaccessible one.
    auto* base = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 6 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    base_ = base;
    for (std::size_t i = 0; i < 6 * page_; ++i) base_[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_EQ(::mprotect(base_ + 4 * page_, page_, PROT_READ), 0);
    ASSERT_EQ(::mprotect(base_ + 5 * page_, page_, PROT_NONE), 0);
  }
  void TearDown() override { ::munmap(base_, 6 * page_); }

  std::uint64_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(base_ + offset); }

  // Reads `length` bytes at `offset` and checks them against the memory.
  bool ReadsRight(const host::CallerMemory& memory, std::size_t offset, std::size_t length) const {
    std::vector<std::uint8_t> copy(length, 0xEE);
    return memory.Read(copy.data(), At(offset), length) && std::memcmp(copy.data(), base_ + offset, length) == 0;
  }

  std::size_t page_ = 0;
  std::uint8_t* base_ = nullptr;
};

TEST_F(CallerMemoryTest, ReadsWithinOneRequestFindTheRightBytesWhereverTheyFall) {
  const host::CallerMemory memory = OwnMemory();
  const struct {
    const char* what;
    std::size_t offset;
    std::size_t length;
  } reads[] = {
      {"a header in the second page", page_ + 40, 24},
      {"its data right behind it", page_ + 64, 8},
      {"further into the same page", page_ + page_ - 3, 3},
      {"the page before", page_ - 16, 16},
      {"across a page boundary", 2 * page_ - 8, 16},
      {"two pages on", 3 * page_ + 100, 32},
      {"far behind what was read", 4 * page_ - 1, 1},
      {"back at the start", 0, 64},
      {"a read-only page", 4 * page_ + 5, 10},
  };
  {
    const host::CallerMemory::RequestScope request;
    for (const auto& read : reads) {
      SCOPED_TRACE(read.what);
      EXPECT_TRUE(ReadsRight(memory, read.offset, read.length));
    }
  }
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    EXPECT_TRUE(ReadsRight(memory, read.offset, read.length));
  }
}

TEST_F(CallerMemoryTest, ProtectionsHoldWithAndWithoutARequestScope) {
  const host::CallerMemory memory = OwnMemory();
  std::uint8_t bytes[32] = {};
  for (const bool scoped : {false, true}) {
    SCOPED_TRACE(scoped ? "in a request" : "outside a request");
    std::optional<host::CallerMemory::RequestScope> request;
    if (scoped) request.emplace();
    EXPECT_TRUE(memory.Read(bytes, At(4 * page_ - 8), 16));  // into the read-only page
    EXPECT_FALSE(memory.Read(bytes, At(5 * page_ - 8), 16));  // into the inaccessible one
    EXPECT_FALSE(memory.Read(bytes, At(5 * page_), 4));
    EXPECT_FALSE(memory.Write(At(4 * page_), bytes, 4));  // read-only
    EXPECT_FALSE(memory.Write(At(4 * page_ - 2), bytes, 4));  // partly read-only
    EXPECT_EQ(base_[4 * page_ - 1], static_cast<std::uint8_t>((4 * page_ - 1) * 7 + (4 * page_ - 1) / 251));
    EXPECT_FALSE(memory.Read(bytes, 0, 4));
    EXPECT_FALSE(memory.Read(bytes, 0xFFFF'FFFF'FFFF'FFF0ull, 8));
  }
}

// A page that turns read-only after the request looked at it is not written:
// the protection counts as it is at the moment of the write.
TEST_F(CallerMemoryTest, AWriteMeetsThePagesProtectionAsItIsWhenItWrites) {
  const host::CallerMemory memory = OwnMemory();
  const host::CallerMemory::RequestScope request;
  const char first[] = "first";
  ASSERT_TRUE(memory.Write(At(page_ + 8), first, sizeof first));
  ASSERT_EQ(::mprotect(base_ + page_, page_, PROT_READ), 0);
  const char second[] = "later";
  EXPECT_FALSE(memory.Write(At(page_ + 8), second, sizeof second));
  EXPECT_EQ(std::memcmp(base_ + page_ + 8, first, sizeof first), 0);
}

TEST_F(CallerMemoryTest, AWriteInARequestIsSeenByItsLaterReadsAndAFreshRequestSeesTheMemoryAnew) {
  const host::CallerMemory memory = OwnMemory();
  {
    const host::CallerMemory::RequestScope request;
    ASSERT_TRUE(ReadsRight(memory, page_ + 100, 8));  // the page is kept
    const char written[] = "written";
    ASSERT_TRUE(memory.Write(At(page_ + 96), written, sizeof written));
    EXPECT_EQ(std::memcmp(base_ + page_ + 96, written, sizeof written), 0);
    EXPECT_TRUE(ReadsRight(memory, page_ + 90, 20));
  }
  base_[page_ + 100] = 0x5A;  // changed between requests
  const host::CallerMemory::RequestScope next;
  EXPECT_TRUE(ReadsRight(memory, page_ + 100, 1));
}

TEST_F(CallerMemoryTest, CarriedBytesServeOnlyReadsWithinTheirRangeOfTheirSendersMemory) {
  const host::CallerMemory sender = OwnMemory();
  const host::CallerMemory other = OwnMemory();
  // The copy differs from the memory, so that each read shows where it came from.
  const std::size_t carriedAt = page_ + 100;
  std::vector<std::uint8_t> copy(32);
  for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = static_cast<std::uint8_t>(~base_[carriedAt + i]);
  auto readsCopy = [&](const host::CallerMemory& memory, std::size_t offset, std::size_t length) {
    std::vector<std::uint8_t> got(length);
    return memory.Read(got.data(), At(offset), length) &&
           std::memcmp(got.data(), copy.data() + (offset - carriedAt), length) == 0;
  };
  {
    const host::CallerMemory::RequestScope request(sender, At(carriedAt), copy);
    EXPECT_TRUE(readsCopy(sender, carriedAt, 32));
    EXPECT_TRUE(readsCopy(sender, carriedAt + 8, 4));
    const struct {
      const char* what;
      const host::CallerMemory* memory;
      std::size_t offset;
      std::size_t length;
    } fromMemory[] = {
        {"a read that starts before the range", &sender, carriedAt - 1, 8},
        {"a read that runs past its end", &sender, carriedAt + 28, 8},
        {"another process's memory at the same address", &other, carriedAt, 32},
    };
    for (const auto& read : fromMemory) {
      SCOPED_TRACE(read.what);
      EXPECT_TRUE(ReadsRight(*read.memory, read.offset, read.length));
    }
    // Once the request writes into the range, the memory speaks for it.
    const std::uint8_t written[2] = {0xA5, 0x5A};
    ASSERT_TRUE(sender.Write(At(carriedAt + 30), written, sizeof written));
    EXPECT_TRUE(ReadsRight(sender, carriedAt, 32));
  }
  // The copy lives only as long as its request.
  const host::CallerMemory::RequestScope next;
  EXPECT_TRUE(ReadsRight(sender, carriedAt, 32));
}

}  // namespace
}  // namespace hosttest

/*
 * Exercises the lock rules, the checked copies to and from user memory and the tagged pool. The
 * lock tests install a violation handler that stores each message, so a broken rule shows up as an
 * entry in a list while the test runs on. The copies go through a fake process whose user
 * addresses are plain pointers of the test program. The handler and the pool's failure predicate
 * outlive a single call, so a test that sets one has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Level.h"
#include "Pool.h"
#include "SpinLock.h"
#include "UserMemory.h"

namespace {

class RecordingViolations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this, so it must not stay installed after the fixture is gone; TearDown
    // puts the returned handler back.
    previous_ = wdm::SetViolationHandler([this](const std::string& message) { messages_.push_back(message); });
  }
  void TearDown() override { wdm::SetViolationHandler(previous_); }
  std::vector<std::string> messages_;
  wdm::ViolationHandler previous_;
};

// A user address is taken as a pointer in the test program itself and goes straight to memcpy.
// Nothing is checked here, so a bad address has to be stopped before it gets this far.
class MemoryProcess : public wdm::UserProcess {
 public:
  bool CopyFromUser(void* destination, std::uint64_t address, std::size_t length) override {
    std::memcpy(destination, reinterpret_cast<const void*>(address), length);
    return true;
  }
  bool CopyToUser(std::uint64_t address, const void* source, std::size_t length) override {
    std::memcpy(reinterpret_cast<void*>(address), source, length);
    return true;
  }
  std::uint64_t MapBlock(const wdm::SharedBlock&) override { return 0; }
  void UnmapBlock(std::uint64_t) override {}
  int ProcessId() const override { return 1; }
};

using LockRules = RecordingViolations;

TEST_F(LockRules, LocksInRankOrderPassAndReverseOrderIsReported) {
  wdm::WaitLock command(wdm::LockRank::Command, "command");
  wdm::SpinLock dpc(wdm::LockRank::Dpc, "dpc");
  wdm::SpinLock pending(wdm::LockRank::PendingList, "pending");
  {
    std::lock_guard a(command);
    std::lock_guard b(dpc);
    std::lock_guard c(pending);
  }
  EXPECT_TRUE(messages_.empty());
  {
    // Pending before dpc reverses the order above. One report is expected, and its text contains
    // the name of the lock taken second.
    std::lock_guard c(pending);
    std::lock_guard b(dpc);
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("dpc"), std::string::npos);
}

TEST_F(LockRules, SpinLockRaisesUntilReleased) {
  wdm::SpinLock lock(wdm::LockRank::Image, "image");
  EXPECT_FALSE(wdm::AtRaisedLevel());
  lock.lock();
  EXPECT_TRUE(wdm::AtRaisedLevel());
  lock.unlock();
  EXPECT_FALSE(wdm::AtRaisedLevel());
}

TEST_F(LockRules, UserCopiesPoolAndWaitLockAreRefusedUnderASpinLock) {
  MemoryProcess process;
  int source = 7, target = 0;
  wdm::SpinLock lock(wdm::LockRank::Image, "image");
  wdm::WaitLock command(wdm::LockRank::Leaf, "command");
  {
    std::lock_guard guard(lock);
    wdm::CopyFromUser(process, &target, reinterpret_cast<std::uint64_t>(&source), sizeof source);
    wdm::CopyToUser(process, reinterpret_cast<std::uint64_t>(&target), &source, sizeof source);
    wdm::PoolPtr<int> pooled = wdm::PoolNew<int>(wdm::MakePoolTag("Test"), 1);
    std::lock_guard waitGuard(command);
  }
  // One message each for the two copies, the pool allocation and the wait lock. The pooled object
  // is destroyed before guard, so it is freed with the spin lock still held, and that adds no
  // fifth message.
  EXPECT_EQ(messages_.size(), 4u);
  messages_.clear();
  EXPECT_TRUE(wdm::CopyFromUser(process, &target, reinterpret_cast<std::uint64_t>(&source), sizeof source));
  EXPECT_EQ(target, 7);
  EXPECT_TRUE(messages_.empty());
}

TEST(UserMemory, NullOrOverflowingAddressesFailWithoutReachingTheProcess) {
  MemoryProcess process;
  int value = 0;
  EXPECT_FALSE(wdm::CopyFromUser(process, &value, 0, sizeof value));
  EXPECT_FALSE(wdm::CopyToUser(process, 0, &value, sizeof value));
  // The address is 2 below 2^64, so adding the 4 bytes of an int wraps round to 2.
  EXPECT_FALSE(wdm::CopyFromUser(process, &value, ~std::uint64_t{0} - 1, sizeof value));
  EXPECT_TRUE(wdm::CopyFromUser(process, &value, 0, 0));  // nothing to copy
}

TEST(PoolTest, CountsLiveAllocationsPerTagAndInjectsFailures) {
  constexpr wdm::PoolTag tag = wdm::MakePoolTag("PlTs");
  // The first character lands in the lowest byte: 'P' is 0x50, 'l' 0x6C, 'T' 0x54 and 's' 0x73.
  EXPECT_EQ(tag, 0x7354'6C50u);
  {
    auto a = wdm::PoolNew<std::uint64_t>(tag, 5u);
    auto b = wdm::PoolNew<std::uint32_t>(tag, 6u);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, 5u);
    EXPECT_EQ(wdm::Pool::UsageOf(tag).allocations, 2u);
    // 8 + 4 bytes: the count holds the object sizes without rounding or overhead.
    EXPECT_EQ(wdm::Pool::UsageOf(tag).bytes, 12u);
  }
  EXPECT_EQ(wdm::Pool::UsageOf(tag).allocations, 0u);
  EXPECT_EQ(wdm::Pool::UsageOf(tag).bytes, 0u);

  // The predicate stays in force until it is replaced, hence the reset to nullptr below. It sees
  // the tag, so the "Othr" allocation still succeeds meanwhile.
  wdm::Pool::SetFailurePredicate([&](std::size_t, wdm::PoolTag t) { return t == tag; });
  EXPECT_FALSE(wdm::PoolNew<int>(tag, 1));
  EXPECT_TRUE(wdm::PoolNew<int>(wdm::MakePoolTag("Othr"), 1));
  wdm::Pool::SetFailurePredicate(nullptr);
  EXPECT_TRUE(wdm::PoolNew<int>(tag, 1));
}

}  // namespace

#pragma once
// The process's board manager on a scripted driver, closed again after each case.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "FakeDriver.h"
#include "LockedBuffer.h"
#include "WdmMgr.h"

namespace channel_test {

class ChannelTest : public ::testing::Test {
 protected:
    CWdmMgr& Mgr() { return vexo::WdmMgr(); }

    // Installs a driver with these boards; the boards are not opened yet.
    FakeDriver& Install(std::vector<FakeBoardSpec> boards, bool boardNumbers = false) {
        Mgr().CloseDevices();
        driver_ = std::make_unique<FakeDriver>(std::move(boards));
        EXPECT_TRUE(Mgr().SetDeviceAccess(*driver_));
        Mgr().SetBoardNumAddressing(boardNumbers);
        return *driver_;
    }

    // Installs and opens, with every network cycling.
    FakeDriver& Open(std::vector<FakeBoardSpec> boards, bool boardNumbers = false) {
        FakeDriver& driver = Install(std::move(boards), boardNumbers);
        driver.SetCycling(true);
        int err = 0, count = -1;
        EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
        EXPECT_EQ(count, static_cast<int>(driver.BoardCount()));
        driver.ClearSeen();
        return driver;
    }

    void TearDown() override { Mgr().CloseDevices(); }

    std::unique_ptr<FakeDriver> driver_;
};

// Lets a number of allocations succeed, then fails every later one, for the
// life of the object.
class FailingAllocator final : public vexo::LockedBufferAllocator {
 public:
    explicit FailingAllocator(int allowed) : allowed_(allowed) { vexo::SetLockedBufferAllocator(this); }
    ~FailingAllocator() override { vexo::SetLockedBufferAllocator(nullptr); }
    std::byte* Allocate(std::size_t size) noexcept override {
        if (allowed_-- <= 0) return nullptr;
        return new (std::nothrow) std::byte[size]();
    }
    void Free(std::byte* memory, std::size_t) noexcept override { delete[] memory; }

 private:
    int allowed_;
};

template <class F>
std::chrono::milliseconds TimeOf(F&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace channel_test

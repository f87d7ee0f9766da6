#pragma once
// The process's board manager on the scripted driver of the channel tests,
// opened on the given boards with every network cycling. The driver's own
// version record can be replaced, and the firmware's version block lies in
// the fake's board memory (region 1, window 0x2000 / 0x6000 per port).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "FakeDriver.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatRecords.h"
#include "WdmMgr.h"

namespace netstate_test {

using channel_test::FakeBoardSpec;
using channel_test::FakeDriver;
using channel_test::SeenRequest;

// Answers request 5 with its own record when one is set (a failing result
// when that is set), and hands everything else to the fake driver.
class VersionedDriver final : public vexo::WdmDeviceAccess {
 public:
    explicit VersionedDriver(std::vector<FakeBoardSpec> boards) : fake_(std::move(boards)) {}

    FakeDriver& Fake() { return fake_; }
    std::optional<TEcVerInfo> driverVersion;

    std::optional<std::vector<std::string>> EnumerateInterfaces(int& systemError, std::string& refusal) override {
        return fake_.EnumerateInterfaces(systemError, refusal);
    }
    vexo::WdmOpenResult Open(const std::string& path) override {
        vexo::WdmOpenResult opened = fake_.Open(path);
        if (opened.device) opened.device = std::make_unique<Board>(*this, std::move(opened.device));
        return opened;
    }

 private:
    class Board final : public vexo::WdmBoardDevice {
     public:
        Board(VersionedDriver& owner, std::unique_ptr<vexo::WdmBoardDevice> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        vexo::DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input,
                                           std::span<std::byte> output) override {
            WdmReqBlock block{};
            std::memcpy(&block, input.data(), std::min(input.size(), sizeof block));
            if (block.ReqCode() != WdmReqCode::GetVersion || !owner_.driverVersion)
                return inner_->DeviceIoControl(code, input, output);
            const std::int32_t result = 0;
            std::memcpy(output.data(), &result, sizeof result);
            std::memcpy(output.data() + vexo::kWdmReplyDataOffset, &*owner_.driverVersion,
                        std::min(sizeof(TEcVerInfo), output.size() - vexo::kWdmReplyDataOffset));
            return vexo::DevIoOutcome::Completed;
        }

     private:
        VersionedDriver& owner_;
        std::unique_ptr<vexo::WdmBoardDevice> inner_;
    };

    FakeDriver fake_;
};

class NetStateTest : public ::testing::Test {
 protected:
    CWdmMgr& Mgr() { return vexo::WdmMgr(); }

    // Opens these boards with every network cycling; the record of requests starts empty.
    FakeDriver& Open(std::vector<FakeBoardSpec> boards, bool boardNumbers = false) {
        Mgr().CloseDevices();
        driver_ = std::make_unique<VersionedDriver>(std::move(boards));
        EXPECT_TRUE(Mgr().SetDeviceAccess(*driver_));
        Mgr().SetBoardNumAddressing(boardNumbers);
        driver_->Fake().SetCycling(true);
        int err = 0, count = -1;
        EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
        driver_->Fake().ClearSeen();
        return driver_->Fake();
    }
    // One single-port board, network 0.
    FakeDriver& OpenOne() { return Open({{0, 0xA550}}); }

    FakeDriver& Fake() { return driver_->Fake(); }
    VersionedDriver& Driver() { return *driver_; }
    std::uint32_t& NetFlagsOf(std::size_t board, int port) { return Fake().Net(board, port).ctxt->NetFlags; }

    // Board commands the driver saw, in order.
    std::vector<SeenRequest> Commands() { return Fake().Seen(WdmReqCode::CommandToDsp); }

    void TearDown() override { Mgr().CloseDevices(); }

 private:
    std::unique_ptr<VersionedDriver> driver_;
};

// Little-endian field of a byte buffer.
template <class T>
T FieldAt(const std::vector<std::byte>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

}  // namespace netstate_test

#pragma once
// One board with one network, open and cycling on the scripted driver; the
// network's context and images are test memory the cases fill directly.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "ChannelFixture.h"
#include "ExportPrecheck.h"
#include "SharedWord.h"

namespace netimg_test {

inline constexpr int kNet = 0;

class NetImgTest : public channel_test::ChannelTest {
 protected:
    void SetUp() override { driver_ = &Open({{0, 0xA550}}); }
    void TearDown() override {
        vexo::g_bBuildingHostTables = false;
        ChannelTest::TearDown();
    }

    channel_test::FakeDriver& Driver() { return *driver_; }
    WdmNetCtxt& Ctxt() { return *driver_->Net(0, 0).ctxt; }
    PdoImage& In() { return *driver_->Net(0, 0).in; }
    PdoImage& Out() { return *driver_->Net(0, 0).out; }
    TWdmNetEntry& Entry() { return *Mgr().GetNetEntry(kNet); }

    void SetCycling(bool on) { driver_->SetCycling(on); }

 private:
    channel_test::FakeDriver* driver_ = nullptr;
};

// Polls `done` until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace netimg_test

// Command-index and process-data-index completion: the tests, the four
// waits ending when another thread changes the context, and ending when the
// network stops cycling.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "Clock.h"
#include "MessagePump.h"
#include "NetFlags.h"
#include "NetImgFixture.h"
#include "VexoEcatSdk.h"
#include "network/IndexCompletion.h"

namespace netimg_test {
namespace {

using namespace vexo;
using namespace std::chrono_literals;

using IndexWaits = NetImgTest;

void Publish(WdmNetCtxt& ctxt, std::initializer_list<std::uint16_t> pending, std::uint16_t count) {
    unsigned i = 0;
    for (const std::uint16_t index : pending) StoreShared(ctxt.PendCmdIdx[i++], index);
    StoreShared(ctxt.NumPendCmds, count);
}

TEST_F(IndexWaits, CommandIndexCompleteWhenNotAmongThePublishedEntries) {
    Publish(Ctxt(), {5, 7, 9}, 2);
    StoreShared(Ctxt().PendCmdIdx[999], std::uint16_t{11});
    struct Case {
        std::uint32_t index;
        std::uint16_t count;
        std::uint8_t complete;
    };
    for (const Case c : {Case{0, 2, 1}, Case{7, 2, 0}, Case{5, 2, 0}, Case{9, 2, 1}, Case{9, 3, 0},
                         Case{0x10007, 2, 1}, Case{0xFFFFFFFF, 2, 1}, Case{11, 1000, 0},
                         Case{11, 0xFFFF, 0}, Case{12, 0xFFFF, 1}}) {
        StoreShared(Ctxt().NumPendCmds, c.count);
        int err = 77;
        EXPECT_EQ(ecNet_IsCmdIdxCompt(kNet, c.index, &err), c.complete) << c.index << " of " << c.count;
        EXPECT_EQ(err, 0);
    }
}

TEST_F(IndexWaits, ProcessDataIndexPassesWithTheNextImage) {
    StoreShared(Ctxt().LastPDOIdx, std::uint16_t{0xFFFF});
    int err = 77;
    const std::uint16_t last = ecNet_GetLastPDOIdx(kNet, &err);
    EXPECT_EQ(last, 0xFFFF);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_IsPDOIdxCompt(kNet, last, &err), 0);
    EXPECT_EQ(ecNet_IsPDOIdxCompt(kNet, 0x1FFFF, &err), 1);  // compared as 32-bit numbers
    EXPECT_EQ(ecNet_IsPDOIdxCompt(kNet, 65536, &err), 1);
    StoreShared(Ctxt().LastPDOIdx, NextCounter16(last));
    EXPECT_EQ(ecNet_IsPDOIdxCompt(kNet, last, &err), 1);
    EXPECT_EQ(err, 0);
}

TEST_F(IndexWaits, RefusalsAndMissingContext) {
    int err = 0;
    EXPECT_EQ(ecNet_IsCmdIdxCompt(5, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
    SetCycling(false);
    for (auto* wait : {ecNet_WaitPDOIdxCompt, ecNet_WaitPDOIdxCompt_NB, ecNet_WaitCmdIdxCompt,
                       ecNet_WaitCmdIdxCompt_NB}) {
        err = 0;
        EXPECT_EQ(wait(kNet, 1, &err), 0);
        EXPECT_EQ(err, ecErr_NetNotCycling);
    }
    // While host tables are built the precheck passes without a context;
    // the index then counts as complete, and a wait ends at once.
    SetCycling(true);
    g_bBuildingHostTables = true;
    Entry().NetCtxt = nullptr;
    EXPECT_EQ(ecNet_IsCmdIdxCompt(kNet, 3, &err), 1);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(ecNet_WaitCmdIdxCompt(kNet, 3, &err), 0);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(ecNet_IsPDOIdxCompt(kNet, 3, &err), 1);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(ecNet_GetLastPDOIdx(kNet, &err), 0);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_EQ(win::OutstandingTimerPeriods(), 0);
}

// The four waits, each with what makes it complete.
struct WaitForm {
    const char* name;
    std::uint8_t (*wait)(int, std::uint32_t, int*);
    bool forCommand;
    bool pumps;
};

const WaitForm kWaitForms[] = {
    {"WaitCmdIdxCompt", ecNet_WaitCmdIdxCompt, true, false},
    {"WaitCmdIdxCompt_NB", ecNet_WaitCmdIdxCompt_NB, true, true},
    {"WaitPDOIdxCompt", ecNet_WaitPDOIdxCompt, false, false},
    {"WaitPDOIdxCompt_NB", ecNet_WaitPDOIdxCompt_NB, false, true},
};

class IndexWaitForms : public NetImgTest {
 protected:
    // Starts the wait on its own thread, in the state it waits in, and waits
    // until it polls (its timer period is begun and, for the _NB forms, its
    // message pump has run).
    void StartWait(const WaitForm& form, std::uint32_t index) {
        if (form.forCommand)
            Publish(Ctxt(), {3, static_cast<std::uint16_t>(index)}, 2);
        else
            StoreShared(Ctxt().LastPDOIdx, static_cast<std::uint16_t>(index));
        pumped_ = 0;
        outcome_ = std::async(std::launch::async, [this, form, index] {
            if (form.pumps) win::SetThreadMessagePump([this] { ++pumped_; });
            int err = 77;
            const int result = form.wait(kNet, index, &err);
            win::SetThreadMessagePump({});
            return std::pair{result, err};
        });
        ASSERT_TRUE(WaitFor([&] { return win::OutstandingTimerPeriods(1) > 0 && (!form.pumps || pumped_ > 0); }))
            << form.name;
    }

    // The wait's result and error, once it ended.
    // A wait that never ends cannot be joined: the case then ends its process.
    std::pair<int, int> Outcome(const WaitForm& form) {
        if (outcome_.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << form.name << " still waits";
            std::fflush(stdout);
            std::_Exit(1);
        }
        return outcome_.get();
    }

    bool StillWaiting() { return outcome_.wait_for(0s) == std::future_status::timeout; }

    std::atomic<int> pumped_{0};
    std::future<std::pair<int, int>> outcome_;
};

TEST_F(IndexWaitForms, CompleteWhenTheIndexLeavesTheListOrTheNextImageArrives) {
    for (const WaitForm& form : kWaitForms) {
        for (const std::uint32_t index : {0xFFFFu, 42u}) {
            StartWait(form, index);
            EXPECT_TRUE(StillWaiting()) << form.name;
            if (form.forCommand)
                Publish(Ctxt(), {3}, 1);  // the driver dropped the index
            else
                StoreShared(Ctxt().LastPDOIdx, NextCounter16(static_cast<std::uint16_t>(index)));  // 0xFFFF -> 1
            EXPECT_EQ(Outcome(form), (std::pair{1, 0})) << form.name << " " << index;
            EXPECT_EQ(win::OutstandingTimerPeriods(), 0) << form.name;
        }
    }
}

TEST_F(IndexWaitForms, EndWhenTheNetworkStopsCycling) {
    for (const bool building : {false, true}) {
        g_bBuildingHostTables = building;  // the precheck of the polls is then suspended
        for (const WaitForm& form : kWaitForms) {
            SetCycling(true);
            StartWait(form, 500);
            EXPECT_TRUE(StillWaiting()) << form.name;
            SetCycling(false);
            EXPECT_EQ(Outcome(form), (std::pair{0, static_cast<int>(ecErr_NetNotCycling)}))
                << form.name << " building " << building;
            EXPECT_EQ(win::OutstandingTimerPeriods(), 0) << form.name;
        }
    }
}

// A network that exchanges no process data (below SAFE-OP) brings no image:
// an image wait ends at once, even one begun while the images still came.
// A command-index wait does not depend on images and goes on.
TEST_F(IndexWaitForms, AnImageWaitEndsWhenTheProcessDataStop) {
    for (const WaitForm& form : kWaitForms) {
        SetCycling(true);
        StartWait(form, 500);
        Driver().SetProcessData(false);  // the fake board's network state reads INIT
        if (form.forCommand) {
            EXPECT_TRUE(StillWaiting()) << form.name;
            Publish(Ctxt(), {3}, 1);
            EXPECT_EQ(Outcome(form), (std::pair{1, 0})) << form.name;
        } else {
            EXPECT_EQ(Outcome(form), (std::pair{0, static_cast<int>(ecErr_NoProcessData)})) << form.name;
        }
        EXPECT_EQ(win::OutstandingTimerPeriods(), 0) << form.name;
    }
}

TEST_F(IndexWaitForms, InternalCommandWaitsForTheMotionFamilies) {
    for (const bool pumped : {false, true}) {
        Publish(Ctxt(), {8}, 1);
        auto wait = std::async(std::launch::async, [pumped] {
            int err = 77;
            const bool done = pumped ? _ecNet_WaitCmdIdxCompt_NB(kNet, 8, &err) : _ecNet_WaitCmdIdxCompt(kNet, 8, &err);
            return std::pair{done, err};
        });
        ASSERT_TRUE(WaitFor([] { return win::OutstandingTimerPeriods(1) > 0; }));
        Publish(Ctxt(), {}, 0);
        ASSERT_EQ(wait.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(wait.get(), (std::pair{true, 0}));
    }
    int err = 77;
    EXPECT_TRUE(_ecNet_IsCmdIdxCompt(kNet, 8, &err));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(_ecNet_IsCmdIdxCompt(9, 8, &err));  // no network: complete, with the lookup's error
    EXPECT_EQ(err, ecErr_NoNetEntry);
}

TEST_F(IndexWaits, CycleProcessTimeFromBothWindows) {
    auto& memory = Driver().memory[1];
    auto put = [&](std::size_t at, std::uint32_t value) { std::memcpy(&memory[at], &value, sizeof value); };
    put(0x2004, 3000000000u);
    put(0x3800, 5);
    struct Case {
        std::uint8_t selector;
        std::uint32_t value;
    };
    for (const Case c : {Case{0, 3000000000u}, Case{1, 3000000000u}, Case{2, 5}, Case{255, 5}}) {
        int err = 77;
        EXPECT_EQ(ecNet_GetCycleProcessTime(kNet, c.selector, &err), c.value) << int{c.selector};
        EXPECT_EQ(err, 0);
    }
    put(0x2004, 4);
    int err = 77;
    EXPECT_EQ(ecNet_GetCycleProcessTime(kNet, 0, &err), 5u);
    Driver().ForceResult(WdmReqCode::InpB, ecErr_OutOfRange);
    EXPECT_EQ(ecNet_GetCycleProcessTime(kNet, 0, &err), 0u);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

}  // namespace
}  // namespace netimg_test

// The ecUtl_ exports and the timing helpers behind them.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Clock.h"
#include "MessageBox.h"
#include "PerfCounter.h"
#include "TickMath.h"
#include "TimerResol.h"
#include "VexoEcatSdk.h"

namespace {

using namespace std::chrono_literals;

// Differences are taken modulo the counter's width, so a counter that wrapped once still gives the
// true distance: 0xFFFFFFF0 is 16 below the wrap, and 16 more makes 32. A later value below the
// earlier one reads as a large distance: 5 - 9 gives 0xFFFFFFFC.
TEST(UtilExportsTest, CounterDifferencesWrap) {
    struct Case32 {
        std::uint32_t earlier, later, diff;
    };
    for (const Case32 c : {Case32{0xFFFFFFF0u, 16, 32}, Case32{5, 5, 0}, Case32{5, 9, 4}, Case32{9, 5, 0xFFFFFFFCu}})
        EXPECT_EQ(ecUtl_GetCntDiff_UI32(c.earlier, c.later), c.diff);
    struct Case16 {
        std::uint16_t earlier, later, diff;
    };
    // The result must be cut back to 16 bits, as the subtraction is done in int: 0 - 1 has to give
    // 65535, not -1.
    for (const Case16 c : {Case16{65520, 16, 32}, Case16{7, 7, 0}, Case16{1, 0, 65535}})
        EXPECT_EQ(ecUtl_GetCntDiff_UI16(c.earlier, c.later), c.diff);
}

TEST(UtilExportsTest, TimeOutIsStrictlyMoreThanTheLimit) {
    struct Case {
        std::uint32_t start, now, limit;
        bool out;
    };
    // The last three start 16 below the wrap: 0x40 is 16 + 64 = 80 ms later and within the limit,
    // 0x55 is 16 + 85 = 101 and out, 200 is 216 and out.
    for (const Case c : {Case{1000, 1100, 100, false}, Case{1000, 1101, 100, true}, Case{1000, 1000, 0, false},
                         Case{1000, 1001, 0, true}, Case{0xFFFFFFF0u, 0x40, 100, false},
                         Case{0xFFFFFFF0u, 0x55, 100, true}, Case{0xFFFFFFF0u, 200, 100, true}}) {
        EXPECT_EQ(vexo::HasTimedOut(c.start, c.now, c.limit), c.out) << c.start << " " << c.now;
    }
}

TEST(UtilExportsTest, TimeOutAcrossTheClockWrap) {
    // The clock reads just below its wrap; a 100 ms limit is reached only
    // once more than 100 ms have passed across it.
    win::ScopedTickCount clock(0xFFFFFFFFu - 20);
    // About 21 ms before the wrap, so the clock passes zero well inside the 100 ms limit.
    const std::uint32_t start = win::timeGetTime();
    EXPECT_EQ(ecUtl_IsTimeOut(start, 100), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The steady clock does not depend on the tick count under test, so a time-out that never
    // comes ends the loop after 5 s instead of hanging it.
    while (ecUtl_IsTimeOut(start, 100) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const std::uint32_t now = win::timeGetTime();
    EXPECT_LT(now, start);  // wrapped
    EXPECT_GT(ecUtl_GetCntDiff_UI32(start, now), 100u);
}

TEST(UtilExportsTest, TimerPeriodsBegunByWaitsAreEnded) {
    // Later counts are compared with this one, so periods already open elsewhere do not matter.
    const int before = win::OutstandingTimerPeriods();
    vexo::_ecUtl_SetTimerResolOption(false);
    // With the option off, begin starts nothing and returns 0.
    EXPECT_EQ(vexo::_ecUtl_BeginTimerResol(1), 0u);
    EXPECT_EQ(win::OutstandingTimerPeriods(), before);

    vexo::_ecUtl_SetTimerResolOption(true);
    {
        vexo::TimerResolScope wait;
        EXPECT_EQ(win::OutstandingTimerPeriods(1), 1);
    }
    EXPECT_EQ(win::OutstandingTimerPeriods(), before);
    // Begin returns the period it really started, 1 for a request of 0, and that is the value end
    // must be given.
    EXPECT_EQ(vexo::_ecUtl_BeginTimerResol(0), 1u);  // raised to the minimum
    // Switching the option off during a wait still ends its period.
    vexo::_ecUtl_SetTimerResolOption(false);
    vexo::_ecUtl_EndTimerResol(1);
    EXPECT_EQ(win::OutstandingTimerPeriods(), before);
    // The option outlives this test, so it is left on.
    vexo::_ecUtl_SetTimerResolOption(true);
}

TEST(UtilExportsTest, StopwatchUnits) {
    std::int64_t start = 0;
    vexo::_ecUtl_GetPerfCount(&start);
    std::this_thread::sleep_for(20ms);
    // The last argument picks the unit: 0 for microseconds, 1 for milliseconds; 2 is no unit and
    // gives 0.
    const std::int32_t us = vexo::_ecUtl_GetPerfElapsed(start, 0);
    const std::int32_t ms = vexo::_ecUtl_GetPerfElapsed(start, 1);
    EXPECT_GE(us, 20000);
    EXPECT_GE(ms, 20);
    // The milliseconds are read after the microseconds and may be ahead of them; the extra 1000
    // allows for a stall of up to a second between the two calls.
    EXPECT_LE(ms, us / 1000 + 1000);
    EXPECT_EQ(vexo::_ecUtl_GetPerfElapsed(start, 2), 0);
    // Hours of counts do not overflow into nonsense.
    EXPECT_GE(vexo::_ecUtl_GetPerfElapsed(start - 3'600'000'000'000LL * 3, 1), 3 * 3600 * 1000);
    EXPECT_EQ(vexo::_ecUtl_IsWow64(), 0);
}

// Records each box's caption and text through the hook instead of showing it.
class MessageBoxTest : public ::testing::Test {
 protected:
    void SetUp() override {
        win::SetMessageBoxHook([this](std::string_view caption, std::string_view text) {
            captions.emplace_back(caption);
            texts.emplace_back(text);
        });
    }
    // The hook holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { win::SetMessageBoxHook({}); }
    std::vector<std::string> captions, texts;
};

// Messages are cut to 2047 characters and errors to 1023, in the narrow and the wide form alike.
TEST_F(MessageBoxTest, FormatsCutsAndCaptions) {
    const std::string longText(3000, 'x');
    ecUtl_ShowMessage_A(nullptr, "%s", longText.c_str());
    ecUtl_ShowError_A(nullptr, "%s", longText.c_str());
    ecUtl_ShowError_A(nullptr, "code %d", -20);
    // The 3000 letters alone pass the limit, so the " 1" after them is lost.
    ecUtl_ShowMessage_W(nullptr, L"%ls %d", std::wstring(3000, L'y').c_str(), 1);
    ecUtl_ShowError_W(nullptr, L"w%d", 5);
    ecUtl_ShowMessage_A(nullptr, nullptr);
    // Six calls give five boxes, because a null format shows none. The assertion stops the test
    // before the indexes below could run past the end.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(captions[0], "Message");
    EXPECT_EQ(texts[0], longText.substr(0, 2047));
    EXPECT_EQ(captions[1], "Error");
    EXPECT_EQ(texts[1].size(), 1023u);
    EXPECT_EQ(texts[2], "code -20");
    EXPECT_EQ(texts[3], std::string(2047, 'y'));
    EXPECT_EQ(captions[4], "Error");
    EXPECT_EQ(texts[4], "w5");
}

}  // namespace

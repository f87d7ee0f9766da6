// Position compare outputs, the compare-event notifier and the sensor
// slow-down through the library, driver and board: a move over compare
// positions fires the output at each and the result counts them; the
// notifier delivers each compare event to its handler in each of its three
// forms and stops with the handler's removal; the slow-down input slows a
// running move and the restore brings its speed back; arguments the board
// cannot take are refused before anything is sent.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "MessagePump.h"
#include "MotionFixture.h"

namespace motion_test {
namespace {

// Ready needs a started network and must come before any move on the axis. The assertions inside
// Ready and MoveTo end only the helper that holds them, so a test goes on after a failure there.
class Compare : public MotionTest {
 protected:
    // Axis in counts of a thousandth user unit, 50 units/s.
    void Ready(int axis) {
        int err = -1;
        ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 1000.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 1000.0, &err), 1) << err;
        Pattern(axis, 50.0, 500.0, 500.0);
        ServoOn(axis);
    }
    // Only motion state 0 counts as idle. An axis that ended its move with an error code never
    // gets there, and the wait then returns false.
    bool Idle(int axis) {
        return fixtures::WaitUntil([&] { return ecmSxSt_GetMotState(0, axis, nullptr) == 0; });
    }
    // Returns once the axis stands, so a test can read counts and positions without a move still
    // changing them.
    void MoveTo(int axis, double position) {
        int err = -1;
        ASSERT_EQ(ecmSxMot_MoveTo(0, axis, position, &err), 1) << err;
        ASSERT_TRUE(Idle(axis));
    }
};

TEST_F(Compare, ArgumentsTheBoardCannotTakeAreRefusedBeforeSending) {
    Start();
    // Emptied so that the command record checked below holds only what these calls sent.
    Board().Script().ClearRecord();
    // The calls run while the array is being initialised, with a null error pointer; the loop
    // afterwards looks at their results.
    const struct {
        const char* call;
        std::uint8_t result;
        int err;
    } cases[] = {
        {"method 7", ecmSxCmpOne_SetCondition(0, 0, 0, 7, 1.0, nullptr), ecErr_OutOfRange},
        {"counter 2", ecmSxCmpOne_SetCondition(0, 0, 2, 0, 1.0, nullptr), ecErr_OutOfRange},
        {"negative method", ecmSxCmpOne_SetCondition(0, 0, 0, -1, 1.0, nullptr), ecErr_OutOfRange},
        {"table of 32768", ecmSxCmpCont_SetTableSize(0, 0, 32768, nullptr), ecErr_OutOfRange},
        {"negative table", ecmSxCmpCont_SetTableSize(0, 0, -1, nullptr), ecErr_OutOfRange},
        {"entry counter 2", ecmSxCmpCont_SetTableData(0, 0, 0, 2, 0, 1.0, nullptr), ecErr_OutOfRange},
        {"axis 64", ecmSxCmpOne_SetEnable(0, 64, 1, nullptr), ecErr_BadAxis},
        {"sensor byte 2047 bit 8", ecmSxSD_SetInputEnv(0, 0, 2047u | (8u << 16), 0, 0, nullptr), ecErr_OutOfRange},
        {"sensor byte 2048", ecmSxSD_SetInputEnv(0, 0, 2048u, 0, 0, nullptr), ecErr_OutOfRange},
        {"sensor byte 16383", ecmSxSD_SetInputEnv(0, 0, 0x3FFFu, 0, 0, nullptr), ecErr_OutOfRange},
        {"speed 0", ecmSxSD_SetSpeed(0, 0, 0.0, nullptr), ecErr_OutOfRange},
        {"negative speed", ecmSxSD_SetSpeed(0, 0, -1.0, nullptr), ecErr_OutOfRange},
        {"offset mode 4", ecmSxSD_SetOffset(0, 0, 4, 1.0, nullptr), ecErr_OutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, 0) << c.call;
    }
    // Two of the refusals are repeated with an error pointer, to see that the reason reaches the
    // caller as well.
    int err = 0;
    EXPECT_EQ(ecmSxCmpOne_SetCondition(0, 0, 0, 7, 1.0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmSxSD_SetInputEnv(0, 1, 0x3FFFu, 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(CommandCodes().empty()) << "nothing sent for any of these";

    // The accepted side of the limits: 32767 entries, byte 2047 with bit 7, any speed above zero
    // and offset mode 3. The sensor address holds the byte in its low part and the bit number from
    // bit 16 up, so 2047 with bit 7 is 0x707FF, while the refused bit 8 would be 0x807FF.
    EXPECT_EQ(ecmSxCmpCont_SetTableSize(0, 0, 32767, &err), 1) << err;
    EXPECT_EQ(ecmSxCmpCont_GetTableSize(0, 0, &err), 32767);
    EXPECT_EQ(ecmSxSD_SetInputEnv(0, 0, 2047u | (7u << 16), 1, 3, &err), 1) << err;
    EXPECT_EQ(ecmSxSD_SetSpeed(0, 0, 1e-9, &err), 1) << err;
    // The sign of the offset is dropped on the way: -5.0 goes in and 5.0 is read back.
    EXPECT_EQ(ecmSxSD_SetOffset(0, 0, 3, -5.0, &err), 1) << err;
    std::int32_t mode = -1;
    double offset = 0;
    EXPECT_EQ(ecmSxSD_GetOffset(0, 0, &mode, &offset, &err), 1);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(offset, 5.0) << "the magnitude is sent";
    std::uint32_t address = 0;
    std::uint8_t invert = 0;
    std::int32_t filter = 0;
    EXPECT_EQ(ecmSxSD_GetInputEnv(0, 0, &address, &invert, &filter, &err), 1);
    EXPECT_EQ(address, 2047u | (7u << 16));
    EXPECT_EQ(invert, 1);
    EXPECT_EQ(filter, 3);
    EXPECT_EQ(ecmSxSD_GetSpeed(0, 0, &err), 1e-9);

    // The accepted settings above were sent too, so the record is emptied again to show the single
    // command of the next call. Unlike the table's size, an entry's index has no range check in
    // the library.
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxCmpCont_SetTableData(0, 0, 40000, 0, 0, 1.0, &err), 0) << "any index is sent; the board refuses it";
    EXPECT_NE(err, 0);
    EXPECT_EQ(CommandCodes(), std::vector<std::uint16_t>{922});
    EXPECT_EQ(ecmSxCmpCont_GetActTblIdx(0, 7, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

// The board walks the table by an active index that moves on with each entry that fires. The test
// follows that index to the end of the table, shows that nothing fires from there, then rewinds it
// and covers part of the table again.
TEST_F(Compare, AMoveOverATableOfPositionsFiresTheOutputAtEach) {
    Start();
    Ready(0);
    int err = -1;
    // The output used below is global channel 0, so the network must have at least one.
    ASSERT_GT(ecdoGetNumChannels(0, &err), 0u);
    const std::uint32_t output = ecdoLogBitAddr_FromGlobalChannel(0, 0, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(ecmSxCmpCont_SetChannel(0, 0, output, 0, 0, &err), 1) << err;
    ASSERT_EQ(ecmSxCmpCont_SetTableSize(0, 0, 3, &err), 1) << err;
    const double positions[] = {10.0, 20.0, 30.0};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ecmSxCmpCont_SetTableData(0, 0, i, 0, 1, positions[i], &err), 1) << err;
    std::int32_t counter = -1, method = -1;
    double position = 0;
    EXPECT_EQ(ecmSxCmpCont_GetTableData(0, 0, 1, &counter, &method, &position, &err), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(position, 20.0);
    ASSERT_EQ(ecmSxCmpCont_SetEnable(0, 0, 1, &err), 1) << err;
    EXPECT_EQ(ecmSxCmpCont_GetEnable(0, 0, &err), 1);

    MoveTo(0, 40.0);
    std::int32_t count = 0;
    double last = 0;
    EXPECT_EQ(ecmSxCmpCont_GetOutResult(0, 0, &count, &last, &err), 1);
    EXPECT_EQ(count, 3);
    // The axis's position in the cycle it passed 30: at most one cycle's travel beyond.
    EXPECT_GE(last, 30.0);
    // At 50 units/s a cycle of 10 ms covers 0.5 units, so the position reported for the last entry
    // lies from 30.0 up to, but not including, 30.5.
    EXPECT_LT(last, 30.0 + 50.0 * 0.01);
    // The entries are 0 to 2, so 3 is one past the last and means that no entry is left to
    // compare.
    EXPECT_EQ(ecmSxCmpCont_GetActTblIdx(0, 0, &err), 3) << "every entry fired";

    // The way back passes 30, 20 and 10 again, but the index already stands at the end, so the
    // count stays 3.
    MoveTo(0, 0.0);
    EXPECT_EQ(ecmSxCmpCont_GetOutResult(0, 0, &count, nullptr, &err), 1);
    EXPECT_EQ(count, 3) << "the walk rests at the table's end";
    // The index and the results are reset by separate calls. The axis is back at 0, below the
    // first entry, so the move to 25 passes 10 and 20 only: two outputs, and index 2 waits for 30.
    ASSERT_EQ(ecmSxCmpCont_SetActTblIdx(0, 0, 0, &err), 1);
    ASSERT_EQ(ecmSxCmpCont_ClearOutResult(0, 0, &err), 1);
    MoveTo(0, 25.0);
    EXPECT_EQ(ecmSxCmpCont_GetOutResult(0, 0, &count, &last, &err), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ecmSxCmpCont_GetActTblIdx(0, 0, &err), 2);
}

TEST_F(Compare, AOneShotOutputHoldsForItsTimeAndCanBeForcedOrFiredByHand) {
    Start();
    Ready(0);
    int err = -1;
    const std::uint32_t output = ecdoLogBitAddr_FromGlobalChannel(0, 0, &err);
    const std::uint16_t slave = ecdoGetSlaveIndex(0, 0, &err);
    ASSERT_EQ(err, 0);
    // A minute's pulse: the output stays on while the test looks.
    ASSERT_EQ(ecmSxCmpOne_SetChannel(0, 0, output, 0, 60000, &err), 1) << err;
    std::uint32_t address = 0, logic = 9, onTime = 0;
    EXPECT_EQ(ecmSxCmpOne_GetChannel(0, 0, &address, &logic, &onTime, &err), 1);
    EXPECT_EQ(address, output);
    EXPECT_EQ(logic, 0u);
    EXPECT_EQ(onTime, 60000u);
    // Method 2 fires in both directions, so the move out to 10.0 and the move back to 0.0 each
    // count once.
    ASSERT_EQ(ecmSxCmpOne_SetCondition(0, 0, 0, 2, 5.0, &err), 1) << err;
    std::int32_t counter = -1, method = -1;
    double position = 0;
    EXPECT_EQ(ecmSxCmpOne_GetCondition(0, 0, &counter, &method, &position, &err), 1);
    EXPECT_EQ(method, 2);
    EXPECT_EQ(position, 5.0);
    ASSERT_EQ(ecmSxCmpOne_SetEnable(0, 0, 1, &err), 1) << err;

    MoveTo(0, 10.0);
    // Reads the simulated module itself rather than the host's image. Bit 0 is the terminal of
    // global channel 0, and a slave without a value counts as off.
    const auto terminal = [&] { return (Engine().DigitalOutputs(slave).value_or(0) & 1u) != 0; };
    EXPECT_TRUE(fixtures::WaitUntil(terminal)) << "the module's terminal is on";
    EXPECT_TRUE(fixtures::WaitUntil([&] { return ecdoGetOne(0, 0, nullptr) == 1; })) << "and the host's image follows";
    EXPECT_EQ(ecmSxCmpOne_GetOutputState(0, 0, &err), 1);
    std::int32_t count = 0;
    double last = 0;
    EXPECT_EQ(ecmSxCmpOne_GetOutResult(0, 0, &count, &last, &err), 1);
    EXPECT_EQ(count, 1);
    EXPECT_GE(last, 5.0);
    EXPECT_LT(last, 5.5);

    // The pulse still has most of its minute to run, so it is the forced state that switches the
    // terminal off.
    ASSERT_EQ(ecmSxCmpOne_SetOutputState(0, 0, 0, &err), 1);
    EXPECT_TRUE(fixtures::WaitUntil([&] { return !terminal(); })) << "forced off";
    MoveTo(0, 0.0);
    EXPECT_EQ(ecmSxCmpOne_GetOutResult(0, 0, &count, nullptr, &err), 1);
    EXPECT_EQ(count, 2) << "method 2 fires on the way back too";
    ASSERT_EQ(ecmSxCmpOne_ClearOutResult(0, 0, &err), 1);
    // The crossing on the way back started another one-minute pulse, which is switched off here
    // before the pulse by hand is fired.
    ASSERT_EQ(ecmSxCmpOne_SetOutputState(0, 0, 0, &err), 1);
    ASSERT_EQ(ecmSxCmpOne_ManualTrgOut(0, 0, &err), 1);
    EXPECT_TRUE(fixtures::WaitUntil(terminal)) << "a pulse by hand";
    // Clearing set both the count and the last position to 0, and the manual pulse leaves both
    // untouched.
    EXPECT_EQ(ecmSxCmpOne_GetOutResult(0, 0, &count, &last, &err), 1);
    EXPECT_EQ(count, 0) << "not counted";
    EXPECT_EQ(last, 0.0);
}

// ---- The notifier.

std::atomic<int> g_calls{0};
std::atomic<std::uint64_t> g_param{0};
// The parameter is stored before the count goes up, so a test that has seen the new count reads
// the parameter of that call.
void CountCall(std::uint64_t param) {
    g_param = param;
    ++g_calls;
}

// Each test starts with the axis ready and the compare at 5.0 enabled, and only has to register
// its handler. Method 1 fires on the upward pass alone, so the axis must return below 5.0 before
// it can produce another event.
class Notifier : public Compare {
 protected:
    void SetUp() override {
        // The counter is global and outlives a test, so it starts from zero each time.
        g_calls = 0;
        Start();
        Ready(0);
        int err = -1;
        // Crossing 5.0 upwards, on the board and in the driver.
        ASSERT_EQ(ecmSxCmpOne_SetCondition(0, 0, 0, 1, 5.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCmpOne_SetEnable(0, 0, 1, &err), 1) << err;
    }
    // Out over the position and back: one event each time.
    void Crossing() {
        MoveTo(0, 10.0);
        MoveTo(0, 0.0);
    }
};

TEST_F(Notifier, AFunctionIsCalledOncePerEventUntilItIsRemoved) {
    int err = -1;
    // All 64 bits matter here, the top one included, so a parameter cut to 32 bits on its way
    // would show.
    const std::uint64_t param = 0xFEDCBA9876543210ull;
    // Kind 3 calls a function, whose address travels as an integer; kinds 2 and 1 below set an
    // event and post a message, and kind 0 removes the handler.
    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 3, reinterpret_cast<intptr_t>(&CountCall), 0, param, &err), 1) << err;
    Crossing();
    EXPECT_TRUE(fixtures::WaitUntil([] { return g_calls == 1; }));
    EXPECT_EQ(g_param, param) << "the full 64-bit parameter";
    Crossing();
    EXPECT_TRUE(fixtures::WaitUntil([] { return g_calls == 2; }));
    // The board's own count of the same crossings.
    std::int32_t count = 0;
    ASSERT_EQ(ecmSxCmpOne_GetOutResult(0, 0, &count, nullptr, &err), 1);
    EXPECT_EQ(count, 2);

    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 0, 0, 0, 0, &err), 1) << err;
    Crossing();
    // The board counts the crossing; the driver saw it in the same images.
    EXPECT_TRUE(fixtures::WaitUntil([&] {
        // Two crossings came before the removal and one after it. Waiting for the board's count of
        // 3 makes sure the event has happened before the missing call is checked.
        return ecmSxCmpOne_GetOutResult(0, 0, &count, nullptr, nullptr) == 1 && count == 3;
    }));
    EXPECT_EQ(g_calls, 2) << "removed: no more calls";
    EXPECT_EQ(ecmSxCmpOne_SetHandler(0, 1, 0, 0, 0, 0, &err), 1) << "removing what was never there";
}

TEST_F(Notifier, AnEventOfTheApplicationIsSetAndAMessagePosted) {
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(event, 0);
    int err = -1;
    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 2, event, 0, 0, &err), 1) << err;
    MoveTo(0, 10.0);
    pollfd entry{event, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 10000), 1) << "the application waits on its event with poll";
    std::uint64_t value = 0;
    // Reading an eventfd returns its counter and sets it back to zero. A value of 1 therefore
    // means it was set once, and a later poll finds it ready only if it was set again.
    EXPECT_EQ(::read(event, &value, sizeof value), static_cast<ssize_t>(sizeof value));
    EXPECT_EQ(value, 1u) << "one event, one set";

    // The same axis now posts a message; the notifier is reused.
    struct Posted {
        win::UINT message;
        win::LPARAM lParam;
    };
    // The target may be called on another thread while the test looks at the list, so both sides
    // take this lock.
    std::mutex lock;
    std::vector<Posted> posted;
    win::SetPostedMessageTarget([&](win::HWND, win::UINT message, win::WPARAM, win::LPARAM lParam) {
        std::lock_guard guard(lock);
        posted.push_back({message, lParam});
    });
    int window = 0;
    // The window handle is just the address of a local variable, and the target ignores it. The
    // parameter's low half, 0x80000001, has its top bit set, so the message should carry
    // -2147483647.
    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 1, reinterpret_cast<intptr_t>(&window), 0x4321, 0x12345678'80000001ull, &err), 1);
    // The axis still stands at 10.0 from the event test, so it first goes back below 5.0; only the
    // second move posts a message.
    MoveTo(0, 0.0);
    MoveTo(0, 10.0);
    EXPECT_TRUE(fixtures::WaitUntil([&] {
        std::lock_guard guard(lock);
        return posted.size() == 1;
    }));
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].message, 0x4321u);
        EXPECT_EQ(posted[0].lParam, static_cast<win::LPARAM>(static_cast<std::int32_t>(0x80000001u)))
            << "the low 32 bits, sign-extended";
    }
    // A timeout of 0 asks without waiting. The message for the same crossing has already arrived,
    // so the event had its chance to be set.
    EXPECT_EQ(::poll(&entry, 1, 0), 0) << "the event is no longer the handler";
    const auto postedCount = [&] {
        std::lock_guard guard(lock);
        return posted.size();
    };
    MoveTo(0, 0.0);
    MoveTo(0, 10.0);
    EXPECT_TRUE(fixtures::WaitUntil([&] { return postedCount() == 2; })) << "one message per crossing";

    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 0, 0, 0, 0, &err), 1);
    MoveTo(0, 0.0);
    MoveTo(0, 10.0);
    // The board counts this fourth crossing; the driver saw it in the same images.
    std::int32_t count = 0;
    EXPECT_TRUE(fixtures::WaitUntil([&] {
        // The four are one crossing for the event, two for the messages and this one after the
        // removal.
        return ecmSxCmpOne_GetOutResult(0, 0, &count, nullptr, nullptr) == 1 && count == 4;
    })) << count;
    EXPECT_EQ(postedCount(), 2u) << "removed: no more messages";
    // The target holds references to the local lock and list, so it is taken out before they go
    // out of scope.
    win::SetPostedMessageTarget({});
    ::close(event);
}

std::atomic<bool> g_release{false};
// Counts on entry and then spins, so a test can tell that the function is running before it lets
// it go.
void Block(std::uint64_t) {
    ++g_calls;
    while (!g_release) std::this_thread::yield();
}

TEST_F(Notifier, RemovingTheHandlerDoesNotWaitForABlockedFunction) {
    g_release = false;
    int err = -1;
    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 3, reinterpret_cast<intptr_t>(&Block), 0, 0, &err), 1) << err;
    MoveTo(0, 10.0);
    // The removal has to meet a call in progress, so the test first waits until the function has
    // been entered.
    ASSERT_TRUE(fixtures::WaitUntil([] { return g_calls == 1; }));
    // The function blocks until released; the removal returns without it.
    EXPECT_EQ(ecmSxCmpOne_SetHandler(0, 0, 0, 0, 0, 0, &err), 1) << err;
    // The release comes only after the removal has returned; a removal that waited for the
    // function would hang the test above.
    g_release = true;
    // A new registration on the same axis works with a fresh worker.
    g_calls = 0;
    // Block counted itself on entry, so its return does not disturb the count that was just reset
    // for the new handler.
    ASSERT_EQ(ecmSxCmpOne_SetHandler(0, 0, 3, reinterpret_cast<intptr_t>(&CountCall), 0, 7, &err), 1) << err;
    MoveTo(0, 0.0);
    MoveTo(0, 10.0);
    EXPECT_TRUE(fixtures::WaitUntil([] { return g_calls == 1; }));
    EXPECT_EQ(g_param, 7u);
}

// ---- Sensor slow-down.

TEST_F(Compare, TheSensorSlowsARunningMoveAndTheRestoreBringsItsSpeedBack) {
    Start();
    Ready(0);
    int err = -1;
    // The board's on-board input 0 is the sensor; latched until restored.
    const std::uint32_t sensor = ecdiLogBitAddr_FromOnboardChannel(0, 0, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(ecmSxSD_SetInputEnv(0, 0, sensor, 0, 0, &err), 1) << err;
    ASSERT_EQ(ecmSxSD_SetSpeed(0, 0, 5.0, &err), 1) << err;
    // Latch mode 0 keeps the slow-down active after the sensor goes off, until the speed is
    // restored.
    ASSERT_EQ(ecmSxSD_SetLatchMode(0, 0, 0, &err), 1) << err;
    EXPECT_EQ(ecmSxSD_GetLatchMode(0, 0, &err), 0);
    ASSERT_EQ(ecmSxSD_SetEnable(0, 0, 1, &err), 1) << err;
    EXPECT_EQ(ecmSxSD_GetEnable(0, 0, &err), 1);
    const auto speed = [] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr); };

    // The start call returns while the axis moves, so the test can switch the sensor during the
    // move. At 50 units/s, 1000 units take about 20 s.
    ASSERT_GT(ecmSxMot_MoveToStart(0, 0, 1000.0, &err), 0) << err;
    // The axis passes 5.0 while it accelerates. Waiting for the full 50.0 first means that a later
    // reading of 5.0 comes from the slow-down.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return std::fabs(speed() - 50.0) < 1e-6; })) << speed();
    EXPECT_EQ(ecmSxSD_GetInputStatus(0, 0, &err), 0);
    Engine().SetOnboardInputs(0x01);
    EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmSxSD_GetActStatus(0, 0, nullptr) == 1; }));
    EXPECT_TRUE(fixtures::WaitUntil([&] { return std::fabs(speed() - 5.0) < 1e-6; })) << speed();
    EXPECT_EQ(ecmSxSD_GetInputStatus(0, 0, &err), 1);
    // The move goes on at the lower speed, and the axis reports motion state 6 meanwhile.
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, &err), 6);

    Engine().SetOnboardInputs(0x00);
    // The input must read off before the latch is checked, or an active slow-down could still be
    // due to the sensor itself.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmSxSD_GetInputStatus(0, 0, nullptr) == 0; }));
    EXPECT_EQ(ecmSxSD_GetActStatus(0, 0, &err), 1) << "latched";
    ASSERT_EQ(ecmSxSD_RestoreSpeed(0, 0, &err), 1) << err;
    EXPECT_TRUE(fixtures::WaitUntil([&] { return std::fabs(speed() - 50.0) < 1e-6; })) << speed();
    EXPECT_EQ(ecmSxSD_GetActStatus(0, 0, &err), 0);
    // The move to 1000 is still under way, so it is stopped, with a wait, before the test ends.
    EXPECT_GT(ecmSxMot_Stop(0, 0, 1, 1, &err), 0) << err;
}

}  // namespace
}  // namespace motion_test

// The library side of the ecNet_InQue_ exports on the scripted driver: the
// checks that refuse a call before anything is sent, the request each call
// sends (handles and pointers as whole 64-bit slots), and the driver's
// result as the caller's error.

#include <functional>
#include <string>

#include "CaptureTriggers.h"
#include "ChannelFixture.h"
#include "VexoEcatSdk.h"

namespace capture_test {
namespace {

using channel_test::FakeDriver;

// Calls the capture exports against a scripted driver that records each request, and checks the
// return value, the error and what was recorded. RefusedCalls builds one table of bad calls that
// two tests share: one expects the range error on a cycling network, the other expects the
// network's own error to win over the same bad arguments. The remaining tests look at accepted
// calls: the slots they send, how a result forced on the driver comes back, and how a read stops
// when its first step fails. Limits are tested from both sides, with the last accepted value in
// one test and the first refused one in another.
constexpr std::uint16_t kImageBytes = 100;  // InPDOSize of the scripted network
// The value needs more than 32 bits, so a handle cut to a 32-bit slot would no longer compare
// equal.
constexpr std::int64_t kHandle = 0x0123456789ABLL;

// SetUp must have run before Driver() is used, since the pointer is null until Open returns the
// driver. The driver is only borrowed here and isn't deleted.
class CaptureChecksTest : public channel_test::ChannelTest {
 protected:
    void SetUp() override {
        driver_ = &Open({{0, 0xA550}});
        driver_->Net(0, 0).ctxt->InPDOSize = kImageBytes;
    }
    FakeDriver& Driver() { return *driver_; }

 private:
    FakeDriver* driver_ = nullptr;
};

// LevelAt takes the position before the type, the reverse of this helper's order.
TEcInQueTrgCfg Level(std::uint8_t type, std::int16_t position, std::int16_t size) {
    return testing_support::LevelAt(position, type, 0, size);
}

// Starts from a common-trigger record and then replaces its mode, so the handle is kept whatever
// mode is asked for.
TEcInQueTrgCfg WithMode(std::uint8_t mode, std::int64_t handle = 0) {
    TEcInQueTrgCfg cfg = testing_support::OnCommon(handle);
    cfg.TrgMode = mode;
    return cfg;
}

// The result is stored per call because refusals differ: calls that return a new handle give -1,
// the others give 0.
struct RefusedCall {
    std::string name;
    std::function<std::int64_t(int net, int* err)> call;
    std::int64_t result;  // what the refused call returns
};

// Each entry has one argument out of range and is named after it. The calls take the network and
// error pointer as parameters so that the same list can run against a good network, an unknown one
// and one that isn't cycling.
std::vector<RefusedCall> RefusedCalls() {
    // These locals are static because the lambdas use them without capturing them and run after
    // this function has returned.
    static TEcInQueDataDesc item{0, 4};
    // Real storage for 33 entries, so the oversized count doesn't describe memory that isn't
    // there.
    static TEcInQueDataDesc items[33] = {};
    // Starts exactly at the image's end with no length, so start plus length is still 100 and only
    // a check of the start itself can refuse it.
    static TEcInQueDataDesc atEnd{kImageBytes, 0};
    // Starts inside the image but ends at 96 + 5 = 101, one byte beyond it. The accepted
    // counterpart is {96, 4}, which ends at 100.
    static TEcInQueDataDesc pastEnd{96, 5};
    static std::uint8_t buffer[64];
    static std::uint32_t word;
    static TEcInQueTrgCfg cfg;
    // Serves both as the result of a refused add and as the "no handle" argument in the handle
    // calls below.
    constexpr std::int64_t none = -1;
    std::vector<RefusedCall> calls = {
        {"add: no items", [](int n, int* e) { return ecNet_InQue_AddChannel(n, nullptr, 1, 4, 0, e); }, none},
        {"add: 0 items", [](int n, int* e) { return ecNet_InQue_AddChannel(n, &item, 0, 4, 0, e); }, none},
        {"add: 33 items", [](int n, int* e) { return ecNet_InQue_AddChannel(n, items, 33, 4, 0, e); }, none},
        {"add: queue 0", [](int n, int* e) { return ecNet_InQue_AddChannel(n, &item, 1, 0, 0, e); }, none},
        {"add: item at InPDOSize", [](int n, int* e) { return ecNet_InQue_AddChannel(n, &atEnd, 1, 4, 0, e); }, none},
        {"add: item past InPDOSize", [](int n, int* e) { return ecNet_InQue_AddChannel(n, &pastEnd, 1, 4, 0, e); },
         none},
        {"item: index -1", [](int n, int* e) { return ecNet_InQue_GetDataDesc(n, kHandle, -1, &item, e); }, 0},
        {"item: no output", [](int n, int* e) { return ecNet_InQue_GetDataDesc(n, kHandle, 0, nullptr, e); }, 0},
        {"start: interval 0", [](int n, int* e) { return ecNet_InQue_StartChannel(n, kHandle, 0, e); }, 0},
        {"start: interval 32768", [](int n, int* e) { return ecNet_InQue_StartChannel(n, kHandle, 32768, e); }, 0},
        {"set trigger: no record", [](int n, int* e) { return ecNet_InQue_SetStaTrgEnv(n, kHandle, nullptr, e); }, 0},
        {"get trigger: no buffer", [](int n, int* e) { return ecNet_InQue_GetStopTrgEnv(n, kHandle, nullptr, e); },
         0},
        {"add common: no record", [](int n, int* e) { return ecNet_InQue_AddCommonTrg(n, nullptr, e); }, none},
        {"deque: no buffer", [](int n, int* e) { return ecNet_InQue_Deque(n, kHandle, nullptr, 4, 1, e); }, 0},
        {"deque: buffer size 0", [](int n, int* e) { return ecNet_InQue_Deque(n, kHandle, buffer, 0, 1, e); }, 0},
        {"deque: count -1", [](int n, int* e) { return ecNet_InQue_Deque(n, kHandle, buffer, 4, -1, e); }, 0},
        {"peek: position -1", [](int n, int* e) { return ecNet_InQue_PeekData(n, kHandle, buffer, 4, -1, 1, e); }, 0},
        {"peek: count -1", [](int n, int* e) { return ecNet_InQue_PeekData(n, kHandle, buffer, 4, 0, -1, e); }, 0},
    };
    // Trigger records out of range, for both setters; the level ones also
    // as a common trigger's description.
    const std::pair<const char*, TEcInQueTrgCfg> badTriggers[] = {
        {"mode 4", WithMode(4)},
        {"level type 7", Level(7, 0, 4)},
        {"watched position -1", Level(0, -1, 1)},
        {"watched position at InPDOSize", Level(0, kImageBytes, 0)},
        {"watched width 5", Level(0, 0, 5)},
        {"watched width -1", Level(0, 0, -1)},
        {"watched bytes past InPDOSize", Level(0, 97, 4)},
        {"common trigger handle 0", WithMode(1, 0)},
        {"common trigger handle -1", WithMode(1, -1)},
    };
    // Each bad record is captured by value, since the array is gone when the calls run. The shared
    // static record is filled at call time, not while the list is built, so every call passes its
    // own bad values.
    for (const auto& [what, bad] : badTriggers) {
        calls.push_back({std::string("start trigger: ") + what, [bad](int n, int* e) {
                             cfg = bad;
                             return ecNet_InQue_SetStaTrgEnv(n, kHandle, &cfg, e);
                         },
                         0});
        calls.push_back({std::string("stop trigger: ") + what, [bad](int n, int* e) {
                             cfg = bad;
                             return ecNet_InQue_SetStopTrgEnv(n, kHandle, &cfg, e);
                         },
                         0});
        // Only level records go to AddCommonTrg. The mode 4 record and the two with a bad common
        // handle are left to the setters.
        if (bad.TrgMode == 3)
            calls.push_back({std::string("common trigger: ") + what, [bad](int n, int* e) {
                                 cfg = bad;
                                 return ecNet_InQue_AddCommonTrg(n, &cfg, e);
                             },
                             none});
    }
    // Every export that takes a handle refuses "no handle".
    const auto handleCalls = std::vector<std::pair<const char*, std::function<std::int64_t(int, int*)>>>{
        {"DelChannel", [](int n, int* e) { return ecNet_InQue_DelChannel(n, none, e); }},
        {"GetNumDataDescItems", [](int n, int* e) { return ecNet_InQue_GetNumDataDescItems(n, none, e); }},
        {"GetDataDesc", [](int n, int* e) { return ecNet_InQue_GetDataDesc(n, none, 0, &item, e); }},
        {"GetQueSizeInfo", [](int n, int* e) { return ecNet_InQue_GetQueSizeInfo(n, none, &word, &word, nullptr, e); }},
        {"SetStaTrgEnv", [](int n, int* e) { return ecNet_InQue_SetStaTrgEnv(n, none, &cfg, e); }},
        {"GetStaTrgEnv", [](int n, int* e) { return ecNet_InQue_GetStaTrgEnv(n, none, &cfg, e); }},
        {"SetStopTrgEnv", [](int n, int* e) { return ecNet_InQue_SetStopTrgEnv(n, none, &cfg, e); }},
        {"GetStopTrgEnv", [](int n, int* e) { return ecNet_InQue_GetStopTrgEnv(n, none, &cfg, e); }},
        {"StartChannel", [](int n, int* e) { return ecNet_InQue_StartChannel(n, none, 1, e); }},
        {"StopChannel", [](int n, int* e) { return ecNet_InQue_StopChannel(n, none, e); }},
        {"GetQueuedCount", [](int n, int* e) { return ecNet_InQue_GetQueuedCount(n, none, e); }},
        {"Deque", [](int n, int* e) { return ecNet_InQue_Deque(n, none, buffer, 4, 1, e); }},
        {"PeekData", [](int n, int* e) { return ecNet_InQue_PeekData(n, none, buffer, 4, 0, 1, e); }},
        {"DelCommonTrg", [](int n, int* e) { return ecNet_InQue_DelCommonTrg(n, none, e); }},
        {"EnableCommonTrg", [](int n, int* e) { return ecNet_InQue_EnableCommonTrg(n, none, 1, e); }},
        {"SetCommonTrgState", [](int n, int* e) { return ecNet_InQue_SetCommonTrgState(n, none, 1, e); }},
    };
    // All of these return 0 on refusal, since none of them creates a handle.
    for (const auto& [name, call] : handleCalls) calls.push_back({std::string("handle -1: ") + name, call, 0});
    return calls;
}

// The error starts at 0, so a refusal that forgot to report would be caught.
TEST_F(CaptureChecksTest, OutOfRangeArgumentsAreRefusedBeforeAnythingIsSent) {
    for (const RefusedCall& refused : RefusedCalls()) {
        SCOPED_TRACE(refused.name);
        int err = 0;
        EXPECT_EQ(refused.call(0, &err), refused.result);
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_TRUE(Driver().Seen().empty());
        // Emptied after each case so that a request sent by one wrongly accepted call doesn't fail
        // the cases after it.
        Driver().ClearSeen();
    }
}

// Network 5 fails even while cycling is on, and network 0 fails once it is off. The arguments are
// still out of range, so getting the network's error proves that check runs first; the return
// value stays the one listed for the call.
TEST_F(CaptureChecksTest, NetworkPrecheckComesFirst) {
    const std::vector<RefusedCall> calls = RefusedCalls();
    for (const auto& [net, cycling, error] : {std::tuple{5, true, ecErr_BadNet},
                                              std::tuple{0, false, ecErr_NetNotCycling}}) {
        Driver().SetCycling(cycling);
        for (const RefusedCall& refused : calls) {
            SCOPED_TRACE(refused.name);
            int err = 0;
            EXPECT_EQ(refused.call(net, &err), refused.result);
            EXPECT_EQ(err, error);
        }
    }
    // One check at the end is enough, because nothing clears the record inside the loops.
    EXPECT_TRUE(Driver().Seen().empty());
}

// All arguments here sit on the accepted edge: the second item and the watched bytes both end at
// 96 + 4 = 100, the level type is 6 and the interval is 32767.
TEST_F(CaptureChecksTest, HandlesAndPointersTravelAsWholeSlots) {
    int err = -1;
    const TEcInQueDataDesc items[2] = {{0, 4}, {96, 4}};  // up to InPDOSize is fine
    ecNet_InQue_AddChannel(0, items, 2, 1000, 0xAB, &err);
    ASSERT_EQ(err, 0);
    const TEcInQueTrgCfg cfg = Level(6, 96, 4);
    ecNet_InQue_SetStopTrgEnv(0, kHandle, &cfg, &err);
    ecNet_InQue_StartChannel(0, kHandle, 32767, &err);
    ecNet_InQue_SetCommonTrgState(0, kHandle, 0x81, &err);
    const auto seen = Driver().Seen();
    // Four calls, four requests: none of them sends anything extra, and the indexes below follow
    // call order.
    ASSERT_EQ(seen.size(), 4u);
    const auto slots = [&](std::size_t i, std::size_t count) {
        return std::vector<std::uint64_t>(seen[i].block.Slot, seen[i].block.Slot + count);
    };
    // The slots must hold the caller's own addresses, so items and cfg have to stay alive until
    // the comparisons are done.
    const auto address = [](const void* pointer) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)); };
    const auto handle = static_cast<std::uint64_t>(kHandle);
    // After the first slot come the network and the call's arguments in order, then a zero slot.
    EXPECT_EQ(slots(0, 7), (std::vector<std::uint64_t>{40, 0, address(items), 2, 1000, 0xAB, 0}));
    EXPECT_EQ(slots(1, 5), (std::vector<std::uint64_t>{90, 0, handle, address(&cfg), 0}));
    EXPECT_EQ(slots(2, 5), (std::vector<std::uint64_t>{110, 0, handle, 32767, 0}));
    EXPECT_EQ(slots(3, 5), (std::vector<std::uint64_t>{153, 0, handle, 0x81, 0}));
}

// A driver error also decides the return value: -1 from AddChannel, 0 from the count, stop and
// read calls.
TEST_F(CaptureChecksTest, TheDriversResultIsTheCallersError) {
    int err = 0;
    const TEcInQueDataDesc item{0, 4};
    Driver().ForceResult(WdmReqCode::InQue_AddChannel, ecErr_NoMemory);
    EXPECT_EQ(ecNet_InQue_AddChannel(0, &item, 1, 8, 0, &err), -1);
    EXPECT_EQ(err, ecErr_NoMemory);
    Driver().ForceResult(WdmReqCode::InQue_GetQueuedCount, ecErr_InQueBadHandle);
    EXPECT_EQ(ecNet_InQue_GetQueuedCount(0, kHandle, &err), 0);
    EXPECT_EQ(err, ecErr_InQueBadHandle);
    Driver().ForceResult(WdmReqCode::InQue_StopChannel, ecErr_InQueBadHandle);
    EXPECT_EQ(ecNet_InQue_StopChannel(0, kHandle, &err), 0);
    EXPECT_EQ(err, ecErr_InQueBadHandle);
    // A failed size request ends a read before the read is sent.
    Driver().ForceResult(WdmReqCode::InQue_GetQueSizeInfo, ecErr_InQueBadHandle);
    // Drops the earlier requests so that the check below concerns this read alone.
    Driver().ClearSeen();
    std::uint8_t buffer[8];
    EXPECT_EQ(ecNet_InQue_Deque(0, kHandle, buffer, 8, 2, &err), 0);
    EXPECT_EQ(err, ecErr_InQueBadHandle);
    EXPECT_TRUE(Driver().Seen(WdmReqCode::InQue_Deque).empty());
}

// A read allocates twice: once for the size request and once for the transfer buffer. Letting one
// allocation through stops it between the two, so the size request is recorded and the read isn't.
TEST_F(CaptureChecksTest, ReadWithoutATransferBufferSendsNoRead) {
    std::uint8_t buffer[8];
    int err = 0;
    channel_test::FailingAllocator failing(1);  // the size request only
    EXPECT_EQ(ecNet_InQue_PeekData(0, kHandle, buffer, 8, 0, 2, &err), 0);
    EXPECT_EQ(err, ecErr_NoMemory);
    EXPECT_EQ(Driver().Seen().size(), 1u);
    EXPECT_TRUE(Driver().Seen(WdmReqCode::InQue_PeekData).empty());
}

}  // namespace
}  // namespace capture_test

// Latch channel exports: each names its input by LogBitAddr and sends its
// request with the network's port, the address and its value; the driver's
// refusals become the exports' errors; a bad input is refused before any
// request goes out.

#include <functional>

#include "IoFixture.h"

namespace io_test {
namespace {

class LatchExports : public IoTest {
 protected:
    // The base SetUp must run first: it opens the driver, and DiMap and Slave write into that
    // driver's network context through a pointer that is null until then.
    void SetUp() override {
        IoTest::SetUp();
        // Input addresses carry a bias of 10000, so 10004 is image byte 4. Channel 3 lies three
        // bits after bit 5, at bit 8, which carries into byte 5, bit 0.
        DiMap(0, 0, 0, 10004, 5, 12);  // global channel 3: byte 5, bit 0
        // 12048 less the bias is byte 2048. The map holds these channels, so a lookup finds them
        // and only their address is unusable.
        DiMap(1, 0, 12, 12048, 0, 8);  // channels 12-19 lie beyond the image
        // Two bytes of input from image byte 20 give station 0x1001 the local channels 0 to 15.
        Slave(0, 0x1001, {Unit(kBias + 20, 2, 1)});
    }
};

// Runs each latch operation in its global and its slave-local form against one table, and checks
// that exactly one request left the library with the right code and words.
TEST_F(LatchExports, EachExportSendsItsRequestForTheInputsAddress) {
    constexpr std::uint32_t kGlobal3 = 0x00000005;
    // Bit number in the upper half, 0x4000 for the slave-local kind, byte in the low bits. Channel
    // 9 is one byte and one bit past byte 20, so byte 21 (0x15), bit 1.
    constexpr std::uint32_t kLocal9 = 0x00014015;
    struct Case {
        const char* what;
        // The wrapper widens every export's return type to 32 bits, so flag results and read
        // values share one table.
        std::function<std::uint32_t(int*)> call;
        WdmReqCode code;
        std::uint32_t address;
        // Empty means the request's third word is not checked. A present 0, as in "get count
        // local", is still compared.
        std::optional<std::uint32_t> value;
        std::uint32_t result;  // with the fake driver's empty replies
    };
    const Case cases[] = {
        {"add", [](int* e) { return ecdiLtc_AddChannel(kNet, 3, e); }, WdmReqCode::DiLtc_AddChannel, kGlobal3, {}, 1},
        {"delete", [](int* e) { return ecdiLtc_DelChannel(kNet, 3, e); }, WdmReqCode::DiLtc_DelChannel, kGlobal3, {}, 1},
        {"set filter", [](int* e) { return ecdiLtc_SetFilter(kNet, 3, 0xFFFF, e); }, WdmReqCode::DiLtc_SetFilter,
         kGlobal3, 0xFFFF, 1},
        {"get filter", [](int* e) { return ecdiLtc_GetFilter(kNet, 3, e); }, WdmReqCode::DiLtc_GetFilter, kGlobal3, {}, 0},
        {"set inversion", [](int* e) { return ecdiLtc_SetLogicInvert(kNet, 3, 0xAB, e); },
         WdmReqCode::DiLtc_SetLogicInvert, kGlobal3, 0xAB, 1},
        {"get inversion", [](int* e) { return ecdiLtc_GetLogicInvert(kNet, 3, e); }, WdmReqCode::DiLtc_GetLogicInvert,
         kGlobal3, {}, 0},
        {"get count", [](int* e) { return ecdiLtc_GetOnCount(kNet, 3, 1, e); }, WdmReqCode::DiLtc_GetOnCount, kGlobal3,
         1, 0},
        {"reset count", [](int* e) { return ecdiLtc_ResetOnCount(kNet, 3, e); }, WdmReqCode::DiLtc_ResetOnCount,
         kGlobal3, {}, 1},
        {"add local", [](int* e) { return ecdiLtc_AddChannel_L(kNet, 0x1001, 9, e); }, WdmReqCode::DiLtc_AddChannel,
         kLocal9, {}, 1},
        {"delete local", [](int* e) { return ecdiLtc_DelChannel_L(kNet, 0x1001, 9, e); }, WdmReqCode::DiLtc_DelChannel,
         kLocal9, {}, 1},
        {"set filter local", [](int* e) { return ecdiLtc_SetFilter_L(kNet, 0x1001, 9, 7, e); },
         WdmReqCode::DiLtc_SetFilter, kLocal9, 7, 1},
        {"get filter local", [](int* e) { return ecdiLtc_GetFilter_L(kNet, 0x1001, 9, e); },
         WdmReqCode::DiLtc_GetFilter, kLocal9, {}, 0},
        {"set inversion local", [](int* e) { return ecdiLtc_SetLogicInvert_L(kNet, 0x1001, 9, 1, e); },
         WdmReqCode::DiLtc_SetLogicInvert, kLocal9, 1, 1},
        {"get inversion local", [](int* e) { return ecdiLtc_GetLogicInvert_L(kNet, 0x1001, 9, e); },
         WdmReqCode::DiLtc_GetLogicInvert, kLocal9, {}, 0},
        {"get count local", [](int* e) { return ecdiLtc_GetOnCount_L(kNet, 0x1001, 9, 0, e); },
         WdmReqCode::DiLtc_GetOnCount, kLocal9, 0, 0},
        {"reset count local", [](int* e) { return ecdiLtc_ResetOnCount_L(kNet, 0x1001, 9, e); },
         WdmReqCode::DiLtc_ResetOnCount, kLocal9, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping the earlier requests lets the size check below prove that this call alone sent
        // exactly one.
        Driver().ClearSeen();
        // Starting from -1 shows that the export itself stores 0 on success.
        int err = -1;
        EXPECT_EQ(c.call(&err), c.result);
        EXPECT_EQ(err, 0);
        const auto seen = Driver().Seen();
        // An assertion rather than an expectation, because seen[0] is read next and must exist.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Code(), c.code);
        EXPECT_EQ(seen[0].block.Value(1), 0u) << "the network's port";
        EXPECT_EQ(seen[0].block.Value(2), c.address);
        if (c.value) {
            EXPECT_EQ(seen[0].block.Value(3), *c.value);
        }
    }
}

// Covers both sources of failure: results forced on the driver, which the exports translate, and
// arguments the library turns down by itself.
TEST_F(LatchExports, RefusalsOfTheDriverAndBadInputsAreTheExportsErrors) {
    int err = 0;
    // The add request's result is its error; any other refusal means "no channel".
    Driver().ForceResult(WdmReqCode::DiLtc_AddChannel, -1);
    EXPECT_EQ(ecdiLtc_AddChannel(kNet, 3, &err), 0);
    EXPECT_EQ(err, -1);
    // Here -1 is translated to ecErr_BadAxis, whereas the add export above hands the same -1 to
    // its caller unchanged.
    Driver().ForceResult(WdmReqCode::DiLtc_SetFilter, -1);
    EXPECT_EQ(ecdiLtc_SetFilter(kNet, 3, 2, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    Driver().ForceResult(WdmReqCode::DiLtc_GetOnCount, -1);
    // A count of 0 is also a valid reading, so only the error tells a refusal from an input
    // without edges.
    EXPECT_EQ(ecdiLtc_GetOnCount_L(kNet, 0x1001, 0, 1, &err), 0u);
    EXPECT_EQ(err, ecErr_BadAxis);
    Driver().ForceResult(WdmReqCode::DiLtc_ResetOnCount, ecErr_DrvBadPort);
    EXPECT_EQ(ecdiLtc_ResetOnCount(kNet, 3, &err), 0);
    EXPECT_EQ(err, ecErr_DrvBadPort) << "not a refusal of the channel: its own code";

    // Inputs that cannot be named go no further than the library.
    Driver().ClearSeen();
    EXPECT_EQ(ecdiLtc_AddChannel(kNet, 12, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr) << "an input beyond the image";
    // Channel 40 is in neither map, which cover 0 to 19, so the lookup itself fails; channel 12
    // above was found but had no usable byte.
    EXPECT_EQ(ecdiLtc_DelChannel(kNet, 40, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecdiLtc_AddChannel_L(kNet, 0x1009, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecdiLtc_GetFilter(3, 3, &err), 0u);
    EXPECT_EQ(err, ecErr_BadNet);
    // Cut to 16 bits, 0x10000 would become a filter of 0, so the range is tested on the full
    // argument. 0xFFFF, the largest value that fits, is accepted in the test above.
    EXPECT_EQ(ecdiLtc_SetFilter(kNet, 3, 0x10000, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange) << "the filter is counted in 16 bits";
    EXPECT_EQ(ecdiLtc_SetFilter_L(kNet, 0x1001, 9, 0xFFFFFFFF, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // The record was cleared once before these six calls, so this one check covers them all.
    EXPECT_TRUE(Driver().Seen().empty());
}

}  // namespace
}  // namespace io_test

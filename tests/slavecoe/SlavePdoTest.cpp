// A slave's process data through the library: where its sections lie
// (offset, address, length) for every slave of the default network, data
// flowing through the addresses, and the output units' initial values set,
// read back and applied by the driver when the network goes to OP.

#include "SlaveNetFixture.h"

#include <array>
#include <optional>

#include "SlaveDescription.h"

namespace slavecoe_test {
namespace {

using SlavePdo = SlaveNetTest;
using Direction = sim::FmmuMapping::Direction;

// The n-th mapping of a direction the board gave the slave, if any.
std::optional<sim::FmmuMapping> NthMapping(const std::vector<sim::FmmuMapping>& mappings, Direction direction,
                                           unsigned n) {
    // The counter is tested only after the direction matches, so mappings of the other direction
    // don't use it up. With an output followed by two inputs, asking for input 1 skips the output,
    // counts n down on the first input and returns the second.
    for (const sim::FmmuMapping& mapping : mappings)
        if (mapping.direction == direction && n-- == 0) return mapping;
    // Fewer than n + 1 mappings of this direction: the caller reads the empty result as a section
    // the slave doesn't have.
    return std::nullopt;
}

// The expected values are built from the mappings the simulated slave holds, not from anything the
// library says, and are compared with each export for section numbers 0 to 2. The second half then
// writes through both sides to show that the returned pointers lead to live data.
TEST_F(SlavePdo, SectionsOfEverySlaveAreWhereTheBoardExchangesThem) {
    // The network has to be in OP here, because a slave takes its outputs over only in that state,
    // and the end of the test waits for them.
    Start(sim::al::kOp);
    std::uint8_t* const inImage = vexo::WdmMgr().GetInPdoImage(0, nullptr)->Bytes;
    std::uint8_t* const outImage = vexo::WdmMgr().GetOutPdoImage(0, nullptr)->Bytes;
    ASSERT_EQ(SlaveCount(), 6u);
    for (std::uint16_t s = 0; s < SlaveCount(); ++s) {
        SCOPED_TRACE(s);
        const std::uint16_t address = StationAddress(s);
        // The pair holds its own copies of the mappings and the drive flag, so they stay usable
        // after the callback has returned.
        const auto [mappings, drive] = OnSlave(s, [](sim::VirtualSlave& slave) {
            return std::pair(slave.Mappings(), slave.Description().kind == sim::SlaveKind::ServoDrive);
        });
        // A drive answers with its first axis's status record on both sides.
        std::optional<int> record;
        if (drive) {
            // The low byte of the station address counts from 1 and the axes from 0, so an address
            // ending in 01 belongs to axis 0.
            const int axis = (address & 0xFF) - 1;
            // The offset is taken out as a plain int, so nothing of the view is used after the
            // inspection ends. An axis without a record makes value() throw, which fails the test.
            record = Board().Network(0).Inspect([&](sim::NetworkView view) {
                return static_cast<int>(view.axes.RecordOffset(axis).value());
            });
        }
        for (std::uint8_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(int{n});
            const auto in = NthMapping(mappings, Direction::Input, n);
            const auto out = NthMapping(mappings, Direction::Output, n);
            // Starting from -1 shows whether a call really stores its result: a call that left err
            // alone would not pass the checks for 0.
            int err = -1;
            const int inOffset = ecSlv_InPDO_GetOffset(0, address, n, &err);
            // For a drive the offset is the same for each n and err is 0, even for a number that
            // has no mapping of its own. That is why this branch comes before the look at in and
            // out.
            if (record) {
                EXPECT_EQ(inOffset, *record);
                EXPECT_EQ(ecSlv_OutPDO_GetOffset(0, address, n, &err), *record);
                EXPECT_EQ(err, 0);
            } else if (in) {
                // Logical input addresses lie 10000 above the offsets in the input image: a
                // mapping at 10006 is expected at offset 6. Outputs have no such shift, so their
                // logical address is used directly below.
                EXPECT_EQ(inOffset, static_cast<int>(in->logicalAddress) - 10000);
                EXPECT_EQ(ecSlv_InPDO_GetBufPtr(0, address, n, &err), inImage + inOffset);
                EXPECT_EQ(err, 0);
            } else {
                // Here err still holds the result of the offset call above; the pointer call then
                // overwrites it and is checked on its own.
                EXPECT_EQ(err, ecErr_OutOfRange);
                EXPECT_EQ(ecSlv_InPDO_GetBufPtr(0, address, n, &err), nullptr);
                EXPECT_EQ(err, ecErr_OutOfRange);
            }
            if (!record) {
                // Offset 0 is also a valid place for a section, so the returned 0 alone doesn't
                // tell a missing one; err does.
                EXPECT_EQ(ecSlv_OutPDO_GetOffset(0, address, n, &err), out ? static_cast<int>(out->logicalAddress) : 0);
                EXPECT_EQ(err, out ? 0 : ecErr_OutOfRange);
            }
            // Lengths and output addresses come from the sections, drive or not.
            EXPECT_EQ(ecSlv_InPDO_GetBufLen(0, address, n, &err), in ? in->length : 0);
            EXPECT_EQ(err, in ? 0 : ecErr_OutOfRange);
            EXPECT_EQ(ecSlv_OutPDO_GetBufLen(0, address, n, &err), out ? out->length : 0);
            EXPECT_EQ(err, out ? 0 : ecErr_OutOfRange);
            // For a drive this pointer is not the image start plus the offset export's answer: it
            // follows the output mapping, while the offset names the status record.
            EXPECT_EQ(ecSlv_OutPDO_GetBufPtr(0, address, n, &err), out ? outImage + out->logicalAddress : nullptr);
            EXPECT_EQ(err, out ? 0 : ecErr_OutOfRange);
        }
    }

    // The addresses carry the slaves' data both ways.
    int err = -1;
    // The two bytes are put in on the slave's side at input offset 4, so they must turn up at
    // index 4 and 5 of the section.
    ASSERT_TRUE(Board().Network(0).SetSlaveInputs(kAnalogIn, 4, Bytes{0x21, 0x43}));
    const std::uint8_t* analog = ecSlv_InPDO_GetBufPtr(0, StationAddress(kAnalogIn), 0, &err);
    ASSERT_NE(analog, nullptr) << err;
    // The input image is refreshed by the running cycle, not by a call made here, so the bytes are
    // awaited rather than expected at once.
    EXPECT_TRUE(WaitUntil([&] { return analog[4] == 0x21 && analog[5] == 0x43; }));
    std::uint8_t* outputs = ecSlv_OutPDO_GetBufPtr(0, StationAddress(kOutputs), 0, &err);
    ASSERT_NE(outputs, nullptr) << err;
    // Writing through the pointer is all that is needed: the next exchanges carry the bytes to the
    // slave without a send call.
    outputs[0] = 0x3C;
    outputs[1] = 0xC3;
    EXPECT_TRUE(WaitUntil([&] { return Board().Network(0).SlaveOutputs(kOutputs) == Bytes{0x3C, 0xC3}; }));

    // Unknown slaves and networks.
    EXPECT_EQ(ecSlv_InPDO_GetOffset(0, 0x7777, 0, &err), 0);
    // The offset call answered 0, which could be a real offset, so the error code is what marks
    // the address as unknown.
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecSlv_OutPDO_GetBufPtr(3, StationAddress(kOutputs), 0, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadNet);
}

TEST_F(SlavePdo, InitialValuesAreSetReadBackAndAppliedByTheDriver) {
    // The network stops in SAFEOP because the values must be in place before the step to OP, which
    // is the moment they are applied.
    Start(sim::al::kSafeOp);
    const std::uint16_t outputs = StationAddress(kOutputs);
    const std::uint16_t analog = StationAddress(kAnalogOut);
    int err = -1;
    EXPECT_EQ(ecSlv_OutPDO_GetInitValMode(0, outputs, 0, &err), 0);
    EXPECT_EQ(err, 0);
    // Mode 2 is set before any value, since a unit in another mode refuses values, as the drive
    // shows further down. Both units need it, as the mode is kept per unit.
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, outputs, 0, 2, &err), 1) << err;
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, analog, 0, 2, &err), 1) << err;
    EXPECT_EQ(ecSlv_OutPDO_GetInitValMode(0, outputs, 0, &err), 2);

    const std::uint8_t pattern[] = {0x5A, 0xA5};
    ASSERT_EQ(ecSlv_OutPDO_SetInitVal(0, outputs, 0, 0, 2, pattern, &err), 1) << err;
    const std::uint8_t levels[] = {1, 2, 3, 4, 5, 6};
    // Six bytes go to a 4-byte unit and the call still reports success. Only 1 to 4 are kept,
    // which the read below and the slave's outputs at the end confirm.
    ASSERT_EQ(ecSlv_OutPDO_SetInitVal(0, analog, 0, 0, 6, levels, &err), 1) << "bytes past the unit are dropped";
    // Read from byte 2 of the 4-byte unit with room for 10: two bytes come, the rest stays zero.
    std::array<std::uint8_t, 10> back;
    // The filler differs from zero, so zeros behind the two data bytes can only have been written
    // by the call.
    back.fill(0xEE);
    EXPECT_EQ(ecSlv_OutPDO_GetInitVal(0, analog, 0, 2, 10, back.data(), &err), 2);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Bytes(back.begin(), back.end()), (Bytes{3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Refusals of the driver: a unit in another mode, a unit or offset it does not have.
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, StationAddress(kDrive1), 0, 1, &err), 1) << err;
    // Mode 1 was accepted for this unit just before, but values are not: the refusal comes from
    // the mode, not from the slave or the data.
    EXPECT_EQ(ecSlv_OutPDO_SetInitVal(0, StationAddress(kDrive1), 0, 0, 2, pattern, &err), 0);
    EXPECT_EQ(err, ecErr_DrvNotInitValMode);
    EXPECT_EQ(ecSlv_OutPDO_SetInitValMode(0, outputs, 1, 2, &err), 0);
    EXPECT_EQ(err, ecErr_DrvNoOutUnit);
    // The unit is two bytes long, so offset 2 is the first one behind it. It gets the same code as
    // a missing unit.
    EXPECT_EQ(ecSlv_OutPDO_GetInitVal(0, outputs, 0, 2, 1, back.data(), &err), 0);
    EXPECT_EQ(err, ecErr_DrvNoOutUnit);

    // Bad input gets its code and changes nothing.
    struct Case {
        const char* what;
        // A plain function pointer allows only lambdas without captures, so the station address is
        // handed in as an argument.
        int (*call)(std::uint16_t address, int* err);
        int error;
    };
    // Each entry spoils one argument and leaves the others valid, so the code it gets belongs to
    // that argument. The mode and the pattern set above must survive all of them.
    const Case cases[] = {
        {"count 0", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitVal(0, a, 0, 0, 0, "\x1", e)}; },
         ecErr_BadSize},
        {"null data", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitVal(0, a, 0, 0, 1, nullptr, e)}; },
         ecErr_NullData},
        {"offset 256", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitVal(0, a, 0, 256, 1, "\x1", e)}; },
         ecErr_OutOfRange},
        {"offset -1", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitVal(0, a, 0, -1, 1, "\x1", e)}; },
         ecErr_OutOfRange},
        {"count 256", [](std::uint16_t a, int* e) {
             // A full 256-byte source keeps the count as the only thing wrong with the call.
             static const std::array<char, 256> many{};
             return int{ecSlv_OutPDO_SetInitVal(0, a, 0, 0, 256, many.data(), e)};
         },
         ecErr_OutOfRange},
        {"read into null", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_GetInitVal(0, a, 0, 0, 2, nullptr, e)}; },
         ecErr_NullData},
        {"read of 0", [](std::uint16_t a, int* e) {
             std::uint8_t b[2];
             return int{ecSlv_OutPDO_GetInitVal(0, a, 0, 0, 0, b, e)};
         },
         ecErr_BadSize},
        {"mode 4", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitValMode(0, a, 0, 4, e)}; },
         ecErr_OutOfRange},
        {"mode -1", [](std::uint16_t a, int* e) { return int{ecSlv_OutPDO_SetInitValMode(0, a, 0, -1, e)}; },
         ecErr_OutOfRange},
        {"unknown address", [](std::uint16_t, int* e) { return int{ecSlv_OutPDO_SetInitValMode(0, 0x7777, 0, 1, e)}; },
         ecErr_BadSlave},
        {"network 5", [](std::uint16_t a, int* e) { return ecSlv_OutPDO_GetInitValMode(5, a, 0, e); }, ecErr_BadNet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so a code left by the case before can't pass for this one.
        err = 0;
        EXPECT_EQ(c.call(outputs, &err), 0);
        EXPECT_EQ(err, c.error);
    }
    // The refused modes 4, -1 and 1 were aimed at other values or addresses; this unit must still
    // be in mode 2 and hold its two pattern bytes.
    EXPECT_EQ(ecSlv_OutPDO_GetInitValMode(0, outputs, 0, &err), 2);
    back.fill(0);
    EXPECT_EQ(ecSlv_OutPDO_GetInitVal(0, outputs, 0, 0, 2, back.data(), &err), 2);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 2), (Bytes{0x5A, 0xA5}));

    // Commanded into OP, the driver starts the outputs with the values.
    std::uint8_t* image = ecSlv_OutPDO_GetBufPtr(0, outputs, 0, &err);
    ASSERT_NE(image, nullptr);
    // A value unlike the initial 0x5A is put into the image first, so finding 0x5A afterwards
    // proves that the driver wrote it.
    image[0] = 0xFF;
    SetState(sim::al::kOp);
    // Checked without waiting: the initial values must be in the image by the time the change of
    // state has returned. The slaves' own outputs follow with the exchange and are awaited.
    EXPECT_EQ(image[0], 0x5A);
    EXPECT_TRUE(WaitUntil([&] { return Board().Network(0).SlaveOutputs(kOutputs) == Bytes{0x5A, 0xA5}; }));
    // The analogue unit starts with 1 to 4; the 5 and 6 given earlier went nowhere.
    EXPECT_TRUE(WaitUntil([&] { return Board().Network(0).SlaveOutputs(kAnalogOut) == Bytes{1, 2, 3, 4}; }));
}

}  // namespace
}  // namespace slavecoe_test

// The I/O modules of the virtual network and the board's own digital inputs
// and outputs: where channels sit in a module's process data, inputs set or
// scripted per cycle reaching the input image, outputs reaching the
// terminals only in OP, and the on-board bytes with command 62.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CommandClient.h"
#include "NetworkFixture.h"
#include "firmware/BoardResults.h"
#include "firmware/IoCommands.h"
#include "slaves/IoModule.h"

namespace sim {
namespace {

using test::Bytes;
using test::SteppedNetwork;
using test::WithSlaves;
using namespace layout;

// Starts from the default description of the kind and replaces the analog format alone, so a test
// spells out just the width, sign and scale it depends on.
SlaveDescription Analog(SlaveKind kind, AnalogFormat format) {
  SlaveDescription slave = DefaultSlave(kind);
  slave.analog = format;
  return slave;
}

TEST(IoModule, AnalogChannelsArePackedFieldsOfTheirWidth) {
  using Scale = AnalogFormat::Scale;
  struct Case {
    AnalogFormat format;
    int channel;
    std::int32_t raw;
    Bytes bytes;  // the module's 4-channel inputs after the write
  };
  // A 12-bit channel c starts at bit 12*c. Channel 3 therefore starts at bit 36: the low digit C
  // of 0xABC fills the upper half of byte 4 and AB fills byte 5. Raw -1 is cut to 0xFFF, giving FF
  // 0F with the upper half of byte 1 left at zero for channel 1. In the 16-bit case channel 2
  // starts at byte 4 and -2 is stored low byte first as FE FF.
  const Case cases[] = {
      // 12-bit: channel 1 takes bits 12-23, the upper half of byte 1 and byte 2.
      {{12, true, Scale::Range, -10, 10}, 1, 0x800, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
      {{12, false, Scale::Range, 0, 10}, 3, 0xABC, {0x00, 0x00, 0x00, 0x00, 0xC0, 0xAB}},
      {{12, false, Scale::Range, 0, 10}, 0, -1, {0xFF, 0x0F, 0x00, 0x00, 0x00, 0x00}},
      {{16, true, Scale::Gain, 0.5f, 0}, 2, -2, {0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const IoModule module(Analog(SlaveKind::AnalogInput4, c.format));
    // Four channels need 6 bytes at 12 bits and 8 bytes at 16. The whole buffer is compared
    // afterwards, so a write that spills into a neighbouring channel fails the case too.
    Bytes inputs(c.bytes.size(), 0);
    ASSERT_TRUE(module.PutAnalogInput(inputs, c.channel, c.raw));
    EXPECT_EQ(inputs, c.bytes);
  }
  // Channels count from 0, so 4 is the first index past a four-channel module.
  const IoModule module(Analog(SlaveKind::AnalogInput4, {}));
  Bytes inputs(8);
  EXPECT_FALSE(module.PutAnalogInput(inputs, 4, 1));
  EXPECT_FALSE(module.PutAnalogInput(inputs, -1, 1));

  // Outputs read back sign-extended for a signed module only.
  const Bytes outputs{0x00, 0x80, 0xFF};  // channel 1 of a 12-bit module holds 0xFF8
  // Channel 1 takes its low digit 8 from the upper half of byte 1 and FF from byte 2. As a signed
  // 12-bit value 0xFF8 is 4088 - 4096 = -8; the unsigned module below returns 4088 as it stands.
  EXPECT_EQ(IoModule(Analog(SlaveKind::AnalogOutput2, {12, true, Scale::Range, -10, 10})).AnalogOutput(outputs, 1), -8);
  EXPECT_EQ(IoModule(Analog(SlaveKind::AnalogOutput2, {12, false, Scale::Range, 0, 10})).AnalogOutput(outputs, 1),
            0xFF8);
}

TEST(IoModules, ScriptedInputsReachTheImageOneValuePerCycle) {
  // The 32 digital inputs fill image bytes 0 to 3 and the analog module follows at byte 4. Its
  // channel 2 starts at bit 24, that is byte 3 of the module, hence the offset 4 + 3 in the
  // checks.
  SteppedNetwork network(WithSlaves({DefaultSlave(SlaveKind::DigitalInput32),
                                     Analog(SlaveKind::AnalogInput4, {12, true, AnalogFormat::Scale::Range, -10, 10})}));
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  ASSERT_TRUE(network.net.SetDigitalInputs(0, 0x80000001));
  // In 12 bits -2048 is 0x800, seen in the image as 00 08, and 2047 is 0x7FF, seen as FF 07.
  ASSERT_TRUE(network.net.ScriptAnalogInput(1, 2, {-2048, 2047}));
  network.Step();
  EXPECT_EQ(network.InputImage(0, 4), (Bytes{0x01, 0x00, 0x00, 0x80})) << "set at once";
  EXPECT_EQ(network.InputImage(4 + 3, 2), (Bytes{0x00, 0x08}));

  // A script takes over from the fixed value set earlier. The analog script keeps its own
  // position, so the next cycle shows its second value beside the first digital one.
  ASSERT_TRUE(network.net.ScriptDigitalInputs(0, {0x10, 0x20}));
  network.Step();
  EXPECT_EQ(network.InputImage(0, 1), Bytes{0x10});
  EXPECT_EQ(network.InputImage(4 + 3, 2), (Bytes{0xFF, 0x07}));
  network.Step();
  EXPECT_EQ(network.InputImage(0, 1), Bytes{0x20});
  network.Step(3);
  EXPECT_EQ(network.InputImage(0, 1), Bytes{0x20}) << "the last value stays";
  EXPECT_EQ(network.InputImage(4 + 3, 2), (Bytes{0xFF, 0x07}));

  // Only modules with such channels take such values.
  EXPECT_FALSE(network.net.SetDigitalInputs(1, 1));
  // Slave 0 has digital inputs only, and on slave 1 the valid channels end at 3.
  EXPECT_FALSE(network.net.SetAnalogInput(0, 0, 1));
  EXPECT_FALSE(network.net.ScriptAnalogInput(1, 4, {1}));
  EXPECT_FALSE(network.net.SetDigitalInputs(2, 1)) << "no slave 2";
}

TEST(IoModules, OutputTerminalsDriveWhatTheyReceivedOnlyInOp) {
  SteppedNetwork network(WithSlaves({DefaultSlave(SlaveKind::DigitalOutput8),
                                     Analog(SlaveKind::AnalogOutput2, {16, false, AnalogFormat::Scale::Gain, 0.25f, 0})}));
  // Byte 0 belongs to the digital module, bytes 1-2 to analog channel 0 (34 12 is 0x1234) and
  // bytes 3-4 to channel 1. The image is written once, before any state change, so the values seen
  // later in OP were already present during SAFEOP.
  network.WriteOutputImage(0, Bytes{0xA5, 0x34, 0x12, 0xFF, 0xFF});
  ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp));
  network.Step();
  EXPECT_EQ(network.net.DigitalOutputs(0), 0u) << "safe state outside OP";
  EXPECT_EQ(network.net.AnalogOutput(1, 0), 0);

  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.Step();
  EXPECT_EQ(network.net.DigitalOutputs(0), 0xA5u);
  EXPECT_EQ(network.net.AnalogOutput(1, 0), 0x1234);
  EXPECT_EQ(network.net.AnalogOutput(1, 1), 0xFFFF) << "unsigned";
  EXPECT_FALSE(network.net.AnalogOutput(1, 2));
  EXPECT_FALSE(network.net.DigitalOutputs(1)) << "an analog module has no digital outputs";
}

TEST(OnboardIo, InputsAreScriptedAndCommand62WritesTheOutputs) {
  // No slaves are needed, because the on-board bytes are read straight from the dual-port memory.
  SteppedNetwork network(WithSlaves({}));
  test::CommandClient client{network.driver};
  network.net.SetOnboardInputs(0x81);
  // A set value shows without a cycle, whereas the scripted values below appear one per Step.
  EXPECT_EQ(network.DualPort(kOnboardInputs, 1), Bytes{0x81});
  network.net.ScriptOnboardInputs({0x01, 0x02});
  network.Step();
  EXPECT_EQ(network.DualPort(kOnboardInputs, 1), Bytes{0x01});
  network.Step(2);
  EXPECT_EQ(network.DualPort(kOnboardInputs, 1), Bytes{0x02});

  // The index 0xFFFF is accepted here, while index 3 is refused even with a valid one-byte
  // payload.
  EXPECT_EQ(client.Send(command::kSetOnboardOutputs, 0xFFFF, Bytes{0x5A}).result, 0);
  EXPECT_EQ(network.DualPort(kOnboardOutputs, 1), Bytes{0x5A});
  EXPECT_EQ(network.net.OnboardOutputs(), 0x5A);
  EXPECT_EQ(client.Send(command::kSetOnboardOutputs, 3, Bytes{0x01}).result, result::kBadIndex);
  EXPECT_EQ(client.Send(command::kSetOnboardOutputs, 0xFFFF, Bytes{}).result, result::kBadPayload);
  EXPECT_EQ(network.net.OnboardOutputs(), 0x5A) << "refusals change nothing";

  // Both bytes are nonzero before the restart, 0x5A and 0x02, so the checks can tell a cleared
  // byte from a kept one.
  network.board.RestartFirmware();
  EXPECT_EQ(network.DualPort(kOnboardOutputs, 1), Bytes{0x00}) << "a restart drops the outputs";
  EXPECT_EQ(network.DualPort(kOnboardInputs, 1), Bytes{0x02}) << "the terminals keep their inputs";
}

}  // namespace
}  // namespace sim

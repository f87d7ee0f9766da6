// The network's states as the driver and the library see them: AL state
// requests (command 20) and slave scans (command 21) through the mailbox,
// scripted refusals, the slave-state areas with their change flag, and the
// information block with the firmware versions.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "firmware/BoardResults.h"
#include "firmware/NetworkCommands.h"
#include "firmware/SlaveCommands.h"
#include "NetworkFixture.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::PostedCommand;
using test::SteppedNetwork;
using test::WithSlaves;
namespace AnsFlag = vexo::DspAnsFlag;

// Takes the whole payload rather than a state, so that a test can post malformed requests, such as
// an empty one, as well.
PostedCommand SetAlState(Bytes payload) {
  return {.code = command::kSetAlState, .target = vexo::kDspTargetNet, .flags = 0, .parameter = 12000,
          .payload = std::move(payload), .claimedLength = std::nullopt};
}

// The payload is as long as the answer's data: four bytes, which the scan test reads back as one
// 32-bit count.
PostedCommand ScanSlaves() {
  return {.code = command::kScanSlaves, .target = vexo::kDspTargetNet, .flags = 0, .parameter = 1000,
          .payload = Bytes(4, 0), .claimedLength = std::nullopt};
}

// Each test gets a fresh board with the default description: six slaves, numbered 0 to 5, and a
// network that starts in INIT.
class NetworkState : public ::testing::Test {
 protected:
  // The cast keeps the lowest byte of the word; the run-state byte lies above it. The byte can
  // also carry the DC-ready bit, so callers mask it before comparing states.
  std::uint8_t StateByte() { return static_cast<std::uint8_t>(network.DualPort32(layout::kNetworkState)); }
  // The area holds one byte per slave in slave order, so slave 5 is read at kSlaveStates + 5.
  std::uint8_t PublishedState(std::size_t slave) {
    return network.DualPort(layout::kSlaveStates + static_cast<std::uint32_t>(slave), 1)[0];
  }

  SteppedNetwork network{DefaultBoardDescription()};
};

TEST_F(NetworkState, SetAlStateMovesEveryPresentSlaveAndTheNetworkStateByte) {
  // The list goes down as well as up and jumps from BOOT straight to OP, so a request need not
  // name a neighbouring state. SAFE-OP comes twice, reached once from PRE-OP and once from OP.
  for (const std::uint8_t state : {al::kPreOp, al::kSafeOp, al::kOp, al::kSafeOp, al::kInit, al::kBoot, al::kOp}) {
    SCOPED_TRACE(int{state});
    const std::uint16_t sequence = network.driver.Post(SetAlState({state}));
    const auto answer = network.driver.WaitImmediate();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.Seq, sequence);
    EXPECT_EQ(answer->header.Result, 0);
    EXPECT_EQ(answer->header.Flags(), AnsFlag::Final | AnsFlag::Done) << "the change is complete when answered";
    // Read before any cycle has run: the state byte is already up to date when the answer arrives.
    // The slave-state area is compared only after the step below.
    EXPECT_EQ(StateByte() & layout::kNetworkStateMask, state);
    network.Step();
    for (std::size_t slave = 0; slave < network.net.SlaveCount(); ++slave) {
      EXPECT_EQ(network.net.SlaveStateByte(slave), state);
      EXPECT_EQ(PublishedState(slave), state);
      EXPECT_EQ(network.net.SlaveRegister16(slave, esc::kAlStatus), state);
    }
  }
}

TEST_F(NetworkState, RefusingSlaveKeepsItsOldStateWithTheErrorBitAndItsCode) {
  // The request below is for OP, but slave 2 refuses SAFE-OP, which lies on the way. It therefore
  // stops in PRE-OP, and its state byte becomes PRE-OP plus the error bit, while slave 1 goes on
  // to OP.
  ASSERT_TRUE(network.net.RefuseState(2, al::kSafeOp, 0x001E));
  network.driver.Post(SetAlState({al::kOp}));
  const auto answer = network.driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, result::kStateRefused) << "a slave stopped short: the request failed";
  // A refused request is answered Final without Done; a completed one carries both.
  EXPECT_EQ(answer->header.Flags(), AnsFlag::Final);
  network.Step();
  EXPECT_EQ(network.net.SlaveStateByte(2), al::kPreOp | al::kErrorBit);
  EXPECT_EQ(PublishedState(2), al::kPreOp | al::kErrorBit);
  EXPECT_EQ(network.net.SlaveRegister16(2, esc::kAlStatusCode), 0x001E);
  EXPECT_EQ(network.net.SlaveStateByte(1), al::kOp);
  EXPECT_EQ(StateByte() & layout::kNetworkStateMask, al::kPreOp) << "the network is as far as its slowest slave";

  // The same request now takes slave 2 from PRE-OP to OP and clears both the error bit and the
  // status code left by the refusal.
  ASSERT_TRUE(network.net.ClearRefusal(2));
  network.driver.Post(SetAlState({al::kOp}));
  ASSERT_TRUE(network.driver.WaitImmediate());
  EXPECT_EQ(network.net.SlaveStateByte(2), al::kOp);
  EXPECT_EQ(network.net.SlaveRegister16(2, esc::kAlStatusCode), 0);
  EXPECT_EQ(StateByte() & layout::kNetworkStateMask, al::kOp);

  // A request carried out in a later cycle ends with the refusal as well.
  ASSERT_TRUE(network.net.RefuseState(2, al::kOp, 0x001E));
  // SAFE-OP itself is not refused, so this succeeds and leaves OP as the only step to fail. It is
  // also the state the network must still be in at the end.
  ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp));
  // With a delay of one cycle the immediate answer comes before the change is tried, so the
  // refusal can only show in the deferred answer after the step.
  network.net.SetStateChangeDelay(1);
  network.driver.Post(SetAlState({al::kOp}));
  ASSERT_TRUE(network.driver.WaitImmediate());
  network.Step();
  const auto deferred = network.driver.WaitDeferred();
  ASSERT_TRUE(deferred);
  EXPECT_EQ(deferred->header.Result, result::kStateRefused);
  EXPECT_EQ(network.net.NetworkState(), al::kSafeOp);
}

TEST_F(NetworkState, TheNetworkIsInTheLowestStateOfItsPresentSlavesWhateverChangedThem) {
  // An ASSERT in here leaves only the lambda, not the test: a failed request is recorded and the
  // calling case carries on to its checks.
  const auto slaveRequest = [&](std::uint16_t slave, std::uint8_t state) {
    network.driver.Post({.code = command::kSlaveAlState, .target = slave, .flags = 0, .parameter = 1000,
                         .payload = {state}, .claimedLength = std::nullopt});
    const auto answer = network.driver.WaitImmediate();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->header.Result, 0);
  };
  const auto published = [&] { return StateByte() & layout::kNetworkStateMask; };
  // Everything starts in OP, so the first case, which lowers a single slave, already moves the
  // minimum.
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.Step();
  ASSERT_EQ(published(), al::kOp);

  struct Case {
    const char* what;
    std::function<void()> change;
    std::uint8_t state;
  };
  // The cases build on each other and must keep their order. When slave 4 is unplugged, for
  // example, PRE-OP is the lowest state only because the case before put slave 0 there. The
  // minimum is not a numeric one: EtherCAT numbers BOOT 3 and PRE-OP 2, yet BOOT ranks below
  // PRE-OP.
  const Case cases[] = {
      {"one slave asked into SAFE-OP alone", [&] { slaveRequest(1, al::kSafeOp); }, al::kSafeOp},
      {"another one into INIT", [&] { slaveRequest(4, al::kInit); }, al::kInit},
      {"and that one into BOOT, which is above INIT", [&] { slaveRequest(4, al::kBoot); }, al::kBoot},
      {"a PRE-OP slave is above BOOT", [&] { slaveRequest(0, al::kPreOp); }, al::kBoot},
      {"the lowest slave unplugged", [&] { ASSERT_TRUE(network.net.SetSlavePresent(4, false)); }, al::kPreOp},
      {"back again, in INIT: it refuses to go further",
       [&] {
         // Armed before the slave returns, because a returning slave is taken to the state the
         // network was last brought to, here OP. The refusal keeps it in INIT.
         ASSERT_TRUE(network.net.RefuseNextStateChange(4, 0x0011));
         ASSERT_TRUE(network.net.SetSlavePresent(4, true));
       },
       al::kInit},
      {"the network asked into OP", [&] { ASSERT_TRUE(network.net.RequestAlState(al::kOp)); }, al::kOp},
      {"a slave whose controller is reset",
       [&] {
         // Addressed to the network, with the slave named in the payload. The reset drops that one
         // slave to INIT, which pulls the network's state down with it.
         network.driver.Post({.code = command::kResetEsc, .target = vexo::kDspTargetNet, .flags = 0,
                              .parameter = 1000, .payload = {1, 0, 2, 0}, .claimedLength = std::nullopt});  // slave 2
         ASSERT_TRUE(network.driver.WaitImmediate());
       },
       al::kInit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    network.Step();
    EXPECT_EQ(network.net.NetworkState(), c.state);
    EXPECT_EQ(published(), c.state) << "the information block follows within the cycle";
  }

  // Removing every slave leaves no state to take a minimum of; the network then falls back to
  // INIT.
  for (std::size_t slave = 0; slave < network.net.SlaveCount(); ++slave) {
    ASSERT_TRUE(network.net.SetSlavePresent(slave, false));
  }
  network.Step();
  EXPECT_EQ(published(), al::kInit) << "with no slave present nothing is beyond INIT";
  network.driver.Post(SetAlState({al::kPreOp}));
  const auto answer = network.driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, result::kNoSlaveAnswered) << "nothing answers the request";
  network.Step();
  EXPECT_EQ(published(), al::kInit);
}

TEST_F(NetworkState, ProcessDataRunInTheStateTheNetworkWasBroughtToAndSlavesThatComeBackRejoinIt) {
  const auto slaveRequest = [&](std::uint16_t slave, std::uint8_t state) {
    network.driver.Post({.code = command::kSlaveAlState, .target = slave, .flags = 0, .parameter = 1000,
                         .payload = {state}, .claimedLength = std::nullopt});
    ASSERT_TRUE(network.driver.WaitImmediate());
  };
  // The run state has its own byte beside the state byte and is masked in the same way.
  const auto runState = [&] { return network.DualPort(layout::kNetworkRunState, 1)[0] & layout::kNetworkStateMask; };
  // Compares whole state bytes, so a slave in the right state but with its error bit set counts as
  // not being there.
  const auto allIn = [&](std::uint8_t state) {
    for (std::size_t slave = 0; slave < network.net.SlaveCount(); ++slave) {
      if (network.net.SlaveStateByte(slave) != state) return false;
    }
    return true;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::uint8_t state;     // the network's, its lowest slave's
    std::uint8_t runState;  // what its process data run in
  };
  // The cases run in order on one network. Slave 4 alone in INIT lowers the network's state but
  // not the run state; once it is cut off, the slaves left are in OP again. The unanswered SAFE-OP
  // request takes the run state to INIT, yet it is remembered: when the link returns, the slaves
  // and the process data go to SAFE-OP, not to the earlier OP.
  const Case cases[] = {
      {"brought to OP", [&] { ASSERT_TRUE(network.net.RequestAlState(al::kOp)); }, al::kOp, al::kOp},
      {"one slave asked into INIT alone", [&] { slaveRequest(4, al::kInit); }, al::kInit, al::kOp},
      {"the slaves behind slave 3 cut off", [&] { ASSERT_TRUE(network.net.SetSlaveLink(3, 0, false)); }, al::kOp,
       al::kOp},
      {"back: brought to OP again, the one that was in INIT too",
       [&] { ASSERT_TRUE(network.net.SetSlaveLink(3, 0, true)); }, al::kOp, al::kOp},
      {"every slave cut off", [&] { ASSERT_TRUE(network.net.SetSlaveLink(0, 0, false)); }, al::kInit, al::kOp},
      {"a request for SAFE-OP that nothing answers", [&] { ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp)); },
       al::kInit, al::kInit},
      {"back: in SAFE-OP, and so are the process data", [&] { ASSERT_TRUE(network.net.SetSlaveLink(0, 0, true)); },
       al::kSafeOp, al::kSafeOp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    network.Step();
    EXPECT_EQ(StateByte() & layout::kNetworkStateMask, c.state);
    EXPECT_EQ(runState(), c.runState);
  }
  // The state byte tells only the lowest state, so this is what shows that no slave stayed above
  // SAFE-OP.
  EXPECT_TRUE(allIn(al::kSafeOp));
}

TEST_F(NetworkState, BadStateRequestIsRefusedAndChangesNothing) {
  // Starting above INIT makes a wrongly accepted request visible whether it moves the network up
  // or down.
  ASSERT_TRUE(network.net.RequestAlState(al::kPreOp));
  // No state at all, numbers that are not states, and a valid state with the error bit set, which
  // a request may not carry.
  for (const Bytes& payload : {Bytes{}, Bytes{0}, Bytes{5}, Bytes{9}, Bytes{al::kOp | al::kErrorBit}}) {
    SCOPED_TRACE(payload.empty() ? -1 : payload[0]);
    network.driver.Post(SetAlState(payload));
    const auto answer = network.driver.WaitImmediate();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.Result, ecErr_OutOfRange);
    EXPECT_EQ(answer->header.Flags(), AnsFlag::Final);
    EXPECT_EQ(network.net.NetworkState(), al::kPreOp);
    EXPECT_EQ(network.net.SlaveStateByte(0), al::kPreOp);
  }
  EXPECT_FALSE(network.net.RequestAlState(7));
  // State 0 cannot be refused because it is not a state; the next line fails for the slave number,
  // which must be below 6.
  EXPECT_FALSE(network.net.RefuseState(0, 0, 1));
  EXPECT_FALSE(network.net.RefuseState(6, al::kOp, 1)) << "no slave 6";
}

TEST_F(NetworkState, DelayedStateChangeIsAnsweredFinalAtOnceAndDoneInItsCycle) {
  // With a delay of 3, two steps leave the network in INIT and the third carries out the change.
  network.net.SetStateChangeDelay(3);
  const std::uint16_t sequence = network.driver.Post(SetAlState({al::kSafeOp}));
  const auto immediate = network.driver.WaitImmediate();
  ASSERT_TRUE(immediate);
  EXPECT_EQ(immediate->header.Flags(), AnsFlag::Final) << "the request returns; the command is still running";
  EXPECT_EQ(immediate->header.Result, 0);

  network.Step(2);
  EXPECT_EQ(network.net.NetworkState(), al::kInit);
  // Nothing is due yet, so this wait is meant to run out and is kept short.
  EXPECT_FALSE(network.driver.WaitDeferred(20ms));
  network.Step();
  EXPECT_EQ(network.net.NetworkState(), al::kSafeOp);
  EXPECT_EQ(network.net.SlaveStateByte(5), al::kSafeOp);
  const auto done = network.driver.WaitDeferred();
  ASSERT_TRUE(done);
  // The deferred answer repeats the sequence, code and parameter of the request, which ties it to
  // the command posted cycles earlier. The Unattended flag sets it apart from an immediate answer.
  EXPECT_EQ(done->header.Seq, sequence);
  EXPECT_EQ(done->header.Code, command::kSetAlState);
  EXPECT_EQ(done->header.Param, 12000);
  EXPECT_EQ(done->header.Flags(), AnsFlag::Final | AnsFlag::Done | AnsFlag::Unattended);
}

TEST_F(NetworkState, ScanCountsTheSlavesPhysicallyPresent) {
  struct Case {
    std::vector<std::size_t> absent;
    std::uint32_t found;
  };
  // Every case builds its own board, since slaves removed for one case would otherwise be missing
  // in the next.
  for (const Case& c : {Case{{}, 6}, Case{{2}, 5}, Case{{0, 1, 2, 3, 4, 5}, 0}}) {
    SteppedNetwork segment(DefaultBoardDescription());
    for (const std::size_t slave : c.absent) ASSERT_TRUE(segment.net.SetSlavePresent(slave, false));
    segment.driver.Post(ScanSlaves());
    const auto answer = segment.driver.WaitImmediate();
    ASSERT_TRUE(answer);
    // Has to be an ASSERT: the memcpy below reads four bytes and would run past shorter data.
    ASSERT_EQ(answer->data.size(), 4u);
    std::uint32_t found = 0;
    std::memcpy(&found, answer->data.data(), 4);
    EXPECT_EQ(found, c.found);
  }
  // A network configured without slaves still answers the scan with a count of 0, like one whose
  // slaves are all absent.
  SteppedNetwork empty(WithSlaves({}));
  empty.driver.Post(ScanSlaves());
  const auto answer = empty.driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->data, Bytes(4, 0));
}

TEST(NetworkStateWhileCycling, RequestsAndScriptsRaceTheFreeRunningCycleSafely) {
  // Cycles run on their own here, so nothing calls Step. Each round changes slave 5 and the inputs
  // of slave 2 while a request may still be pending, then waits for the deferred answer, so that
  // requests never overlap.
  SteppedNetwork network(DefaultBoardDescription());
  network.net.SetStateChangeDelay(2);
  network.board.StartCycles();
  for (int round = 0; round < 20; ++round) {
    const std::uint8_t state = round % 2 == 0 ? al::kOp : al::kSafeOp;
    const std::uint16_t sequence = network.driver.Post(SetAlState({state}));
    ASSERT_TRUE(network.driver.WaitImmediate());
    // Slave 5 is absent in rounds 0, 3, 6 and so on. The state check below therefore uses slave 0,
    // which is present throughout.
    ASSERT_TRUE(network.net.SetSlavePresent(5, round % 3 != 0));
    ASSERT_TRUE(network.net.SetSlaveInputs(2, 0, Bytes{static_cast<std::uint8_t>(round), 0}));
    const auto done = network.driver.WaitDeferred();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->header.Seq, sequence);
    EXPECT_EQ(network.net.SlaveStateByte(0), state);
  }
  network.board.StopCycles();
}

TEST(NetworkStateAreas, ReportEverySlaveAndFlagTheGroupsThatChanged) {
  // Five slaves are one more than a group of four: slaves 0 to 3 belong to bit 0 of the change
  // bitmap, and slave 4 alone to bit 1.
  SteppedNetwork network(WithSlaves({DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalInput16),
                                     DefaultSlave(SlaveKind::DigitalInput16), DefaultSlave(SlaveKind::DigitalInput16),
                                     DefaultSlave(SlaveKind::DigitalOutput16)}));
  auto flagSet = [&] { return (network.DualPort32(layout::kSlaveStateChangeFlag) & 1) != 0; };
  auto bitmap = [&] { return network.DualPort32(layout::kSlaveChangeBitmap); };
  auto clearFlag = [&] { network.WriteDualPort32(layout::kSlaveStateChangeFlag, 0); };

  // From the start: the count, every slave in INIT, both groups flagged.
  EXPECT_EQ(network.DualPort32(layout::kSlaveCount), 5u << 16);
  EXPECT_EQ(network.DualPort32(layout::kSlaveStates), 0x01010101u);
  EXPECT_EQ(network.DualPort32(layout::kSlaveStates + 4), 0x01u);
  EXPECT_TRUE(flagSet());
  EXPECT_EQ(bitmap(), 0b11u);

  // The driver acknowledges by clearing only the flag; the board empties the bitmap itself in the
  // next cycle.
  clearFlag();
  network.Step();
  EXPECT_FALSE(flagSet()) << "nothing changed";
  EXPECT_EQ(bitmap(), 0u);

  ASSERT_TRUE(network.net.SetSlavePresent(4, false));
  network.Step();
  EXPECT_TRUE(flagSet());
  EXPECT_EQ(bitmap(), 0b10u);
  EXPECT_EQ(network.DualPort32(layout::kSlaveStates + 4), 0u) << "an absent slave reads 0";

  // A change while the flag is still set joins the bitmap, and is flagged
  // again after the driver's clear (it may have read the bitmap before).
  ASSERT_TRUE(network.net.SetSlavePresent(0, false));
  network.Step();
  // Bit 1 is still there from slave 4, and slave 0 has added bit 0.
  EXPECT_EQ(bitmap(), 0b11u);
  clearFlag();
  network.Step();
  EXPECT_TRUE(flagSet());
  // Only the change that arrived while the flag was set is reported again; slave 4's had raised
  // the flag itself and is dropped.
  EXPECT_EQ(bitmap(), 0b01u);
  clearFlag();
  network.Step();
  EXPECT_FALSE(flagSet());
}

TEST(NetworkInformation, DefaultVersionsFitTheLibraryAndTheDriverAndAreScriptable) {
  SteppedNetwork network(DefaultBoardDescription());
  // Puts the value together from single bytes, low byte first, so the result does not depend on
  // the host's byte order.
  auto u16 = [&](std::uint32_t offset) {
    const Bytes bytes = network.DualPort(offset, 2);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  };
  // A version is four consecutive 16-bit numbers, at offsets 0, 2, 4 and 6 from its start.
  auto version = [&](std::uint32_t offset) {
    return VersionParts{u16(offset), u16(offset + 2), u16(offset + 4), u16(offset + 6)};
  };
  // The board gives only a major and a minor number for its firmware; zeros fill the rest so that
  // it compares with four-part versions.
  const VersionParts firmware{u16(layout::kFirmwareMajor), u16(layout::kFirmwareMinor), 0, 0};
  EXPECT_GE(firmware, (VersionParts{2, 38, 0, 0})) << "what the library needs";
  EXPECT_GE(firmware, (VersionParts{2, 36, 0, 0})) << "what the driver needs";
  // The bounds turn round here: the versions the board asks for must not be higher than these.
  EXPECT_LE(version(layout::kCompatibleLibraryVersion), (VersionParts{2, 3, 3, 0}));
  EXPECT_LE(version(layout::kCompatibleDriverVersion), (VersionParts{2, 3, 1, 0}));

  // Read back without a step: the new values are in the dual-port area as soon as the call
  // returns.
  network.board.SetFirmwareInfo({.major = 1, .minor = 8, .compatibleLibrary = {2, 4, 0, 0},
                                 .compatibleDriver = {9, 9, 9, 9}});
  EXPECT_EQ(u16(layout::kFirmwareMajor), 1);
  EXPECT_EQ(u16(layout::kFirmwareMinor), 8);
  EXPECT_EQ(version(layout::kCompatibleLibraryVersion), (VersionParts{2, 4, 0, 0}));

  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.net.SetDcReady(true);
  EXPECT_EQ(network.DualPort32(layout::kNetworkState), layout::kDcReadyBit | al::kOp | al::kOp << 8)
      << "the state byte with the DC-ready bit, then the run-state byte";
  network.net.SetDcReady(false);
  // Comparing the whole word shows that clearing DC-ready leaves the state and run-state bytes
  // alone.
  EXPECT_EQ(network.DualPort32(layout::kNetworkState), al::kOp | al::kOp << 8);

  network.net.SetProcessingTime(321);
  // Unlike the DC-ready bit, the processing time is read only after a cycle has run.
  network.Step();
  EXPECT_EQ(network.DualPort32(layout::kProcessingTime), 321u);
  // Checked as a lower bound, since a maximum cannot lie below the latest value but may exceed it.
  EXPECT_GE(network.DualPort32(layout::kLongestProcessingTime), 321u);
}

}  // namespace
}  // namespace sim

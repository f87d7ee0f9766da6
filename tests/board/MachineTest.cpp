// The machine around the simulated slaves: the switches, index pulses and
// probe inputs around a drive's motor, the drive's homing from either side
// of its switch, its position loop, the signals of input modules, and the
// commands that change the machine from outside a running host.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MachineControl.h"
#include "NetworkFixture.h"
#include "slaves/MachineInputs.h"
#include "slaves/ServoAxis.h"

namespace sim {
namespace {

using test::Bytes;
using test::SteppedNetwork;
using test::WithSlaves;

// The limits and the second probe input keep the default machine's places. Both ends of a range
// read as active: 500 and 1500 are on the home cam while 499 and 1501 are off it, and the limits
// switch on exactly at -30000 and 30000.
TEST(MachineInputs, SwitchesAndProbeEdgesReadAndSwitchWhereTheyArePlaced) {
  AxisMachine description;
  // A start, a length and the wiring: the cam runs from 500 to 500 + 1000 = 1500. The wiring
  // inverts only what HomeSwitchInput reads, so the level and the edges of the switch itself stay
  // the same.
  description.homeSwitch = HomeSwitchDescription{500, 1000, true};
  description.probes[0] = {{100, false}, {300, true}, {400, false}};  // active below 100 and from 300 to 400
  const MachineInputs machine(description);
  struct Level {
    double position;
    bool home, homeInput, negative, positive, probe0, probe1;
  };
  const Level levels[] = {
      {-30001, false, true, true, false, true, false},   {-30000, false, true, true, false, true, false},
      {-29999, false, true, false, false, true, false},  {-2300, false, true, false, false, true, true},
      {100, false, true, false, false, true, false},     {100.5, false, true, false, false, false, false},
      {300, false, true, false, false, true, false},     {400, false, true, false, false, true, false},
      {499, false, true, false, false, false, false},    {500, true, false, false, false, false, false},
      {1500, true, false, false, false, false, false},   {1501, false, true, false, false, false, false},
      {29999, false, true, false, false, false, false},  {30000, false, true, false, true, false, false},
  };
  for (const Level& at : levels) {
    SCOPED_TRACE(at.position);
    EXPECT_EQ(machine.HomeSwitch(at.position), at.home);
    EXPECT_EQ(machine.HomeSwitchInput(at.position), at.homeInput) << "wired active-low";
    EXPECT_EQ(machine.NegativeLimit(at.position), at.negative);
    EXPECT_EQ(machine.PositiveLimit(at.position), at.positive);
    EXPECT_EQ(machine.ProbeInput(0, at.position), at.probe0);
    EXPECT_EQ(machine.ProbeInput(1, at.position), at.probe1);
  }
  // Edges as the motor passes them, first of each kind in the direction of travel.
  const auto up = machine.ProbeEdges(0, 0, 1000);
  // The way from 0 to 1000 passes two falling edges, 100 and 400; only the nearer one to the start
  // is reported.
  EXPECT_EQ(up.falling, 100.0);
  EXPECT_EQ(up.rising, 300.0);
  // From 1000 down, the input comes on at 400, goes off at 300 and comes on again at 100. The kind
  // of an edge thus depends on the direction, and the second rising one at 100 is not reported.
  const auto down = machine.ProbeEdges(0, 1000, 0);
  EXPECT_EQ(down.rising, 400.0) << "travelling down, a falling edge switches the input on";
  EXPECT_EQ(down.falling, 300.0);
  // 150 to 250 lies between the edges at 100 and 300, so the result holds no position at all.
  EXPECT_FALSE(machine.ProbeEdges(0, 150, 250).rising);
  // Coming from above, the motor enters the cam at its upper end, 1500. That is a rising edge of
  // the switch although the wired input drops there.
  EXPECT_EQ(machine.HomeSwitchEdges(1600, 1400).rising, 1500.0);
  EXPECT_EQ(machine.IndexPassed(0, 200), 125.0);
  EXPECT_EQ(machine.IndexPassed(0, -200), -125.0);
  // A motor standing on the limit is blocked only in the direction that leads further onto it; the
  // way back has to stay open for it to leave the switch.
  EXPECT_TRUE(machine.LimitAhead(30000, 1));
  EXPECT_FALSE(machine.LimitAhead(30000, -1));
}

TEST(MachineInputs, AnInputPlacedAnewReadsAtOnceWhereTheMotorStands) {
  constexpr double kAt = 700;
  struct Reads {
    bool home, homeInput, negative, positive, probe0, probe1;
  };
  // `after` holds all six reads, so a placement that disturbs another input fails as well. In the
  // limits case the negative limit is at 800 and the positive one at 600, which puts 700 on both
  // at once.
  struct Change {
    const char* name;
    std::function<void(MachineInputs&)> place;
    Reads after;
  };
  // On the default machine at 700 the motor is on the home cam (500-1500) and nothing else reads active.
  const Change changes[] = {
      {"home switch moved away", [](MachineInputs& m) { m.PlaceHomeSwitch(MachineInputs::Range{2000, 3000}); },
       {false, false, false, false, false, false}},
      {"home switch wired active-low", [](MachineInputs& m) { m.SetHomeSwitchActiveLow(true); },
       {true, false, false, false, false, false}},
      {"limits placed around the motor", [](MachineInputs& m) { m.PlaceLimitSwitches(800, 600); },
       {true, true, true, true, false, false}},
      {"probe input placed under the motor", [](MachineInputs& m) { m.PlaceProbeInput(1, MachineInputs::Range{650, 750}); },
       {true, true, false, false, false, true}},
      {"probe edges placed", [](MachineInputs& m) {
         // A single rising edge leaves the input on from 690 upwards, so it is active at 700.
         const InputEdge edges[] = {{690, true}};
         // A fatal assertion needs a function returning void, and on failure it leaves only this
         // lambda; the reads after the placement are still checked.
         ASSERT_TRUE(m.PlaceProbeEdges(0, edges));
       },
       {true, true, false, false, true, false}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Each change starts from a new default machine, so that no earlier placement shows in the
    // reads.
    MachineInputs machine{AxisMachine{}};
    // These reads come before the change at the same position, so an answer remembered from them
    // would show up as a wrong value afterwards.
    ASSERT_TRUE(machine.HomeSwitch(kAt));
    ASSERT_FALSE(machine.ProbeInput(0, kAt));
    change.place(machine);
    EXPECT_EQ(machine.HomeSwitch(kAt), change.after.home);
    EXPECT_EQ(machine.HomeSwitchInput(kAt), change.after.homeInput);
    EXPECT_EQ(machine.NegativeLimit(kAt), change.after.negative);
    EXPECT_EQ(machine.PositiveLimit(kAt), change.after.positive);
    EXPECT_EQ(machine.ProbeInput(0, kAt), change.after.probe0);
    EXPECT_EQ(machine.ProbeInput(1, kAt), change.after.probe1);
  }
}

// One machine answers for the whole journey while a new one is built for every position. The two
// must agree, so an answer may depend only on the arguments and never on what was asked before.
TEST(MachineInputs, AMotorSweepingPastEveryEdgeReadsWhatAFreshMachineReads) {
  AxisMachine description;
  description.homeSwitch = HomeSwitchDescription{500, 1000, true};
  // The edges at 400, 401 and 402 are so close that one step of the 7.25 sweep, from 403 to
  // 395.75, passes all three.
  description.probes[0] = {{100, false}, {300, true}, {400, false}, {401, true}, {402, false}};
  // The limits are pulled in to 3000 either way so that the sweep to 3100 crosses them.
  description.negativeLimit = -3000;
  description.positiveLimit = 3000;
  const MachineInputs swept(description);
  // Whole and half counts both ways across every edge, steps that jump
  // over edges, standing still on an edge, and positions that are no number.
  std::vector<double> positions;
  // Steps of 0.5 and 7.25 are exact in binary, so no rounding builds up and the half-count sweeps
  // land precisely on each edge.
  for (double at = -3100; at <= 3100; at += 0.5) positions.push_back(at);
  for (double at = 3100; at >= -3100; at -= 0.5) positions.push_back(at);
  for (double at = 3100; at >= -3100; at -= 7.25) positions.push_back(at);
  // NaN compares false with every number. Returning to 401.5 right after it checks that the
  // machine finds its place again.
  for (double at : {401.0, 401.0, 401.5, std::nan(""), 401.5, 1500.0, 1500.0, 1499.75, -3000.0, -3000.5}) {
    positions.push_back(at);
  }
  // The first travel runs from the first position to itself, a step of no length.
  double before = positions.front();
  for (const double at : positions) {
    SCOPED_TRACE(testing::Message() << "from " << before << " to " << at);
    const MachineInputs fresh(description);
    // As a drive's cycle asks: what the motor passed, then what it reads where it stands.
    EXPECT_EQ(swept.HomeSwitchEdges(before, at).rising, fresh.HomeSwitchEdges(before, at).rising);
    EXPECT_EQ(swept.HomeSwitchEdges(before, at).falling, fresh.HomeSwitchEdges(before, at).falling);
    for (int probe = 0; probe < MachineInputs::kProbes; ++probe) {
      const MachineInputs::Edges edges = swept.ProbeEdges(probe, before, at);
      const MachineInputs::Edges expected = fresh.ProbeEdges(probe, before, at);
      EXPECT_EQ(edges.rising, expected.rising);
      EXPECT_EQ(edges.falling, expected.falling);
    }
    EXPECT_EQ(swept.HomeSwitch(at), fresh.HomeSwitch(at));
    EXPECT_EQ(swept.HomeSwitchInput(at), fresh.HomeSwitchInput(at));
    EXPECT_EQ(swept.NegativeLimit(at), fresh.NegativeLimit(at));
    EXPECT_EQ(swept.PositiveLimit(at), fresh.PositiveLimit(at));
    for (int probe = 0; probe < MachineInputs::kProbes; ++probe) {
      EXPECT_EQ(swept.ProbeInput(probe, at), fresh.ProbeInput(probe, at));
    }
    // After the NaN position the next travel also starts from NaN, so the edge queries meet it at
    // both ends.
    before = at;
  }
}

// In seconds: one cycle is a millisecond, so 100 counts a cycle are 100000 counts a second.
constexpr double kPeriod = 1e-3;

// One axis of a drive on the default machine, run cycle by cycle the way a master runs it.
struct DriveAxis {
  // Takes the drive through the CiA 402 states to operation enabled, one control word per cycle
  // and in this order, so that the other methods find it ready to move.
  DriveAxis() : model(true, AxisMachine{}) {
    for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation}) Run(word, 0);
  }
  void Run(std::uint16_t controlWord, std::int32_t target) { model.Run({controlWord, target, 0}, targets, true, kPeriod); }
  // Goes to `target` in position mode and waits for the motor to stand there.
  void GoTo(std::int32_t target) {
    targets.mode = cia402::kModeCsp;
    const std::int32_t from = model.ActualPosition();
    // Multiplying before dividing makes the last step land exactly on the target; 0 to 4000 goes
    // in steps of 40. The product has to fit 32 bits, which limits the distance to about 21
    // million counts.
    for (int step = 1; step <= 100; ++step) Run(cia402::kCwEnableOperation, from + (target - from) * step / 100);
    for (int cycle = 0; cycle < 50; ++cycle) Run(cia402::kCwEnableOperation, target);
  }
  // Runs the homing method to its end; the status word then.
  std::uint16_t Home(std::int8_t method, std::int32_t offset) {
    targets.mode = cia402::kModeHoming;
    targets.homing = {method, 20000.0, 2000.0, 1e6, offset};
    // Homing starts when the start bit rises, so one cycle runs in homing mode with the bit still
    // clear.
    Run(cia402::kCwEnableOperation, 0);
    // The bound is 20 simulated seconds. A search that never finishes returns a status with
    // neither bit set, which fails the callers' comparison instead of hanging the test.
    for (int cycle = 0; cycle < 20000; ++cycle) {
      Run(cia402::kCwEnableOperation | cia402::kCwHomingStart, 0);
      if ((model.StatusWord() & (cia402::kSwHomingAttained | cia402::kSwHomingError)) != 0) break;
    }
    return model.StatusWord();
  }
  ServoAxis model;
  ServoAxis::Targets targets;
};

TEST(DriveHoming, ASearchAwayFromTheSwitchTurnsAtTheLimitAndFindsTheSameEdge) {
  struct Case {
    std::int8_t method;
    std::int32_t start;
    double home;  // in the motor's counts
  };
  // Methods 19 and 21 stop on a cam edge, 500 or 1500, whichever side they start from. Methods 3
  // and 5 go on to the index pulse beyond it: 375 is the next one below 500, 1625 the next above
  // 1500. Methods 34 and 33 use no switch and take the nearest index above or below the start.
  const Case cases[] = {
      {19, 0, 500},     {19, 4000, 500},   {19, 1000, 500},  {21, 0, 1500},    {21, 4000, 1500},
      {3, 4000, 375},   {5, 0, 1625},      {5, -29990, 1625}, {34, 0, 125},    {33, 0, -125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << int{c.method} << " from " << c.start);
    DriveAxis axis;
    axis.GoTo(c.start);
    // The starting side decides the course of the search, so a motor that has not arrived would
    // make the case meaningless.
    ASSERT_EQ(axis.model.ActualPosition(), c.start);
    const std::uint16_t status = axis.Home(c.method, 77);
    // Masking both bits and comparing with one checks that homing was attained and that no error
    // is set.
    EXPECT_EQ(status & (cia402::kSwHomingAttained | cia402::kSwHomingError), cia402::kSwHomingAttained);
    // Homing shifts only the position the drive reports. The machine position keeps its own zero,
    // which is why the two differ from here on.
    EXPECT_EQ(axis.model.MachinePosition(), c.home) << "the motor stands on home";
    EXPECT_EQ(axis.model.ActualPosition(), 77) << "home reads the offset";
  }
}

TEST(DriveHoming, ASearchWithoutASwitchBetweenTheLimitsEndsInAHomingError) {
  DriveAxis axis;
  axis.model.Machine().PlaceHomeSwitch(std::nullopt);
  const std::uint16_t status = axis.Home(19, 0);
  EXPECT_EQ(status & (cia402::kSwHomingAttained | cia402::kSwHomingError), cia402::kSwHomingError);
  EXPECT_LE(axis.model.MachinePosition(), -30000) << "back at the negative limit";
  // The motor may run past the switch while stopping, but by less than 1000 counts.
  EXPECT_GT(axis.model.MachinePosition(), -31000);
}

TEST(ServoLag, AMovingAxisTrailsItsTargetAndSettlesOnItWhenItStands) {
  AxisMachine description;
  // The lag equals one cycle of 1 ms, which gives the exponent of -1 in the gain below.
  description.servoLagUs = 1000;
  ServoAxis model(true, description);
  ServoAxis::Targets targets;
  for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation}) {
    model.Run({word, 0, 0}, targets, true, kPeriod);
  }
  // 100 counts a cycle: the loop trails by 100 x (1 - g) / g, g = 1 - e^-1.
  std::int32_t target = 0;
  // The target moves before each cycle, from 100 up to 3000. Here g is about 0.632, so the lag
  // settles at 100 x 0.368 / 0.632 = 58.2 counts. Thirty cycles are ample for that, and with a
  // constant lag the motor moves as fast as its target.
  for (int cycle = 0; cycle < 30; ++cycle) model.Run({cia402::kCwEnableOperation, target += 100, 0}, targets, true, kPeriod);
  EXPECT_NEAR(model.FollowingError(), 58, 1);
  EXPECT_EQ(model.ActualVelocity(), 100000);
  int cycles = 0;
  // Each cycle leaves about 0.37 of the gap: roughly 58, 21, 8, 3, 1. The cap of 100 keeps an axis
  // that never arrives from looping forever.
  while (model.ActualPosition() != target && cycles < 100) {
    model.Run({cia402::kCwEnableOperation, target, 0}, targets, true, kPeriod);
    ++cycles;
  }
  EXPECT_GT(cycles, 2) << "it takes a few time constants";
  EXPECT_LT(cycles, 20);
  // The cycle that arrived still moved the motor, so standstill is read one cycle later.
  model.Run({cia402::kCwEnableOperation, target, 0}, targets, true, kPeriod);
  EXPECT_EQ(model.FollowingError(), 0);
  EXPECT_EQ(model.ActualVelocity(), 0);
}

// The given list replaces whatever signals the kind's default slave has; everything else about
// that slave is kept.
SlaveDescription WithSignals(SlaveKind kind, std::vector<InputSignal> signals) {
  SlaveDescription slave = DefaultSlave(kind);
  slave.signals = std::move(signals);
  return slave;
}

TEST(InputSignals, ChannelsReadTheirSignalsCycleByCycleUntilAValueIsSet) {
  using Shape = InputSignal::Shape;
  SteppedNetwork network(WithSlaves(
      {WithSignals(SlaveKind::DigitalInput8, {{.channel = 0, .value = 1.0},
                                              {.channel = 1, .shape = Shape::SquareWave, .period = 4},
                                              {.channel = 2, .shape = Shape::Pulses, .period = 3, .width = 1, .count = 2}}),
       WithSignals(SlaveKind::AnalogInput4, {{.channel = 0, .analog = true, .value = 5.0},
                                             {.channel = 1, .analog = true, .shape = Shape::Ramp, .from = -10.0, .to = 6.0, .period = 4},
                                             {.channel = 2, .analog = true, .shape = Shape::Sine, .value = 1.0, .amplitude = 10.0, .period = 4}})}));
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  // The digital slave fills byte 0 of the input image and the analog channels follow with two
  // bytes each, low byte first; channel 2 is at bytes 5 and 6. The cast brings back the sign, so
  // 0x8000 reads -32768.
  const auto analog = [&](int channel) {
    const Bytes bytes = network.InputImage(1 + 2 * static_cast<std::uint32_t>(channel), 2);
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
  };
  std::vector<int> digital;
  std::vector<int> ramp;
  std::vector<int> sine;
  for (int cycle = 0; cycle < 8; ++cycle) {
    network.Step();
    digital.push_back(network.InputImage(0, 1)[0]);
    ramp.push_back(analog(1));
    sine.push_back(analog(2));
    // The readings fit 65535 steps over the 20 V span, counted from -32768: 5 V is 15 / 20 x 65535
    // = 49151, less 32768 gives 16383.
    EXPECT_EQ(analog(0), 16383) << "5 V of -10 to 10 V";
  }
  // The square wave is on for the first half of its period, cycles 0, 1, 4 and 5. The pulses come
  // in cycles 0 and 3, then their count of 2 is used up and the input stays off.
  EXPECT_EQ(digital, (std::vector<int>{0b111, 0b011, 0b001, 0b101, 0b011, 0b011, 0b001, 0b001}))
      << "input 0 constant, 1 a square wave of 4 cycles, 2 two pulses of 1 in 3";
  // The ramp rises by 16 / 4 = 4 V a cycle and starts over after the fourth, so its end value of 6
  // V is never read.
  EXPECT_EQ(ramp, (std::vector<int>{-32768, -19661, -6554, 6553, -32768, -19661, -6554, 6553})) << "-10, -6, -2, 2 V";
  EXPECT_EQ(sine, (std::vector<int>{3276, 32767, 3276, -29491, 3276, 32767, 3276, -29491})) << "1, 11 (clamped), 1, -9 V";

  // A value set for an input takes the place of its signal; the others run on.
  ASSERT_EQ(network.net.SetDigitalInput(0, 1, true), true);
  ASSERT_EQ(network.net.SetAnalogInputValue(1, 1, 2.5), 8191);
  // Two steps lead to the second cycle of a period, where the ramp would read -19661 and the sine
  // 32767. After a single step the sine would be back at 3276 and could not be told from one
  // standing still.
  network.Step(2);
  EXPECT_EQ(network.InputImage(0, 1)[0], 0b011);
  EXPECT_EQ(analog(1), 8191);
  EXPECT_NE(analog(2), 3276) << "the sine runs on";
}

TEST(MachineControl, CommandsChangeTheMachineAndMalformedOnesChangeNothing) {
  SteppedNetwork network(DefaultBoardDescription());
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  // The control works on the board through a pointer, so the network is declared first and
  // outlives it.
  MachineControl control({&network.board});
  const auto run = [&](const std::string& line) { return control.Run(line); };

  // Slaves of the default board: 2 digital inputs, 3 digital outputs, 4 analog inputs, 5 analog outputs.
  EXPECT_TRUE(run("di 2 5 on").ok);
  // No cycle has run since the input was set: toggle turns over the level last set, not one the
  // bus has already carried.
  EXPECT_EQ(run("di 2 5 toggle").text, "slave 2 digital input 5 = 0\n");
  EXPECT_EQ(run("--board 0 --net 0 di 2 3 toggle").text, "slave 2 digital input 3 = 1\n");
  network.Step();
  // Input 3 is bit 3 of the low byte, 0x08; input 5 was toggled back off.
  EXPECT_EQ(network.net.SlaveInputs(2), (Bytes{0x08, 0x00}));
  EXPECT_EQ(run("ai 4 1 -5").text, "slave 4 analog input 1 = raw -16384\n");
  // With raw= the number is taken as it is, hexadecimal too, without the conversion from volts.
  EXPECT_EQ(run("ai 4 2 raw=0x100").text, "slave 4 analog input 2 = raw 256\n");
  EXPECT_TRUE(run("errors 1 rx-error 3 1").ok);
  // The count comes before the port in the command. A port has two counter bytes, invalid frames
  // first and receive errors second, so port 1's receive errors are the high byte of the word at
  // 0x0302.
  EXPECT_EQ(network.net.SlaveRegister16(1, 0x0302), 3 << 8) << "port 1's receive errors";
  EXPECT_TRUE(run("outputs 3").text.find("digital-outputs=0x00000000") != std::string::npos) << run("outputs 3").text;
  EXPECT_TRUE(run("outputs 0").text.find("axis 1: control-word=") != std::string::npos);

  // The next state change of slave 5 is refused, the one after goes through.
  ASSERT_TRUE(run("refuse 5 0x1D").ok);
  network.net.RequestAlState(al::kPreOp);
  // A refused slave keeps its old state and adds the error bit; the given code appears in its
  // status code register.
  EXPECT_EQ(network.net.SlaveStateByte(5), al::kOp | al::kErrorBit);
  EXPECT_EQ(network.net.SlaveRegister16(5, esc::kAlStatusCode), 0x1D);
  // The refusal is used up by one request. This one succeeds and leaves the network in PRE-OP, the
  // state the link checks below expect.
  network.net.RequestAlState(al::kPreOp);
  EXPECT_EQ(network.net.SlaveStateByte(5), al::kPreOp);

  // A dropped link cuts the slaves behind it off.
  ASSERT_TRUE(run("link 3 down").ok);
  // The link named is the cable leading to slave 3, so that slave is lost too and reads 0, while
  // slave 2 in front of it keeps its state.
  network.Step();
  EXPECT_EQ(network.net.SlaveStateByte(2), al::kPreOp);
  EXPECT_EQ(network.net.SlaveStateByte(3), 0);
  EXPECT_EQ(network.net.SlaveStateByte(5), 0);
  ASSERT_TRUE(run("link 3 up").ok);
  network.Step();
  EXPECT_EQ(network.net.SlaveStateByte(3), al::kPreOp) << "back, and brought to the network's state again";

  struct Bad {
    const char* line;
    const char* says;
  };
  const Bad bad[] = {
      {"", "missing command"},
      {"jump 1", "unknown command \"jump\""},
      {"--board 1 di 2 0 on", "no board unit 1 (the host has 1)"},
      {"--net 2 di 2 0 on", "has no network 2"},
      {"--net x di 2 0 on", "network \"x\""},
      {"di 9 0 on", "network 0 has no slave 9 (it has 6)"},
      {"di 3 0 on", "slave 3 (digital-output-16) has no digital inputs"},
      {"di 2 16 on", "has no digital input 16 (it has 16)"},
      {"di 2 0 maybe", "\"maybe\" is not on, off or toggle"},
      {"di 2 0 on now", "unexpected \"now\""},
      {"di 2 -1 on", "has no digital input -1"},
      {"ai 4 4 1", "has no analog input 4"},
      {"ai 4 0 loud", "value \"loud\" is not a number"},
      {"ai 4 0 raw=40000", "raw value \"40000\" is not a whole number from -32768 to 32767"},
      {"ai 2 0 1", "has no analog inputs"},
      {"alarm 0 raise", "network 0 has no configured drive axis 0: no axis is configured yet; a device load "
                        "configures the axes from the network's saved configuration"},
      {"axis 70", "no configured drive axis 70"},
      {"link 2 sideways", "is not down or up"},
      {"link 5 down 1", "has no cable at port 1"},
      {"errors 1 noise 1", "unknown counter \"noise\""},
      {"errors 1 pdi 1 1", "pdi has no ports"},
      {"errors 1 rx-error 0", "count 0 is not 1 to 255"},
      {"errors 1 rx-error 1 2", "has no port 2"},
      {"refuse 1 0x10000", "code \"0x10000\""},
      {"outputs", "missing slave"},
  };
  // Taken after the good commands, so there is something to lose: input 3 is on and the error
  // counter is 3. If "di 2 0 on now" acted before it rejected the last word, the inputs would read
  // 0x09.
  const Bytes inputs = network.net.SlaveInputs(2);
  const auto errorCounter = network.net.SlaveRegister16(1, 0x0302);
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.line);
    const MachineControl::Reply reply = run(c.line);
    EXPECT_FALSE(reply.ok);
    // rfind with position 0 can match only at the start, so this asks whether the reply begins
    // with the prefix.
    EXPECT_EQ(reply.text.rfind("error: ", 0), 0u) << reply.text;
    EXPECT_NE(reply.text.find(c.says), std::string::npos) << reply.text;
  }
  EXPECT_EQ(network.net.SlaveInputs(2), inputs) << "nothing changed";
  EXPECT_EQ(network.net.SlaveRegister16(1, 0x0302), errorCounter);
  // One character over the maximum is the shortest line that must be refused for its length, and
  // it is, before its text is judged as an unknown command.
  EXPECT_EQ(run(std::string(MachineControl::kMaxLine + 1, 'x')).text.rfind("error: a command is at most", 0), 0u);
  EXPECT_NE(run("help").text.find("following-error AXIS COUNTS"), std::string::npos);
}

}  // namespace
}  // namespace sim

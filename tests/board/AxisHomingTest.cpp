// Homing through the board's mailbox on a stepped network: the board's own
// modes searching the home switch and index pulses placed around the motor,
// the drive's own homing run from its objects, lists of axes started in one
// cycle, and the homing settings answered back.

#include <gtest/gtest.h>

#include <cstring>

#include "SteppedAxes.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "motion/AxisMotion.h"
#include "slaves/Cia402.h"

namespace sim {
namespace {

using test::Bytes;
using test::RecordOf;

// Bit 9 of the record's Flg, value 512. The tests expect it while the motor is between the home
// switch's ends and clear at 4100, below the switch's lower end at 5000.
constexpr std::uint16_t kFlgSwitch = 1u << 9;

// The board is configured through its mailbox, as a host would do it, while the machine around the
// motor and the drive's objects are placed directly in the simulated network. The ASSERTs in the
// void helpers return from the helper alone, so the test body goes on after a failed one.
class AxisHoming : public test::SteppedAxes {
 protected:
  // A search at 20000 counts/s, back out at 2000, ramps of 10^6 counts/s^2.
  void Settings(int axis, std::int32_t mode, std::int32_t offset) {
    // The pattern payload takes a 16-bit axis, and brace initialisation rejects a narrowing int
    // variable, hence the cast. The other two payloads take the int as it is.
    const auto word = static_cast<std::uint16_t>(axis);
    // At 10^6 counts/s^2 the search speed of 20000 is reached, or braked away, within 200 counts
    // (20000^2 / 2 / 10^6). The axis therefore overruns a switch edge by far less than the 3000
    // counts from 5000 to 8000.
    ASSERT_EQ(client.SendRecord(command::kSetHomingPattern, 0, HomingPatternPayload{word, 0, 20000, 1e6, 1e6, 2000})
                  .result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetHomingMode, 0, AxisIntValuePayload{axis, mode}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetHomeOffset, 0, AxisIntValuePayload{axis, offset}).result, 0);
  }
  // Positions are the drive's own counts, not the board's, which homing shifts. Without a value
  // for homeSwitch there is no switch. Index pulses lie at firstIndex plus multiples of pitch, so
  // 100 and 1000 give 1100, 2100 and so on; a pitch of 0 places the one pulse.
  void Machine(int axis, std::optional<MachineInputs::Range> homeSwitch, std::int32_t firstIndex, std::int32_t pitch) {
    ASSERT_TRUE(network.net.WithDrive(axis, [&](ServoAxis& drive) {
      drive.Machine().PlaceHomeSwitch(homeSwitch);
      drive.Machine().PlaceIndexPulses(firstIndex, pitch);
    }));
  }
  // Counter 3 is the drive's own position. The board's homing modes leave it unshifted, so it
  // tells where the motor really stands when CmdCnt already reads the home offset.
  std::int32_t DrivePosition(int axis) {
    const auto reply = client.SendRecord(command::kReadCounter, 0, CounterPayload{static_cast<std::uint16_t>(axis), 3, 0});
    return RecordOf<CounterPayload>(reply.data).value;
  }
  template <class Value>
  std::optional<Value> Object(std::size_t slave, std::uint16_t index, std::uint8_t sub = 0) {
    // Takes a slave number, not an axis: axis 2 is on slave 1. Comparing an empty optional with a
    // plain value yields false, so an object that is not there fails an equality check.
    return network.net.Inspect([&](NetworkView view) { return view.network.Slave(slave).Coe().Dictionary().Get<Value>(index, sub); });
  }
  template <class Value>
  void SetObject(std::size_t slave, std::uint16_t index, std::uint8_t sub, Value value) {
    // Writes the dictionary past the mailbox. Callers name Value explicitly, because a literal
    // such as 3 would otherwise deduce int instead of the 8-bit type.
    network.net.Serve([&](NetworkModel model) { return model.network.Slave(slave).Coe().Dictionary().Set<Value>(index, sub, value); });
  }
  // Steps while the axis homes; the flags seen on the way.
  std::uint16_t StepWhileHoming(int axis, int limit = 20000) {
    std::uint16_t seen = 0;
    // The record must already show homing, so callers step once after the start; otherwise the
    // loop ends at once with no flags. Running into the limit is not reported here, so callers
    // check Mst themselves.
    for (int n = 0; n < limit && Record(axis).Mst == motion::kStateHoming; ++n) {
      // Flags are sampled before the step, so those of the cycle that left homing are not included
      // and must be read from the record afterwards.
      seen |= Record(axis).Flg;
      network.Step();
    }
    return seen;
  }
};

// Mode 103 searches upwards from 0, enters the switch at 5000, backs out below it and goes on down
// to an index pulse. With pulses at 100 + n * 1000 that is 4100, since 5100 lies inside the
// switch.
TEST_F(AxisHoming, ABoardModeFindsTheSwitchEdgeAndTheNextIndexPulseThenHomeReadsTheOffset) {
  ServoOn(0);
  Machine(0, MachineInputs::Range{5000, 8000}, 100, 1000);
  Settings(0, 103, 250);
  ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, 0);
  network.Step();
  EXPECT_EQ(Record(0).Mst, motion::kStateHoming);
  // Masking all three flags and comparing with one proves that the other two are clear as well.
  EXPECT_EQ(Record(0).Flg & (motion::kFlagHoming | motion::kFlagHomeFound | motion::kFlagHomed), motion::kFlagHoming)
      << "searching";
  // The refused move must leave the homing undisturbed, which the end position further down
  // confirms.
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 10}).result, result::kAxisBusy);

  // The home-found flag is shown during homing and gone afterwards, so it has to be collected on
  // the way.
  const std::uint16_t seen = StepWhileHoming(0);
  ASSERT_EQ(Record(0).Mst, 0);
  EXPECT_NE(seen & kFlgSwitch, 0) << "the axis ran onto the switch";
  EXPECT_NE(seen & motion::kFlagHomeFound, 0) << "home found while it finished";
  EXPECT_EQ(Record(0).Flg & (motion::kFlagHoming | motion::kFlagHomeFound | motion::kFlagHomed), motion::kFlagHomed);
  // The board's counts are shifted rather than the motor moved: 250 now stands for drive position
  // 4100, a shift of 3850.
  EXPECT_EQ(Record(0).CmdCnt, 250);
  EXPECT_EQ(Record(0).FbkCnt, 250);
  EXPECT_EQ(DrivePosition(0), 4100) << "back out of the switch at 5000, on to the index pulse below it";
  EXPECT_EQ(Record(0).Flg & kFlgSwitch, 0);

  // Homing again from home: the offset direction turns the offset round,
  // and "move to zero" brings the axis to position 0 afterwards.
  ASSERT_EQ(client.SendRecord(command::kHomeOffsetEx, 0, HomeOffsetExPayload{0, kSubOpSet, 1, 1, 250}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, 0);
  network.Step();
  // The move to zero still belongs to the homing state. The axis backs out to 4100 again, reads
  // -250 there, and runs up 250 counts before Mst returns to 0.
  StepWhileHoming(0);
  ASSERT_EQ(Record(0).Mst, 0);
  EXPECT_EQ(Record(0).CmdCnt, 0);
  EXPECT_EQ(DrivePosition(0), 4100 + 250) << "home reads -250, so 0 lies 250 counts above it";
}

// The cases run on one axis without a reset, so each start position is approached from where the
// case before ended.
TEST_F(AxisHoming, SearchesThatStartOnTheSwitchOrUseTheIndexOnlyOrThePresentPosition) {
  ServoOn(0);
  struct Case {
    const char* name;
    std::int32_t mode;
    std::int32_t start;  // drive position before homing
    std::int32_t home;   // where the drive ends
  };
  // With the switch from 5000 to 8000 and pulses at 100 + n * 1000, the pulse next above 8000 is
  // 8100, and 1234 lies between the pulses 1100 and 2100.
  const Case cases[] = {
      {"on the switch: straight back out of it", 101, 6000, 5000},
      {"negative search: the upper end of the switch", 102, 9500, 8000},
      {"negative search then the index pulse above the switch's end", 104, 9500, 8100},
      {"index pulse, positive", 105, 1234, 2100},
      {"index pulse, negative", 106, 1234, 1100},
      {"the present position", 107, 777, 777},
  };
  Machine(0, MachineInputs::Range{5000, 8000}, 100, 1000);
  Settings(0, 101, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(client.SendRecord(command::kSetHomingMode, 0, AxisIntValuePayload{0, 107}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 0}).result, 0);
    network.Step();
    // The board's count was just set to 0, so the absolute target equals the distance still to go.
    // After the first case the drive stands at 5000, and a start at 9500 gives a target of 4500.
    ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, double(c.start - DrivePosition(0))}).result, 0);
    ASSERT_TRUE(CyclesUntilIdle(0));
    // The expected home depends on the side the search starts from, so a wrong start position ends
    // the test here.
    ASSERT_EQ(DrivePosition(0), c.start);
    ASSERT_EQ(client.SendRecord(command::kSetHomingMode, 0, AxisIntValuePayload{0, c.mode}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, 0);
    network.Step();
    StepWhileHoming(0);
    EXPECT_EQ(Record(0).Mst, 0);
    EXPECT_EQ(DrivePosition(0), c.home);
    EXPECT_EQ(Record(0).CmdCnt, 0);
  }
}

TEST_F(AxisHoming, TheDrivesOwnMethodRunsFromItsObjectsAndHomeTakesItsHomeOffset) {
  ServoOn(2);  // the one-axis drive, slave 1
  Machine(2, MachineInputs::Range{5000, 8000}, 100, 1000);
  SetObject<std::int8_t>(1, cia402::object::kHomingMethod, 0, 3);  // switch then index, positive
  SetObject<std::uint32_t>(1, cia402::object::kHomingSpeeds, 1, 20000);
  SetObject<std::uint32_t>(1, cia402::object::kHomingSpeeds, 2, 2000);
  SetObject<std::uint32_t>(1, cia402::object::kHomingAcceleration, 0, 1000000);
  SetObject<std::int32_t>(1, cia402::object::kHomeOffset, 0, -300);
  // Mode 3 leaves the search to the drive. The board's own offset stays 0, so the -300 expected
  // later can come from the drive's object alone.
  Settings(2, 3, 0);
  ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{2, 0}).result, 0);
  network.Step(2);
  EXPECT_EQ(Record(2).Mst, motion::kStateHoming);
  EXPECT_EQ(Object<std::int8_t>(1, cia402::object::kModesDisplay), cia402::kModeHoming) << "the drive homes itself";
  // value_or(0) turns an absent control word into a cleared start bit, which fails the check.
  EXPECT_NE(Object<std::uint16_t>(1, cia402::object::kControlWord).value_or(0) & cia402::kCwHomingStart, 0);

  StepWhileHoming(2);
  ASSERT_EQ(Record(2).Mst, 0);
  EXPECT_EQ(Record(2).Flg & motion::kFlagHomed, motion::kFlagHomed);
  // Unlike the board's modes, the drive's homing renumbers the drive's own position, so the drive
  // and the board both read -300.
  EXPECT_EQ(DrivePosition(2), -300) << "home is the drive's home offset";
  EXPECT_EQ(Record(2).CmdCnt, -300);
  network.Step();
  EXPECT_EQ(Object<std::int8_t>(1, cia402::object::kModesDisplay), cia402::kModeCsp) << "back under the board";
  // 300 counts from -300 must end at 0 in the drive, which shows that the board resumed from the
  // drive's new numbering.
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{2, 300}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(2));
  EXPECT_EQ(DrivePosition(2), 0);

  // A method the drive does not run ends in a homing error.
  SetObject<std::int8_t>(1, cia402::object::kHomingMethod, 0, 1);
  ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{2, 0}).result, 0);
  // The board's mode is still 3, yet the start fails, so the method in the drive's object decides.
  // The homed flag of the successful run must be gone too.
  network.Step(3);
  EXPECT_EQ(Record(2).Mst, motion::kStateHomingFailed);
  EXPECT_EQ(Record(2).Flg & (motion::kFlagHoming | motion::kFlagHomed), 0);
}

TEST_F(AxisHoming, AListStartsEveryAxisInOneCycleOrNoneAtAll) {
  ServoOn(0);
  ServoOn(2);
  // Axis 1 gets valid settings as well, so its refusal below comes from the servo being off.
  for (const int axis : {0, 1, 2}) Settings(axis, 105, 0);
  Machine(0, std::nullopt, 5000, 0);
  Machine(2, std::nullopt, 8000, 0);
  // Builds the payload: a 32-bit count, then 4 bytes per entry, so two entries take 12 bytes.
  const auto list = [](std::vector<HomingListEntry> entries) {
    Bytes bytes(4 + 4 * entries.size());
    const auto count = static_cast<std::int32_t>(entries.size());
    std::memcpy(bytes.data(), &count, 4);
    // An empty vector may return a null pointer, which memcpy must not be given.
    if (!entries.empty()) std::memcpy(bytes.data() + 4, entries.data(), 4 * entries.size());
    return bytes;
  };
  // Axis 0 comes first and is valid in each refused list that has entries, so a board that started
  // entries one by one would set it homing.
  EXPECT_EQ(client.Send(command::kStartHomingList, 0, list({{0, 0}, {1, 0}})).result, result::kServoOff);
  EXPECT_EQ(client.Send(command::kStartHomingList, 0, list({{0, 0}, {0, 0}})).result, result::kBadPayload);
  EXPECT_EQ(client.Send(command::kStartHomingList, 0, list({{0, 0}, {9, 0}})).result, result::kBadIndex);
  EXPECT_EQ(client.Send(command::kStartHomingList, 0, list({})).result, result::kBadPayload);
  Bytes shortList = list({{0, 0}, {2, 0}});
  // The count still says two entries, which need 12 bytes, but 8 leave room for one.
  shortList.resize(8);
  EXPECT_EQ(client.Send(command::kStartHomingList, 0, shortList).result, result::kBadPayload);
  network.Step();
  EXPECT_EQ(Record(0).Mst, 0) << "refused lists start nothing";

  ASSERT_EQ(client.Send(command::kStartHomingList, 0, list({{2, 0}, {0, 0}})).result, 0);
  network.Step();
  EXPECT_EQ(Record(0).Mst, motion::kStateHoming);
  EXPECT_EQ(Record(2).Mst, motion::kStateHoming);
  // Both axes have the same settings and start from 0, so equal command counts after one cycle
  // mean equal start cycles.
  EXPECT_EQ(Record(0).CmdCnt, Record(2).CmdCnt) << "both started in the same cycle";
  // Waiting for axis 2 covers both: its pulse at 8000 is farther away than axis 0's at 5000 at the
  // same speed.
  StepWhileHoming(2);
  EXPECT_EQ(DrivePosition(0), 5000);
  EXPECT_EQ(DrivePosition(2), 8000);
}

TEST_F(AxisHoming, RefusedModesAndAStopThatEndsHoming) {
  ServoOn(0);
  // Settings itself asserts that the mode is accepted, so 108 is refused at the start and not when
  // it is set.
  Settings(0, 108, 0);
  EXPECT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, result::kBadPayload)
      << "kept, but not a mode the board runs";
  Settings(0, 0, 0);
  EXPECT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, result::kBadPayload);
  Settings(0, 101, 0);  // no switch anywhere: the search runs until stopped
  ASSERT_EQ(client.SendRecord(command::kStartHoming, 0, AxisIntValuePayload{0, 0}).result, 0);
  network.Step(100);
  ASSERT_EQ(Record(0).Mst, motion::kStateHoming);
  ASSERT_EQ(client.SendRecord(command::kStop, 0, ByteAxisValuePayload{0, 0}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(0).Mst, 0);
  // A stopped search leaves the axis idle but not homed.
  EXPECT_EQ(Record(0).Flg & (motion::kFlagHoming | motion::kFlagHomeFound | motion::kFlagHomed), 0);
}

TEST_F(AxisHoming, SettingsAreAnsweredAsTheyWereSet) {
  const HomingPatternPayload pattern{1, 2, 150.5, 2000, 3000, 12.25};
  ASSERT_EQ(client.SendRecord(command::kSetHomingPattern, 0, pattern).result, 0);
  // The request carries just the axis, with the other fields 0, so echoing it back would not pass
  // the comparison of all bytes.
  const auto read = client.SendRecord(command::kGetHomingPattern, 0, HomingPatternPayload{1, 0, 0, 0, 0, 0});
  EXPECT_EQ(read.data, test::BytesOf(pattern));
  EXPECT_EQ(client.SendRecord(command::kSetHomingPattern, 0, HomingPatternPayload{1, 3, 1, 1, 1, 1}).result,
            result::kBadPayload);

  // The values 1, 71 and -29 differ from one another and from 0, the answer for an id that was
  // never set. Negative ids are valid.
  for (const std::int32_t id : {0, 7, -3}) {
    ASSERT_EQ(client.SendRecord(command::kSetHomingOption, 0, HomingOptionPayload{1, id, id * 10 + 1}).result, 0);
  }
  const auto option = [&](std::int32_t id) {
    return RecordOf<HomingOptionPayload>(client.SendRecord(command::kGetHomingOption, 0, HomingOptionPayload{1, id, 0}).data).value;
  };
  EXPECT_EQ(option(0), 1);
  EXPECT_EQ(option(7), 71);
  EXPECT_EQ(option(-3), -29);
  EXPECT_EQ(option(5), 0) << "never set";

  const auto intSetting = [&](std::uint16_t set, std::uint16_t get, std::int32_t value) {
    EXPECT_EQ(client.SendRecord(set, 0, AxisIntValuePayload{1, value}).result, 0);
    return RecordOf<AxisIntValuePayload>(client.SendRecord(get, 0, AxisIntValuePayload{1, 0}).data).value;
  };
  EXPECT_EQ(intSetting(command::kSetHomingMode, command::kGetHomingMode, 35), 35);
  EXPECT_EQ(intSetting(command::kSetHomeOffset, command::kGetHomeOffset, -1500), -1500);
  ASSERT_EQ(client.SendRecord(command::kHomeOffsetEx, 0, HomeOffsetExPayload{1, kSubOpSet, 1, 1, 42}).result, 0);
  const auto ex = RecordOf<HomeOffsetExPayload>(client.SendRecord(command::kHomeOffsetEx, 0, HomeOffsetExPayload{1, kSubOpGet, 0, 0, 0}).data);
  EXPECT_EQ(ex.moveToZero, 1);
  EXPECT_EQ(std::int32_t{ex.direction}, 1);  // packed fields read by value
  EXPECT_EQ(std::int32_t{ex.counts}, 42);
  EXPECT_EQ(intSetting(command::kSetHomeOffset, command::kGetHomeOffset, 7), 7) << "one offset for both forms";
  EXPECT_EQ(client.SendRecord(command::kSetHomingMode, 0, AxisIntValuePayload{5, 1}).result, result::kBadIndex);
}

}  // namespace
}  // namespace sim

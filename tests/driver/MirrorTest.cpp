// The configuration mirror: each configuration command and each answer
// lands in the shared context at its place; commands naming a place outside
// a table, or too short for what they carry, change nothing at all.

#include <cstring>
#include <functional>

#include "EcChanMapBits.h"
#include "EcmAxisInfo.h"
#include "SimDriverFixture.h"

namespace drivertest {
namespace {

using Mirror = SimDriverFixture;

// Writes the value's bytes in host order at any offset, aligned or not, and grows the buffer with
// zeros when it is too short. The template argument fixes the field's width:
// Put<std::uint32_t>(header, 4, 2000) fills bytes 4 to 7.
template <class T>
void Put(Bytes& bytes, std::size_t offset, T value) {
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Neighbouring bytes differ, so a record copied from the wrong offset does not compare equal.
// Values wrap after 255.
Bytes Sequence(std::size_t length, std::uint8_t seed) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
  return bytes;
}

// Takes the record's memory as it lies, so that a table entry can be compared byte by byte with
// the payload that was sent.
template <class Record>
Bytes BytesOf(const Record& record) {
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Each field gets a value of its own, so that two swapped fields show up in ExpectNetCfg. The last
// field ends at byte 20, which is why a block cut to 19 bytes serves as the short case below.
Bytes NetCfg() {
  Bytes header(76, 0);
  Put<std::uint32_t>(header, 4, 2000);
  Put<std::uint8_t>(header, 8, 3);   // output sections
  Put<std::uint8_t>(header, 9, 5);   // input sections
  Put<std::uint16_t>(header, 10, 42);
  Put<std::uint16_t>(header, 12, 11);
  Put<std::uint16_t>(header, 14, 12);
  Put<std::uint16_t>(header, 16, 13);
  Put<std::uint16_t>(header, 18, 14);
  return header;
}

// Serves both directions: the values sent with command 3 and those the board returns for command 4
// must land in the same fields.
void ExpectNetCfg(const WdmNetCtxt& ctx) {
  EXPECT_EQ(ctx.CycTime, 2000u);
  EXPECT_EQ(ctx.NumOSects, 3);
  EXPECT_EQ(ctx.NumISects, 5);
  EXPECT_EQ(ctx.NumSlvs, 42);
  EXPECT_EQ(ctx.NumDiChMap, 11);
  EXPECT_EQ(ctx.NumDoChMap, 12);
  EXPECT_EQ(ctx.NumAiChMap, 13);
  EXPECT_EQ(ctx.NumAoChMap, 14);
}

Bytes SlvCfg(std::uint16_t staAddr, std::uint32_t axisType) {
  Bytes cfg(352, 0);
  Put<std::uint16_t>(cfg, 10, staAddr);
  // The bits around the axis type are all set, so a mirror that fails to mask them stores a wrong
  // type. Type 5 gives 0x500 | 0xF8FF = 0xFDFF, whose bits 8-10 read 5 again. The field ends at
  // byte 16; the short slave case below has 15.
  Put<std::uint32_t>(cfg, 12, (axisType << 8) | 0xF8FFu);  // only bits 8-10 count
  return cfg;
}

// The type byte selects the table (0 di, 1 do, 2 ai, 3 ao), the index is at byte 2 and the record
// starts at byte 4. The di and do records have 8 bytes, the ai and ao records 16.
Bytes ChanMap(std::uint8_t type, std::uint16_t index, const Bytes& record) {
  Bytes cmd = {type, 0};
  Put<std::uint16_t>(cmd, 2, index);
  cmd.insert(cmd.end(), record.begin(), record.end());
  return cmd;
}

// For configuration commands the payload is what the caller sends; for read commands it is what
// the board is scripted to answer. The cases that must change nothing leave check empty, and
// calling an empty std::function throws, so their loop compares the context instead.
struct MirrorCase {
  const char* name;
  std::uint16_t code;
  std::uint16_t target;
  Bytes payload;
  std::function<void(const WdmNetCtxt&)> check;
};

TEST_F(Mirror, ConfigurationCommandsLandAtTheirPlaces) {
  const Bytes sect = Sequence(8, 0x10);
  const Bytes dio = Sequence(8, 0x20);
  const Bytes aio = Sequence(16, 0x30);
  // Map number, axis count, then one byte per axis: map 31 with the three axes 7, 1 and 63.
  Bytes map = {};
  Put<std::int32_t>(map, 0, 31);
  Put<std::uint32_t>(map, 4, 3);
  map.insert(map.end(), {7, 1, 63});
  // Set beforehand in the word that command 9 updates, so the slave case can tell a masked update
  // from one that overwrites the whole word.
  vexo::StoreField(Ctx(1).SlvTbl[999].Info, vexo::SlvInfo::State, 0x48);

  // Several cases use the last valid place of a table: section 15, slave 999, channel 255 and map
  // 31. The first place beyond each is refused in OutOfRangeOrShortCommandsChangeNothing.
  const MirrorCase cases[] = {
      {"net cfg", 3, 0xFFFF, NetCfg(), ExpectNetCfg},
      {"output section 15", 5, 15, sect,
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.OutPDOSect[15]), sect); }},
      {"input section 0", 7, 0, sect, [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.InPDOSect[0]), sect); }},
      {"slave 999", 9, 999, SlvCfg(0x1234, 5),
       [](const WdmNetCtxt& ctx) {
         EXPECT_EQ(vexo::SlvInfo::StaAddr.get(ctx.SlvTbl[999].Info), 0x1234u);
         EXPECT_EQ(vexo::SlvInfo::AxisType.get(ctx.SlvTbl[999].Info), 5u);
         EXPECT_EQ(vexo::SlvInfo::State.get(ctx.SlvTbl[999].Info), 0x48u) << "other bits kept";
       }},
      {"di map 255", 11, 0xFFFF, ChanMap(0, 255, dio),
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.DiChMap[255]), dio); }},
      {"do map 0", 11, 0xFFFF, ChanMap(1, 0, dio),
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.DoChMap[0]), dio); }},
      {"ai map 9", 11, 0xFFFF, ChanMap(2, 9, aio),
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.AiChMap[9]), aio); }},
      {"ao map 255", 11, 0xFFFF, ChanMap(3, 255, aio),
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.AoChMap[255]), aio); }},
      {"slave count", 23, 0xFFFF, {0xE8, 0x03}, [](const WdmNetCtxt& ctx) { EXPECT_EQ(ctx.NumSlvs, 1000); }},
      {"map 31", 220, 0xFFFF, map,
       [](const WdmNetCtxt& ctx) {
         EXPECT_EQ(ctx.IxMapTbl[31].Mapped, 1);
         EXPECT_EQ(ctx.IxMapTbl[31].AxisCount, 3);
         EXPECT_EQ(ctx.IxMapTbl[31].Axes[0], 7);
         EXPECT_EQ(ctx.IxMapTbl[31].Axes[2], 63);
       }},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Send(Cmd(c.code).Net(1).Target(c.target).Payload(c.payload));
    c.check(Ctx(1));
  }
  // A mirror does not wait for the board's consent.
  firmware_->Script(9, FwAnswer().Result(-21150));
  // The board refuses this command, yet the station address 0x99 must show. Map command 220
  // behaves differently: its refusal restores the old entry.
  Send(Cmd(9).Net(0).Target(4).Payload(SlvCfg(0x99, 1)));
  EXPECT_EQ(vexo::SlvInfo::StaAddr.get(Ctx(0).SlvTbl[4].Info), 0x99u);
}

// The count is taken from the axes given, so the command is consistent; the malformed ones are
// built by hand in a later test.
Bytes MapCommand(std::int32_t map, const Bytes& axes) {
  Bytes cmd;
  Put<std::int32_t>(cmd, 0, map);
  Put<std::uint32_t>(cmd, 4, static_cast<std::uint32_t>(axes.size()));
  cmd.insert(cmd.end(), axes.begin(), axes.end());
  return cmd;
}

// The map's axes as the library reads them, while the driver may write them.
Bytes MirroredAxes(const WdmNetCtxt& ctx, int map) {
  // Both count and axes are read with LoadShared, as the driver may change them during the call.
  // The result has as many bytes as the count says, but no more than kMaxIxMapAxes are read from
  // the entry, so a bad count cannot lead past the array.
  const TEcmIxMap& entry = ctx.IxMapTbl[map];
  Bytes axes(vexo::LoadShared(entry.AxisCount));
  for (std::size_t i = 0; i < axes.size() && i < vexo::kMaxIxMapAxes; ++i) axes[i] = vexo::LoadShared(entry.Axes[i]);
  return axes;
}

// The map table shows what the board holds: a map command takes its place
// when posted, and the board's refusal, however it arrives, puts the map
// back as it was.
TEST_F(Mirror, ARefusedMapCommandLeavesTheMapAsTheBoardHoldsIt) {
  using vexo::DspAnsFlag::Unattended;
  struct RefusalCase {
    const char* name;
    FwAnswer answer;
    std::uint16_t flags;
  };
  // The immediate answer has neither Final nor Done, so the request stays open and takes its
  // result from the deferred answer.
  FwAnswer deferred = Answer(0).Defer(FwAnswer::Deferred::AfterImmediate);
  deferred.deferredResult = -21203;
  // The command goes out with NoWait, so its refusal comes later in a deferred answer marked
  // Unattended.
  FwAnswer unattended = FwAnswer().Defer(FwAnswer::Deferred::AfterImmediate);
  unattended.deferredFlags = kFinalDone | Unattended;
  unattended.deferredResult = -21203;
  const RefusalCase cases[] = {
      {"immediate refusal", FwAnswer().Result(-21203), 0},
      {"deferred refusal", deferred, 0},
      {"refusal of a command not waited for", unattended, vexo::DspCmdFlag::NoWait},
  };
  // The accepted map that each refusal must bring back. As every case ends with {1, 2} again, the
  // next one starts from the same state.
  Send(Cmd(220).Payload(MapCommand(5, {1, 2})));
  ASSERT_EQ(MirroredAxes(Ctx(0), 5), (Bytes{1, 2}));
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_->Script(220, c.answer);
    CommandRequest& refused = Send(Cmd(220).Flags(c.flags).Payload(MapCommand(5, {1, 2, 3})));
    // A command sent with NoWait does not wait for the refusal, so only the other two cases can
    // expect it as their result.
    if (c.flags == 0) {
      EXPECT_EQ(refused.Result(), -21203);
    }
    EXPECT_TRUE(Eventually([&] { return MirroredAxes(Ctx(0), 5) == Bytes{1, 2}; }));
    // The map may already read {1, 2} while an answer is outstanding. Waiting for the answer and
    // comparing again shows that it does not disturb the restored entry.
    EXPECT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
    EXPECT_EQ(MirroredAxes(Ctx(0), 5), (Bytes{1, 2}));
    EXPECT_EQ(vexo::LoadShared(Ctx(0).IxMapTbl[5].Mapped), 1);
  }
  // A map never mapped before is unmapped again.
  firmware_->Script(220, FwAnswer().Result(-21011));
  Send(Cmd(220).Payload(MapCommand(6, {1, 1})));
  EXPECT_EQ(Ctx(0).IxMapTbl[6].Mapped, 0);
  EXPECT_EQ(Ctx(0).IxMapTbl[6].AxisCount, 0);
  // Accepted, the command's axes stay.
  firmware_->Script(220, FwAnswer());
  Send(Cmd(220).Payload(MapCommand(5, {4, 5, 6})));
  EXPECT_EQ(MirroredAxes(Ctx(0), 5), (Bytes{4, 5, 6}));
}

// Commands not waited for may be open on one map at once: each outcome
// leaves what the board holds once every answer is in.
TEST_F(Mirror, OpenMapCommandsOnOneMapEndAsTheBoardTookThem) {
  struct Outcomes {
    std::int32_t first, second;
    Bytes shown;
  };
  // Map 9 starts as {7, 8}; {1, 2, 3} is posted first and {4, 5} second. If only the second is
  // refused, the map falls back to {1, 2, 3}, which the board took, and not to {7, 8}. If only the
  // first is refused, {4, 5} must stay, so undoing it must not overwrite the later command.
  const Outcomes cases[] = {
      {-21203, 0, {4, 5}},
      {0, -21203, {1, 2, 3}},
      {-21203, -21203, {7, 8}},
      {0, 0, {4, 5}},
  };
  for (const Outcomes& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
    firmware_->Script(220, FwAnswer());
    Send(Cmd(220).Payload(MapCommand(9, {7, 8})));
    // Without immediate answers both commands stay open until the test sends their outcomes by
    // hand.
    firmware_->Script(220, FwAnswer().NoImmediate());
    const std::size_t before = firmware_->CommandCount();
    Send(Cmd(220).Flags(vexo::DspCmdFlag::NoWait).Payload(MapCommand(9, {1, 2, 3})));
    Send(Cmd(220).Flags(vexo::DspCmdFlag::NoWait).Payload(MapCommand(9, {4, 5})));
    EXPECT_EQ(MirroredAxes(Ctx(0), 9), (Bytes{4, 5})) << "the last command posted shows until the answers";
    // The firmware records commands on its own thread, so both must have arrived before their
    // entries are read below.
    ASSERT_TRUE(Eventually([&] { return firmware_->CommandCount() == before + 2; }));
    const auto commands = firmware_->Commands();
    const std::uint16_t flags = kFinalDone | vexo::DspAnsFlag::Unattended;
    // The recorded sequence number ties each outcome to its command. The area holds one answer at
    // a time, so the second waits in the queue and the order is kept.
    firmware_->SendDeferred(0, flags, commands[before].hdr.Seq, c.first, {}, 0, 220);
    firmware_->SendDeferred(0, flags, commands[before + 1].hdr.Seq, c.second, {}, 0, 220);
    ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
    // The cleared flag shows only that the answers have left the area, so the driver's processing
    // is awaited before the map is compared.
    AwaitDpc();
    EXPECT_EQ(MirroredAxes(Ctx(0), 9), c.shown);
  }
}

TEST_F(Mirror, AnswersOfReadCommandsLandAtTheirPlaces) {
  const Bytes sect = Sequence(8, 0x40);
  const Bytes aio = Sequence(16, 0x50);
  const MirrorCase cases[] = {
      {"net cfg", 4, 0xFFFF, NetCfg(), ExpectNetCfg},
      {"output section 2", 6, 2, sect, [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.OutPDOSect[2]), sect); }},
      {"input section 15", 8, 15, sect, [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.InPDOSect[15]), sect); }},
      {"slave 7", 10, 7, SlvCfg(0x0101, 2),
       [](const WdmNetCtxt& ctx) {
         EXPECT_EQ(vexo::SlvInfo::StaAddr.get(ctx.SlvTbl[7].Info), 0x0101u);
         EXPECT_EQ(vexo::SlvInfo::AxisType.get(ctx.SlvTbl[7].Info), 2u);
       }},
      {"ao map 1", 12, 0xFFFF, ChanMap(3, 1, aio),
       [&](const WdmNetCtxt& ctx) { EXPECT_EQ(BytesOf(ctx.AoChMap[1]), aio); }},
      {"slave count", 22, 0xFFFF, {17, 0}, [](const WdmNetCtxt& ctx) { EXPECT_EQ(ctx.NumSlvs, 17); }},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The read command carries nothing; the board's answer carries the data.
    firmware_->Script(c.code, FwAnswer().Data(c.payload));
    // The command goes out without a payload, so the data can come only from the scripted answer.
    // A positive result is the command's sequence number.
    EXPECT_GT(Send(Cmd(c.code).Target(c.target)).Result(), 0);
    c.check(Ctx(0));
  }
}

TEST_F(Mirror, AnswerThatIsNotDoneOrFailsIsNotMirrored) {
  // Final without Done: the answer ends the request but reports no success, so the count of 9 it
  // carries must not reach the context.
  firmware_->Script(22, Answer(vexo::DspAnsFlag::Final).Data({9, 0}));
  Send(Cmd(22));
  EXPECT_EQ(Ctx(0).NumSlvs, 0);
  // Done this time, but with a negative result, which must keep the data out as well.
  firmware_->Script(22, FwAnswer().Result(-1).Data({9, 0}));
  Send(Cmd(22));
  EXPECT_EQ(Ctx(0).NumSlvs, 0);
  // A deferred answer that completes the request is mirrored.
  firmware_->Script(22, Answer(0).Defer(FwAnswer::Deferred::AfterImmediate, Bytes{9, 0}));
  // The immediate answer echoes an empty payload, so the 9 checked next can come only from the
  // deferred one.
  EXPECT_GT(Send(Cmd(22)).Result(), 0);
  EXPECT_EQ(Ctx(0).NumSlvs, 9);
}

// Everything of the context but what request 500 itself keeps there (the
// sequence number and the published command indexes).
Bytes MirroredPart(const WdmNetCtxt& ctx) {
  // Works on a copy, so the zeroed ranges leave the live context untouched. Both ranges depend on
  // the order of the fields in WdmNetCtxt: a field moved into one of them would no longer be
  // compared. Each range stops before its second field, so LastPDOIdx and InPDOSect still count.
  Bytes bytes(sizeof ctx);
  std::memcpy(bytes.data(), &ctx, sizeof ctx);
  std::fill(bytes.begin() + offsetof(WdmNetCtxt, DspCmdSeq), bytes.begin() + offsetof(WdmNetCtxt, LastPDOIdx), 0);
  std::fill(bytes.begin() + offsetof(WdmNetCtxt, NumPendCmds), bytes.begin() + offsetof(WdmNetCtxt, InPDOSect), 0);
  return bytes;
}

TEST_F(Mirror, OutOfRangeOrShortCommandsChangeNothing) {
  Bytes badMap;
  Put<std::int32_t>(badMap, 0, 32);
  Put<std::uint32_t>(badMap, 4, 1);
  badMap.push_back(1);
  // Keeps the count and the axis, so that the map number is the only thing wrong.
  Bytes negativeMap = badMap;
  Put<std::int32_t>(negativeMap, 0, -1);
  Bytes manyAxes;
  Put<std::int32_t>(manyAxes, 0, 0);
  Put<std::uint32_t>(manyAxes, 4, 33);
  // All 33 axis bytes are present, so the command fails on its count and not on its length.
  manyAxes.resize(8 + 33, 1);
  Bytes missingAxes;
  Put<std::int32_t>(missingAxes, 0, 0);
  Put<std::uint32_t>(missingAxes, 4, 4);
  // Four axes are announced and one is carried.
  missingAxes.push_back(1);
  Bytes shortNetCfg = NetCfg();
  shortNetCfg.resize(19);
  // Several cases name axis 0, such as the short mask {1, 0, 0, 0}. An unconfigured axis would
  // stay unmarked by a mask command anyway, so without this flag that case would prove nothing.
  vexo::SetBits(Ctx(0).AxisTbl[0].Flags, vexo::AxisFlags::kConfigured);

  const MirrorCase cases[] = {
      {"output section 16", 5, 16, Sequence(8, 1), {}},
      {"input section 0xFFFF", 7, 0xFFFF, Sequence(8, 1), {}},
      {"short section", 7, 1, Sequence(7, 1), {}},
      {"slave 1000", 9, 1000, SlvCfg(1, 1), {}},
      {"short slave cfg", 9, 1, Bytes(15, 1), {}},
      {"map type 4", 11, 0xFFFF, ChanMap(4, 0, Sequence(16, 1)), {}},
      {"map index 256", 11, 0xFFFF, ChanMap(0, 256, Sequence(8, 1)), {}},
      {"short ai map", 11, 0xFFFF, ChanMap(2, 0, Sequence(15, 1)), {}},
      {"short net cfg", 3, 0xFFFF, shortNetCfg, {}},
      {"ix map 32", 220, 0xFFFF, badMap, {}},
      {"ix map -1", 220, 0xFFFF, negativeMap, {}},
      {"33 axes", 220, 0xFFFF, manyAxes, {}},
      {"axes missing", 220, 0xFFFF, missingAxes, {}},
      {"move of ix map 32", 230, 0xFFFF, badMap, {}},
      {"axis 64", 161, 0xFFFF, {64}, {}},
      {"axis 255 op mode", 690, 0xFFFF, {255, 0, 1}, {}},
      {"no axis", 161, 0xFFFF, {}, {}},
      {"empty masks", 201, 0xFFFF, Bytes(8, 0), {}},
      {"short masks", 200, 0xFFFF, {1, 0, 0, 0}, {}},
      {"op mode 8 is no move", 690, 0xFFFF, {0, 0, 8}, {}},
      {"op mode read", 690, 0xFFFF, {0, 1, 1}, {}},
      {"short slave count", 23, 0xFFFF, {5}, {}},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a change is reported under the command that made it. The input
    // image is compared too, as it lies outside the context.
    const Bytes before = MirroredPart(Ctx(0));
    const Bytes image(device_->InPDOImage(0), device_->InPDOImage(0) + vexo::kPdoImageSize);
    Send(Cmd(c.code).Target(c.target).Payload(c.payload));
    EXPECT_TRUE(MirroredPart(Ctx(0)) == before);
    EXPECT_TRUE(Bytes(device_->InPDOImage(0), device_->InPDOImage(0) + vexo::kPdoImageSize) == image);
  }
}

// Stops and multi-axis or map commands act on configured axes only;
// single-axis starts mark whatever axis they name.
TEST_F(Mirror, AxisMarksFollowTheirCommands) {
  WdmNetCtxt& ctx = Ctx(0);
  auto pending = [&](unsigned axis) { return vexo::TestBits(ctx.AxisTbl[axis].Flags, vexo::AxisFlags::kMovePending); };
  // Axis 2 is left out on purpose: it is named in the masks and in the map below and must stay
  // unmarked there.
  for (unsigned axis : {1u, 33u, 40u}) vexo::SetBits(ctx.AxisTbl[axis].Flags, vexo::AxisFlags::kConfigured);
  Bytes masks(8);
  Put<std::uint32_t>(masks, 0, (1u << 1) | (1u << 2));  // axis 2 is not configured
  // The second word covers the axes from 32 on, so its bit 1 is axis 32 + 1 = 33.
  Put<std::uint32_t>(masks, 4, 1u << 1);                // axis 33
  Send(Cmd(200).Payload(masks));
  EXPECT_TRUE(pending(1));
  EXPECT_FALSE(pending(2));
  EXPECT_TRUE(pending(33));
  EXPECT_EQ(vexo::AxisFlags::LmIdx.get(ctx.AxisTbl[33].Flags), vexo::AxisFlags::kLmIdxNone) << "other bits kept";
  Send(Cmd(203).Payload(masks));
  EXPECT_FALSE(pending(1));
  EXPECT_FALSE(pending(33));

  Bytes map;
  Put<std::int32_t>(map, 0, 4);
  Put<std::uint32_t>(map, 4, 2);
  // One configured axis and one that is not, so the moves below must mark 40 and pass over 2.
  map.insert(map.end(), {40, 2});
  Send(Cmd(220).Payload(map));
  Bytes move;
  // A move carries just the map number; which axes it marks follows from the entry that command
  // 220 mirrored.
  Put<std::int32_t>(move, 0, 4);
  for (std::uint16_t code : {230, 238, 244, 245, 255}) {
    SCOPED_TRACE(code);
    Send(Cmd(code).Payload(move));
    EXPECT_TRUE(pending(40));
    EXPECT_FALSE(pending(2));
    // The stop also resets the mark for the next code, so each start command has to set it by
    // itself.
    Send(Cmd(239).Payload(move));
    EXPECT_FALSE(pending(40));
  }

  for (std::uint16_t code : {160, 161, 162, 300, 788}) {
    SCOPED_TRACE(code);
    // Axis 2 is still not configured, yet a single-axis start marks it.
    Send(Cmd(code).Payload({2}));
    EXPECT_TRUE(pending(2));
    // Start 788 is paired with 789, the other starts with 166.
    Send(Cmd(code == 788 ? 789 : 166).Payload({2}));
    EXPECT_FALSE(pending(2));
  }
  // Axis 2, then 0, then op mode 1. The loop left the axis unmarked, so the mark comes from this
  // command. With 1 in the second byte, or with op mode 8, the earlier test expects no change.
  Send(Cmd(690).Payload({2, 0, 1}));
  EXPECT_TRUE(pending(2));
}

}  // namespace
}  // namespace drivertest

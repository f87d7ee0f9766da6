// The network configuration the firmware keeps: records set and read back
// byte for byte, refusals that change nothing, ESC data items from the
// mailbox or the staging area, the commit that configures the slaves, a
// new start, and a firmware restart that drops it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "slaves/AlState.h"
#include "firmware/BoardResults.h"
#include "firmware/ConfigCommands.h"
#include "ConfigDownload.h"
#include "firmware/NetworkCommands.h"
#include "NetworkFixture.h"
#include "vxc/VxcFromNetwork.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;
using test::CommandClient;
using test::Pattern;
using test::RecordOf;
using test::SteppedNetwork;
// Tests the configuration records the firmware keeps, by sending them through the mailbox and
// reading them back, by looking into the network's stored state, and by watching the simulated
// slaves. Records are sent between a start and a commit: start empties the stored records, the set
// commands fill them, and the commit applies them to the slaves. The tests rely on that split,
// since stored records and the slaves' working configuration can differ until a commit succeeds.
// Getter answers are compared byte for byte with patterned data, so a wrong offset or length
// shows.
constexpr std::uint16_t kNet = vexo::kDspTargetNet;

// A header whose counts the board takes, the rest arbitrary.
TEcNetCfgHeader SomeHeader() {
  // The pattern is the same on every call, so two headers made here differ just where a test
  // changes them. The counts have to be overwritten, because a patterned count could exceed what
  // the board takes; 16 sections and 1000 slaves are the highest accepted values.
  auto header = RecordOf<TEcNetCfgHeader>(Pattern(sizeof(TEcNetCfgHeader), 7));
  header.NumOSects = 16;
  header.NumISects = 3;
  header.NumSlvs = 1000;
  return header;
}

// Bytes of the map behind the record stay zero. The record must fit in the map, which is 32 bytes
// behind a 4-byte head.
TEcChanMapCmd MapCommand(std::uint8_t type, std::uint16_t index, const Bytes& record) {
  TEcChanMapCmd map{};
  map.MapType = type;
  map.MapIdx = index;
  std::copy_n(record.begin(), record.size(), map.Map);  // an empty record has no data pointer
  return map;
}

// Fixture with a stepped network and a client on its driver side. GoogleTest builds a new one for
// each test, so no stored record carries over from one test to the next.
class ConfigStorage : public ::testing::Test {
 protected:
  Bytes Get(std::uint16_t code, std::uint16_t target, Bytes payload = Bytes(4, 0)) {
    const test::Reply reply = client.Send(code, target, std::move(payload));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets whatever data came.
    EXPECT_EQ(reply.result, 0) << "get " << code;
    // A successful read carries both flags; the refusals further down carry Final alone.
    EXPECT_EQ(reply.flags, vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done) << "the driver mirrors done answers";
    return reply.data;
  }
  Bytes GetMap(std::uint8_t type, std::uint16_t index) {
    // Type and index travel inside the payload, since the target names the network and not a map.
    return Get(command::kGetChanMap, kNet, BytesOf(MapCommand(type, index, {})));
  }

  // Must stay declared before the client, which keeps a reference to the driver inside it.
  SteppedNetwork network{DefaultBoardDescription()};
  CommandClient client{network.driver};
};

TEST_F(ConfigStorage, RecordsReadBackByteForByte) {
  struct Case {
    const char* name;
    std::uint16_t set, get, target;
    Bytes record;
  };
  // Sections and slaves are taken at the ends of their ranges: 15 and 999 are the last indices
  // accepted, 16 and 1000 are refused in the next test.
  const Case cases[] = {
      {"header", command::kSetNetConfig, command::kGetNetConfig, kNet, BytesOf(SomeHeader())},
      {"output section 15", command::kSetOutPdoSection, command::kGetOutPdoSection, 15, Pattern(8, 2)},
      {"input section 0", command::kSetInPdoSection, command::kGetInPdoSection, 0, Pattern(8, 3)},
      {"slave 0", command::kSetSlaveConfig, command::kGetSlaveConfig, 0, Pattern(352, 4)},
      {"slave 999", command::kSetSlaveConfig, command::kGetSlaveConfig, 999, Pattern(352, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client.Send(c.set, c.target, c.record).result, 0);
    // The request is filled with 0xEE, so an answer that merely echoed it could not match the
    // record.
    EXPECT_EQ(Get(c.get, c.target, Bytes(c.record.size(), 0xEE)), c.record);
  }
  EXPECT_EQ(Get(command::kGetOutPdoSection, 14, Bytes(8, 0xEE)), Bytes(8, 0)) << "a section never set reads zeros";
  EXPECT_EQ(Get(command::kGetSlaveConfig, 500, Bytes(352, 0xEE)), Bytes(352, 0));

  for (std::uint8_t type = 0; type < 4; ++type) {
    SCOPED_TRACE(int{type});
    // Types 0 and 1 hold 8-byte records, types 2 and 3 hold 16-byte ones. The seed differs by
    // type, so a record stored under the wrong type would be noticed.
    const Bytes record = Pattern(type < 2 ? 8 : 16, static_cast<std::uint8_t>(10 + type));
    EXPECT_EQ(client.SendRecord(command::kSetChanMap, kNet, MapCommand(type, 255, record)).result, 0);
    const Bytes answer = GetMap(type, 255);
    // Guards the iterator arithmetic below, which assumes a full-size answer.
    ASSERT_EQ(answer.size(), sizeof(TEcChanMapCmd));
    EXPECT_EQ(answer[0], type);
    EXPECT_EQ(Bytes(answer.begin() + 4, answer.begin() + 4 + static_cast<long>(record.size())), record);
    // What follows the record must be zero: 24 bytes for the short maps, 16 for the long ones.
    EXPECT_EQ(Bytes(answer.begin() + 4 + static_cast<long>(record.size()), answer.end()),
              Bytes(32 - record.size(), 0));
    EXPECT_EQ(GetMap(type, 254), BytesOf(MapCommand(type, 254, {}))) << "a map never set reads zeros";
  }
}

TEST_F(ConfigStorage, RefusalsAnswerNegativeAndChangeNothing) {
  const TEcNetCfgHeader kept = SomeHeader();
  ASSERT_EQ(client.SendRecord(command::kSetNetConfig, kNet, kept).result, 0);
  // Slave 3 is also the target of the too-short slave record below, so reading it back at the end
  // shows that the refusal wrote nothing.
  const Bytes slave = Pattern(352, 9);
  ASSERT_EQ(client.Send(command::kSetSlaveConfig, 3, slave).result, 0);

  // Builds a header equal to the kept one except for what the given change sets, so each refusal
  // has a single cause.
  auto header = [](auto change) {
    TEcNetCfgHeader h = SomeHeader();
    change(h);
    return BytesOf(h);
  };
  struct Case {
    const char* name;
    std::uint16_t code, target;
    Bytes payload;
    std::int32_t result;
  };
  // The limits are missed by one: 17 sections of 16, 1001 slaves of 1000, 75 header bytes of 76,
  // 351 slave bytes of 352. A target or index out of range answers kBadIndex, and so does an
  // unknown map type; a wrong length or count answers kBadPayload.
  const Case cases[] = {
      {"17 input sections", command::kSetNetConfig, kNet, header([](auto& h) { h.NumISects = 17; }), result::kBadPayload},
      {"17 output sections", command::kSetNetConfig, kNet, header([](auto& h) { h.NumOSects = 17; }), result::kBadPayload},
      {"1001 slaves", command::kSetNetConfig, kNet, header([](auto& h) { h.NumSlvs = 1001; }), result::kBadPayload},
      {"short header", command::kSetNetConfig, kNet, Bytes(75, 0), result::kBadPayload},
      {"set section 16", command::kSetInPdoSection, 16, Bytes(8, 1), result::kBadIndex},
      {"get section 16", command::kGetOutPdoSection, 16, Bytes(8, 0), result::kBadIndex},
      {"short section", command::kSetOutPdoSection, 0, Bytes(7, 1), result::kBadPayload},
      {"set slave 1000", command::kSetSlaveConfig, 1000, Pattern(352, 1), result::kBadIndex},
      {"get slave 1000", command::kGetSlaveConfig, 1000, Bytes(352, 0), result::kBadIndex},
      {"short slave record", command::kSetSlaveConfig, 3, Bytes(351, 1), result::kBadPayload},
      {"map index 256", command::kSetChanMap, kNet, BytesOf(MapCommand(0, 256, Bytes(8, 1))), result::kBadIndex},
      {"map type 4", command::kSetChanMap, kNet, BytesOf(MapCommand(4, 0, Bytes(8, 1))), result::kBadIndex},
      {"get map index 256", command::kGetChanMap, kNet, BytesOf(MapCommand(1, 256, {})), result::kBadIndex},
      {"1001 configured slaves", command::kSetCfgSlaveCount, kNet, BytesOf(std::uint32_t{1001}), result::kBadPayload},
      {"ESC item for slave 1000", command::kSetEscdItem, 1000, Bytes{1, 0, 2, 0, 9, 9}, result::kBadIndex},
      {"ESC item shorter than its head", command::kSetEscdItem, 0, Bytes{1, 0, 2}, result::kBadPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Reply reply = client.Send(c.code, c.target, c.payload);
    EXPECT_EQ(reply.result, c.result);
    EXPECT_EQ(reply.flags, vexo::DspAnsFlag::Final);
  }
  EXPECT_EQ(Get(command::kGetNetConfig, kNet), BytesOf(kept));
  EXPECT_EQ(Get(command::kGetSlaveConfig, 3), slave);
  // The 1000 comes from the header accepted at the start, so it also shows that the refused count
  // of 1001 left no trace.
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetCfgSlaveCount, kNet)), 1000u);
  network.net.Inspect([](NetworkView view) { EXPECT_TRUE(view.config.EscdItems(0).empty()); });
}

TEST_F(ConfigStorage, EscdItemsComeFromTheMailboxOrTheStagingArea) {
  const VxcEscdItem small{3, Pattern(488, 1), std::nullopt};   // 492 bytes with its head: no staging
  const VxcEscdItem large{4, Pattern(1500, 2), std::nullopt};  // staged
  const VxcEscdItem cut{5, Pattern(2040, 3), std::uint16_t{3000}};  // the head claims more than is carried
  auto& bus = network.board.Hardware();
  // All three go to slave 7, and the order of sending is the order in which the items are expected
  // back.
  for (const VxcEscdItem* item : {&small, &large, &cut}) {
    EXPECT_EQ(test::SendEscdItem(client, bus, 7, *item).result, 0);
  }
  // A long item whose header claims more than a command carries is refused.
  EXPECT_EQ(client.Send(command::kSetEscdItem, 7, Bytes(496, 0), std::uint16_t{2045}).result, result::kBadPayload);

  // Three items also means that the refused one was not added. The ASSERT leaves just this lambda,
  // but it does keep the indexing below in range.
  network.net.Inspect([&](NetworkView view) {
    const auto items = view.config.EscdItems(7);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].dataType, 3);
    EXPECT_EQ(items[0].data, small.data);
    EXPECT_EQ(items[1].dataSize, 1500);
    EXPECT_EQ(items[1].data, large.data);
    EXPECT_EQ(items[2].dataSize, 3000) << "the head as it came";
    // The 2040 bytes follow from the length of the command, not from the 3000 in the head. With
    // the 4-byte head that is 2044, one less than the length refused above.
    EXPECT_EQ(items[2].data, cut.data);
  });
}

TEST_F(ConfigStorage, CommitConfiguresTheSlavesAndClearsTheHostFlag) {
  VxcNetwork file = DescribeVxc(DefaultBoardDescription().networks[0]);
  // The digital-input module's inputs move to image byte 200 (behind the motion section).
  TEcFmmuCfg& diInput = file.slaves[2].FMMU[0];
  // Makes sure the entry about to be moved really is the input mapping; otherwise the image check
  // below would test something else.
  ASSERT_EQ(diInput.Type, cfg::kFmmuRead);
  // Input addresses in the record carry a bias, so image byte 200 is written as the bias plus 200.
  diInput.StaLAddr = layout::kInputAddressBias + 200;

  // Set first, so that the 0 read after the download proves the download cleared it.
  ASSERT_EQ(client.SendRecord(command::kSetHostCfgFlag, kNet, std::uint32_t{1}).result, 0);
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetHostCfgFlag, kNet)), 1u);
  test::Download(client, network.board.Hardware(), file);
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetHostCfgFlag, kNet)), 0u) << "the tables must be built again";
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetCfgSlaveCount, kNet)), 6u);

  for (std::size_t slave = 0; slave < 6; ++slave) {
    EXPECT_EQ(network.net.SlaveRegister16(slave, esc::kStationAddress), file.slaves[slave].PhysAddr);
  }
  // The slaves are brought to OP before the inputs are set, and a cycle then has to run to carry
  // them into the image.
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  const Bytes inputs{0xA5, 0x5A};
  ASSERT_TRUE(network.net.SetSlaveInputs(2, 0, inputs));
  network.Step();
  EXPECT_EQ(network.InputImage(200, 2), inputs);

  // A record mapping outside the image refuses the commit; the slaves keep their configuration.
  file.slaves[3].FMMU[0].StaLAddr = 2047;
  // Start empties the records, so the header is sent again; slave 3 is the one record that
  // follows, carrying the bad address into the commit.
  ASSERT_EQ(client.SendRecord(command::kCfgStart, kNet, std::int32_t{0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetNetConfig, kNet, file.Header()).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetSlaveConfig, 3, file.slaves[3]).result, 0);
  EXPECT_EQ(client.SendRecord(command::kCfgEnd, kNet, std::int32_t{1}).result, result::kBadPayload);
  // Values other than the earlier 0xA5, 0x5A, so a match at byte 200 means the old mapping still
  // works and is not just a leftover in the image.
  ASSERT_TRUE(network.net.SetSlaveInputs(2, 0, Bytes{1, 2}));
  network.Step();
  EXPECT_EQ(network.InputImage(200, 2), (Bytes{1, 2}));
}

TEST_F(ConfigStorage, StartForgetsTheRecordsAndARestartDropsEverything) {
  const VxcNetwork file = DescribeVxc(DefaultBoardDescription().networks[0]);
  test::Download(client, network.board.Hardware(), file);
  ASSERT_EQ(client.SendRecord(command::kSetHostCfgFlag, kNet, std::uint32_t{1}).result, 0);
  // Start empties the stored records but leaves alone what the commit gave the slaves, and the
  // host flag as well.
  ASSERT_EQ(client.SendRecord(command::kCfgStart, kNet, std::int32_t{0}).result, 0);
  EXPECT_EQ(Get(command::kGetSlaveConfig, 0), Bytes(352, 0));
  EXPECT_EQ(network.net.SlaveRegister16(0, esc::kStationAddress), file.slaves[0].PhysAddr)
      << "the slaves keep the committed configuration";
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetHostCfgFlag, kNet)), 1u);

  // Needed again because start emptied the records: the restart must have something to drop. The
  // download also clears the host flag, so the flag is set once more after it.
  test::Download(client, network.board.Hardware(), file);
  ASSERT_EQ(client.SendRecord(command::kSetHostCfgFlag, kNet, std::uint32_t{1}).result, 0);
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  EXPECT_EQ(client.Send(command::kRestartFirmware, 0, {}).result, 0);
  EXPECT_EQ(network.net.NetworkState(), al::kInit);
  EXPECT_EQ(RecordOf<std::uint32_t>(Get(command::kGetHostCfgFlag, kNet)), 0u);
  // The whole 76-byte header reads as zeros, the same answer as for a record never set.
  EXPECT_EQ(Get(command::kGetNetConfig, kNet), Bytes(76, 0));
  EXPECT_EQ(network.net.SlaveRegister16(0, esc::kStationAddress), 0) << "back to the description";
  // Looks at state no command here reads: axis 0 has no assignment, and slave 2 maps as its
  // description says, not as the download configured it.
  network.net.Inspect([](NetworkView view) {
    EXPECT_FALSE(view.axes.AssignmentOf(0));
    EXPECT_EQ(view.network.Slave(2).Mappings(), view.network.Slave(2).Description().mappings);
  });
}

}  // namespace
}  // namespace sim

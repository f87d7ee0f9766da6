// The virtual slaves' CoE mailbox through the firmware: SDO uploads and
// downloads against the slave kinds' dictionaries (types, sizes, access by
// AL state, the drive's mode of operation), SDO Information in fragments
// with one exchange per slave, and the script's aborted and late transfers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "CommandClient.h"
#include "EcCoePacket.h"
#include "NetworkFixture.h"
#include "firmware/BoardResults.h"
#include "slaves/CoeDictionaries.h"
#include "slaves/SdoInfo.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::SteppedNetwork;
using test::WithSlaves;
using vexo::TEcSdoInfoPacket;
using vexo::TEcSdoUpldHead;

// These numbers are positions in the slave list the fixture builds. They serve as command targets
// and as arguments of Slave() and SetSlavePresent(), so reordering that list means changing them
// too.
constexpr std::size_t kDrive = 0;
constexpr std::size_t kOutputs = 1;

// The type argument fixes the width: BytesOf<std::int32_t>(1) is four bytes, the size the 32-bit
// entries demand of a download.
template <class T>
Bytes BytesOf(T value) {
  return test::BytesOf(value);
}

// Each test gets a fresh two-slave network, already in PRE-OP because there is no mailbox in INIT.
// The helpers build one command each and return the raw reply, so a test can check refusals as
// well as data; only Value() expects success.
class CoeMailboxTest : public ::testing::Test {
 protected:
  // EXPECT, since a fatal ASSERT cannot be used in a constructor. If the state change fails, that
  // is recorded and the test body still runs.
  CoeMailboxTest() { EXPECT_TRUE(network.net.RequestAlState(al::kPreOp)); }

  // n is the size of the caller's buffer, not of the entry. The reply data is an eight-byte head
  // followed by at most n bytes of the value.
  test::Reply Upload(std::size_t slave, std::uint16_t index, std::uint8_t sub, std::uint16_t n) {
    return client.SendRecord(vexo::CoeCmd::SdoUpload, static_cast<std::uint16_t>(slave),
                             TEcSdoUpldHead{index, sub, 0, n, 0});
  }
  // The entry's bytes as an upload delivers them (a failed test when refused).
  Bytes Value(std::size_t slave, std::uint16_t index, std::uint8_t sub) {
    // 400 leaves room for the longest value read this way, the 300-byte string. A longer entry
    // would come back cut to 400 bytes without failing here.
    const test::Reply reply = Upload(slave, index, sub, 400);
    EXPECT_EQ(reply.result, 0) << std::hex << index << ":" << int{sub};
    if (reply.result != 0 || reply.data.size() < 8) return {};
    const auto head = test::RecordOf<TEcSdoUpldHead>(reply.data);
    // Delivered tells the entry's full size even when the buffer was smaller, so it is capped at
    // the requested 400 before it serves as an end position.
    return Bytes(reply.data.begin() + 8, reply.data.begin() + 8 + std::min<std::size_t>(head.Delivered, 400));
  }
  // The payload starts with a five-byte head: index low byte first (0x607A becomes 7A 60),
  // subindex, a zero and the count byte; the data follows directly. The count byte keeps only the
  // low eight bits of the size.
  test::Reply Download(std::size_t slave, std::uint16_t index, std::uint8_t sub, const Bytes& data) {
    Bytes payload{static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), sub, 0,
                  static_cast<std::uint8_t>(data.size())};
    payload.insert(payload.end(), data.begin(), data.end());
    return client.Send(vexo::CoeCmd::SdoDownload, static_cast<std::uint16_t>(slave), payload);
  }
  // The whole fixed-size record is sent, and DataCount tells how much of Data counts. The copy is
  // not bounded, so parameters must fit into Data; the tests pass four bytes at most.
  test::Reply Info(std::size_t slave, std::uint8_t opCode, bool followUp, Bytes parameters) {
    TEcSdoInfoPacket packet{};
    packet.DataCount = static_cast<std::uint16_t>(parameters.size());
    packet.FollowUp = followUp ? 1 : 0;
    packet.Header = opCode;
    std::copy(parameters.begin(), parameters.end(), packet.Data);
    return client.SendRecord(vexo::CoeCmd::SdoInfo, static_cast<std::uint16_t>(slave), packet);
  }
  const CoeDictionary& Dictionary(std::size_t slave) {
    // The spelled-out return type matters: without it the lambda would return a copy of the
    // dictionary instead of a reference to the slave's own.
    return network.board.Network(0).Inspect(
        [&](NetworkView view) -> const CoeDictionary& { return view.network.Slave(slave).Coe().Dictionary(); });
  }

  // The 77 comes back as subindex 4 of object 0x1018.
  SteppedNetwork network{WithSlaves({DefaultSlave(SlaveKind::ServoDrive, 2, 77), DefaultSlave(SlaveKind::DigitalOutput16)})};
  // Must stay declared after network: members are constructed in declaration order, and the client
  // takes the network's driver.
  CommandClient client{network.driver};
};

TEST_F(CoeMailboxTest, UploadsAndDownloadsFollowTheEntries) {
  // The identity comes from the description; an upload gives what fits the
  // caller's buffer and tells how much the entry holds.
  EXPECT_EQ(Value(kDrive, 0x1018, 4), BytesOf<std::uint32_t>(77));
  // Asks for two bytes of a four-byte entry. The value 0x00402002 is stored as 02 20 40 00, so 02
  // 20 arrives while Delivered still says 4.
  const test::Reply cut = Upload(kDrive, 0x1018, 2, 2);
  ASSERT_EQ(cut.result, 0);
  ASSERT_EQ(cut.data.size(), 8u + 2u);
  EXPECT_EQ(test::RecordOf<TEcSdoUpldHead>(cut.data).Delivered, 4);
  const Bytes product = BytesOf<std::uint32_t>(0x00402002);
  EXPECT_EQ(Bytes(cut.data.begin() + 8, cut.data.end()), Bytes(product.begin(), product.begin() + 2));

  // Objects of the second axis lie 0x800 further; each axis keeps its own.
  ASSERT_EQ(Download(kDrive, 0x687A, 0, BytesOf<std::int32_t>(-123456)).result, 0);
  EXPECT_EQ(Value(kDrive, 0x687A, 0), BytesOf<std::int32_t>(-123456));
  // 0x607A + 0x800 = 0x687A, so this reads the first axis' counterpart, which must not have taken
  // the write.
  EXPECT_EQ(Value(kDrive, 0x607A, 0), BytesOf<std::int32_t>(0));

  // A string takes any length up to its size, none included.
  const Bytes notes(300, 'n');
  // 300 & 0xFF is 44. Had the firmware believed the count byte, only 44 characters would be stored
  // and the comparison with all 300 would fail.
  Bytes payload{0xF0, 0x2F, 0, 0, static_cast<std::uint8_t>(notes.size())};  // the count byte holds 300 & 0xFF
  payload.insert(payload.end(), notes.begin(), notes.end());
  ASSERT_EQ(client.Send(vexo::CoeCmd::SdoDownload, kDrive, payload).result, 0);
  EXPECT_EQ(Value(kDrive, 0x2FF0, 0), notes) << "the command's length, not the count byte, tells the size";
  ASSERT_EQ(Download(kDrive, 0x2FF0, 0, {}).result, 0);
  // Value() also returns nothing when an upload is refused, but then it records a failure, so an
  // empty string and a refusal stay distinguishable.
  EXPECT_EQ(Value(kDrive, 0x2FF0, 0), Bytes{});
}

TEST_F(CoeMailboxTest, RefusalsCarryTheAbortCodeAndChangeNothing) {
  const auto abort = [](std::uint32_t code) { return result::SdoAbortResult(code); };
  EXPECT_EQ(Upload(kDrive, 0x1234, 0, 4).result, abort(coe::abort::kNoObject));
  EXPECT_EQ(Upload(kDrive, 0x1018, 5, 4).result, abort(coe::abort::kNoSubIndex));
  EXPECT_EQ(Download(kDrive, 0x607A, 0, {1, 2}).result, abort(coe::abort::kLengthTooLow));
  EXPECT_EQ(Download(kDrive, 0x607A, 0, {1, 2, 3, 4, 5}).result, abort(coe::abort::kLengthTooHigh));
  EXPECT_EQ(Download(kDrive, 0x1018, 1, {1, 2, 3, 4}).result, abort(coe::abort::kReadOnly));
  // Unlike the five bytes for a four-byte entry above, this is refused with a result of its own,
  // not with an SDO abort code.
  EXPECT_EQ(Download(kDrive, 0x2FF0, 0, Bytes(492, 'x')).result, result::kBadPayload) << "more than a mailbox holds";
  EXPECT_EQ(Value(kDrive, 0x607A, 0), BytesOf<std::int32_t>(0));
  EXPECT_EQ(Value(kDrive, 0x1018, 1), BytesOf<std::uint32_t>(0xE5A));

  // A mode the drive does not run is refused; a mode it runs shows in the display.
  EXPECT_EQ(Download(kDrive, 0x6060, 0, {2}).result, abort(coe::abort::kValueRange));
  // The display still holds 8, so the refused mode 2 did not get through to it.
  EXPECT_EQ(Value(kDrive, 0x6061, 0), Bytes{8});
  ASSERT_EQ(Download(kDrive, 0x6860, 0, {6}).result, 0);
  EXPECT_EQ(Value(kDrive, 0x6861, 0), Bytes{6});
  EXPECT_EQ(Value(kDrive, 0x6061, 0), Bytes{8}) << "the other axis keeps its mode";

  // PDO mappings change in PRE-OP only.
  ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp));
  EXPECT_EQ(Download(kDrive, 0x1600, 0, {0}).result, abort(coe::abort::kDeviceState));
  // Only the write depends on the state: the upload still works in SAFE-OP and shows that the
  // count was not overwritten with 0.
  EXPECT_EQ(Value(kDrive, 0x1600, 0), Bytes{3});

  // No mailbox in INIT, none on an absent slave, no slave past the line.
  ASSERT_TRUE(network.net.RequestAlState(al::kInit));
  EXPECT_EQ(Upload(kDrive, 0x1018, 1, 4).result, result::kMailboxUnavailable);
  // Back to PRE-OP first, so that the next refusal comes from the missing slave and not from INIT.
  ASSERT_TRUE(network.net.RequestAlState(al::kPreOp));
  ASSERT_TRUE(network.net.SetSlavePresent(kOutputs, false));
  EXPECT_EQ(Download(kOutputs, 0x7000, 1, {1}).result, result::kMailboxUnavailable);
  // The line has positions 0 and 1, so 2 is the first one past it. That is a bad index, not an
  // unavailable mailbox.
  EXPECT_EQ(Upload(2, 0x1018, 1, 4).result, result::kBadIndex);
}

TEST_F(CoeMailboxTest, APowerCycleBringsBackTheDefaults) {
  // 1 differs from the default 0; otherwise the read after the power cycle would prove nothing.
  ASSERT_EQ(Download(kOutputs, 0x7000, 3, {1}).result, 0);
  EXPECT_EQ(Value(kOutputs, 0x7000, 3), Bytes{1});
  ASSERT_TRUE(network.net.SetSlavePresent(kOutputs, false));
  ASSERT_TRUE(network.net.SetSlavePresent(kOutputs, true));
  // The upload below needs a state with a mailbox, so PRE-OP is requested again after the slave
  // returns.
  ASSERT_TRUE(network.net.RequestAlState(al::kPreOp));
  EXPECT_EQ(Value(kOutputs, 0x7000, 3), Bytes{0});
}

// The data of a whole SDO Information response, fragment by fragment.
struct Assembled {
  // Result of the last request sent; when it is not 0, data holds just the fragments accepted
  // before it.
  std::int32_t result = 0;
  Bytes data;
  int fragments = 0;
};

TEST_F(CoeMailboxTest, InformationComesInFragmentsOfOneExchangePerSlave) {
  // Repeats one request until a fragment arrives without the Incomplete bit or a request is
  // refused. The first request opens the exchange and the later ones, sent with the same
  // parameters, are follow-ups.
  const auto fetch = [&](std::uint8_t opCode, const Bytes& parameters) {
    Assembled whole;
    // The break on a refusal skips the increment, so fragments counts accepted ones only. The same
    // counter marks every request after the first as a follow-up.
    for (bool more = true; more; ++whole.fragments) {
      const test::Reply reply = Info(kDrive, opCode, whole.fragments != 0, parameters);
      whole.result = reply.result;
      if (reply.result != 0) break;
      const auto packet = test::RecordOf<TEcSdoInfoPacket>(reply.data);
      EXPECT_LE(packet.DataCount, 384);
      whole.data.insert(whole.data.end(), packet.Data, packet.Data + packet.DataCount);
      more = (packet.Header & vexo::SdoInfoOp::Incomplete) != 0;
      EXPECT_EQ(packet.Header & vexo::SdoInfoOp::OpCodeMask, opCode + 1);
      EXPECT_EQ(packet.FragmentsLeft == 0, !more);
    }
    return whole;
  };
  const CoeDictionary& dictionary = Dictionary(kDrive);
  // Makes sure list 1 cannot fit one fragment: 301 objects already need 2 + 2 * 301 = 604 bytes,
  // against 384 in a fragment.
  ASSERT_GT(dictionary.Size(), 300u);

  // The lengths of the five lists, then list 1: every index, over three fragments.
  const Assembled lengths = fetch(vexo::SdoInfoOp::GetOdList, {0, 0});
  // A two-byte list type and five two-byte lengths make 12 bytes. The length of list n therefore
  // lies at 2 * n, from 2 for list 1 to 10 for list 5.
  ASSERT_EQ(lengths.data.size(), 12u);
  for (std::uint16_t type = 1; type <= 5; ++type) {
    std::uint16_t length;
    std::memcpy(&length, lengths.data.data() + 2 * type, 2);
    EXPECT_EQ(length, dictionary.List(type)->size()) << "list " << type;
  }
  const Assembled all = fetch(vexo::SdoInfoOp::GetOdList, {1, 0});
  ASSERT_EQ(all.result, 0);
  // Rounds up to whole fragments. With 400 objects the response has 802 bytes, and (802 + 383) /
  // 384 gives 3.
  EXPECT_EQ(all.fragments, static_cast<int>((2 + 2 * dictionary.Size() + 383) / 384));
  std::vector<std::uint16_t> indexes((all.data.size() - 2) / 2);
  std::memcpy(indexes.data(), all.data.data() + 2, indexes.size() * 2);
  EXPECT_EQ(indexes, *dictionary.List(1));

  // A long name and a long default value span fragments too.
  const Assembled object = fetch(vexo::SdoInfoOp::GetObjDesc, {0xF1, 0x2F});
  ASSERT_GT(object.fragments, 1);
  // The name starts after six bytes of description and runs to the end of the data, so its length
  // is whatever remains.
  EXPECT_EQ(std::string(object.data.begin() + 6, object.data.end()), dictionary.Find(0x2FF1)->name);
  const Assembled entry = fetch(vexo::SdoInfoOp::GetEntryDesc, {0xF0, 0x2F, 0, sdoinfo::kDefaultValue});
  ASSERT_GT(entry.fragments, 1);
  const coe::Entry& notes = *dictionary.FindEntry(0x2FF0, 0);
  EXPECT_EQ(entry.data[3], sdoinfo::kDefaultValue);
  // The default value lies between ten bytes of head and the entry's name, so both are cut off
  // before comparing.
  EXPECT_EQ(Bytes(entry.data.begin() + 10, entry.data.end() - static_cast<std::ptrdiff_t>(notes.name.size())),
            notes.defaultValue);

  // A follow-up needs an exchange in progress; a new request replaces one.
  EXPECT_EQ(Info(kDrive, vexo::SdoInfoOp::GetOdList, true, {1, 0}).result, result::kNoSdoInfoExchange);
  // Leaves the list exchange unfinished on purpose, so that the next request has one to replace.
  ASSERT_EQ(Info(kDrive, vexo::SdoInfoOp::GetOdList, false, {1, 0}).result, 0);
  const test::Reply restarted = Info(kDrive, vexo::SdoInfoOp::GetObjDesc, false, {0x18, 0x10});
  ASSERT_EQ(restarted.result, 0);
  // The header equals the response code exactly, so the Incomplete bit is clear and this answer is
  // already whole. The follow-up below would succeed only if the abandoned list exchange had
  // survived.
  EXPECT_EQ(test::RecordOf<TEcSdoInfoPacket>(restarted.data).Header, sdoinfo::kObjectDescriptionResponse);
  EXPECT_EQ(Info(kDrive, vexo::SdoInfoOp::GetOdList, true, {1, 0}).result, result::kNoSdoInfoExchange);
  EXPECT_EQ(Info(kOutputs, vexo::SdoInfoOp::GetOdList, true, {1, 0}).result, result::kNoSdoInfoExchange)
      << "each slave has its own exchange";

  EXPECT_EQ(Info(kDrive, vexo::SdoInfoOp::GetObjDesc, false, {0x34, 0x12}).result,
            result::SdoAbortResult(coe::abort::kNoObject));
  EXPECT_EQ(Info(kDrive, vexo::SdoInfoOp::GetEntryDesc, false, {0x18, 0x10, 9, 0}).result,
            result::SdoAbortResult(coe::abort::kNoSubIndex));
  EXPECT_EQ(Info(kDrive, vexo::SdoInfoOp::GetOdList, false, {6, 0}).result, result::SdoAbortResult(coe::abort::kValueRange));
  EXPECT_EQ(Info(kDrive, 9, false, {0, 0}).result, result::kBadPayload);
}

TEST_F(CoeMailboxTest, TheScriptAbortsTheNthTransferAndAnswersUploadsLate) {
  // Uploads and downloads share the count: the download of 1 is the first transfer, the upload the
  // second, and the download of 3 the one aborted.
  network.board.Sdo().AbortNthTransfer(0, 3, coe::abort::kTimeout);
  EXPECT_EQ(Download(kDrive, 0x607A, 0, BytesOf<std::int32_t>(1)).result, 0);
  EXPECT_EQ(Upload(kDrive, 0x607A, 0, 4).result, 0);
  EXPECT_EQ(Download(kDrive, 0x607A, 0, BytesOf<std::int32_t>(3)).result, result::SdoAbortResult(coe::abort::kTimeout));
  EXPECT_EQ(Value(kDrive, 0x607A, 0), BytesOf<std::int32_t>(1)) << "the aborted write changed nothing";
  EXPECT_EQ(Download(kDrive, 0x607A, 0, BytesOf<std::int32_t>(5)).result, 0) << "only the third transfer";

  network.board.Sdo().DelayUploads(0, 3);
  // Posted through the driver so that the immediate and the deferred answer can be checked
  // separately, with steps in between.
  network.driver.Post({.code = vexo::CoeCmd::SdoUpload, .target = kDrive, .flags = 0, .parameter = 12000,
                       .payload = test::BytesOf(TEcSdoUpldHead{0x607A, 0, 0, 4, 0}), .claimedLength = {}});
  const auto immediate = network.driver.WaitImmediate();
  ASSERT_TRUE(immediate);
  EXPECT_EQ(immediate->header.Flags() & (vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done), 0) << "not yet";
  network.Step(2);
  // A zero wait after two of the three steps: the answer must not be there yet, and the third step
  // releases it.
  EXPECT_FALSE(network.driver.WaitDeferred(std::chrono::milliseconds(0)));
  network.Step();
  const auto late = network.driver.WaitDeferred();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->header.Result, 0);
  // 5 is what the last successful download stored; the first eight bytes are the upload head.
  EXPECT_EQ(Bytes(late->data.begin() + 8, late->data.end()), BytesOf<std::int32_t>(5));
}

}  // namespace
}  // namespace sim

// The firmware's test script interface: the command record, the watch and
// scripted replies.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MailboxDriverSide.h"
#include "SimulatedBoard.h"

namespace sim {
namespace {

using test::MailboxDriverSide;
using test::PostedCommand;
using Bytes = std::vector<std::uint8_t>;

// Two commands on network 1 are compared field by field with their records. The first has a
// matching length and a served code; the second claims far more data than was posted, has no
// handler and is sent without waiting.
TEST(FirmwareScriptRecord, RecordsEveryFieldAndTheMailboxPayload) {
  SimulatedBoard board{BoardDescription{}};
  board.Commands().Register(20, [](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed()); });
  MailboxDriverSide network1{board.Hardware(), 1};
  // Two posts from here cross the end of the 16-bit range: the first is numbered 0xFFFF and the
  // second 1, with 0 left out.
  network1.SetSequence(0xFFFE);

  const Bytes payload{8, 0, 0, 0};
  const std::uint16_t first = network1.Post({.code = 20, .target = 5, .flags = 0, .parameter = 77,
                                             .payload = payload, .claimedLength = std::nullopt});
  ASSERT_TRUE(network1.WaitImmediate());
  // A header claiming more than the mailbox holds: the record keeps the
  // claim and the bytes the mailbox held.
  const std::uint16_t second = network1.Post({.code = 21, .target = 0xFFFF, .flags = vexo::DspCmdFlag::NoWait,
                                              .parameter = 0, .payload = Bytes(500, 0xCC), .claimedLength = 2044});
  // The second command carries NoWait, so there is no immediate answer to wait for and the
  // record's own count tells when it has been taken.
  ASSERT_TRUE(MailboxDriverSide::WaitFor([&] { return board.Script().CommandCount() == 2; }));

  const auto commands = board.Script().Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(first, 0xFFFF);
  EXPECT_EQ(second, 1) << "the sequence wraps past 0";
  const RecordedCommand& a = commands[0];
  EXPECT_EQ(a.network, 1);
  EXPECT_EQ(a.target, 5);
  EXPECT_EQ(a.code, 20);
  // The command was built with flags 0, so the Posted bit was added when it was put into the
  // mailbox, and the record keeps the flags as they stood there.
  EXPECT_EQ(a.flags, vexo::DspCmdFlag::Posted);
  EXPECT_EQ(a.parameter, 77);
  EXPECT_EQ(a.sequence, first);
  EXPECT_EQ(a.dataLength, payload.size());
  EXPECT_EQ(a.payload, payload);
  const RecordedCommand& b = commands[1];
  EXPECT_EQ(b.code, 21);
  EXPECT_EQ(b.flags, vexo::DspCmdFlag::Posted | vexo::DspCmdFlag::NoWait);
  EXPECT_EQ(b.sequence, second);
  // The claimed 2044 is kept as it was sent, while the payload beside it is cut to the mailbox's
  // capacity; 500 bytes were posted.
  EXPECT_EQ(b.dataLength, 2044);
  EXPECT_EQ(b.payload, Bytes(layout::kCommandPayloadCapacity, 0xCC));

  board.Script().ClearRecord();
  EXPECT_EQ(board.Script().CommandCount(), 0u);
  EXPECT_TRUE(board.Script().Commands().empty());
}

// The script is used here without a board. With room for two, recording codes 1, 2 and 3 drops
// code 1, yet the count still says 3: it counts the commands recorded, not the records kept.
TEST(FirmwareScriptRecord, KeepsTheLatestCommandsUpToItsCapacity) {
  FirmwareScript script(2);
  DspCmdHdr header{};
  for (std::uint16_t code = 1; code <= 3; ++code) {
    header.Code = code;
    script.Record({.network = 0, .header = header, .payload = {}});
  }
  EXPECT_EQ(script.CommandCount(), 3u);
  const auto commands = script.Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].code, 2);
  EXPECT_EQ(commands[1].code, 3);
}

TEST(FirmwareScriptReplies, NetworkScriptBeatsAnyNetworkScriptWhichBeatsTheHandler) {
  SimulatedBoard board{BoardDescription{}};
  constexpr std::uint16_t kCode = 40;
  board.Commands().Register(kCode, [](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed(1)); });
  // Position in the array is the network number, which resultOn relies on when it picks a side.
  MailboxDriverSide sides[] = {{board.Hardware(), 0}, {board.Hardware(), 1}};
  auto resultOn = [&](int network) -> std::int32_t {
    sides[network].Post({.code = kCode, .target = 0xFFFF, .flags = 0, .parameter = 0, .payload = {},
                         .claimedLength = std::nullopt});
    const auto answer = sides[network].WaitImmediate();
    // No step expects -1, so a missing answer shows up as a failed comparison instead of a read
    // through an empty optional.
    return answer ? answer->header.Result : -1;
  };

  struct Step {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; kCode is usable
    // in them because it is a compile-time constant.
    void (*change)(FirmwareScript&);
    std::int32_t network0;
    std::int32_t network1;
  };
  // The steps build on one another and must stay in this order. After the second and third steps
  // network 0 reads the shared script's 2 and network 1 its own 3. Clearing network 1's script
  // brings back the 2, and clearing the rest brings back the handler's 1.
  const Step steps[] = {
      {"handler only", [](FirmwareScript&) {}, 1, 1},
      {"any network", [](FirmwareScript& s) { s.ScriptReply(kCode, CommandReply::AtOnce(Answer::Completed(2))); }, 2, 2},
      {"network 1", [](FirmwareScript& s) { s.ScriptReply(kCode, CommandReply::AtOnce(Answer::Completed(3)), 1); }, 2, 3},
      {"network 1 cleared", [](FirmwareScript& s) { s.ClearReply(kCode, 1); }, 2, 2},
      {"all cleared", [](FirmwareScript& s) { s.ClearReplies(); }, 1, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(board.Script());
    EXPECT_EQ(resultOn(0), step.network0);
    EXPECT_EQ(resultOn(1), step.network1);
  }
}

// The watcher sees each command before its handler runs and before the
// answer is written; an empty watcher ends the watch.
TEST(FirmwareScriptWatch, SeesEachCommandBeforeItsHandlerAndItsAnswer) {
  SimulatedBoard board{BoardDescription{}};
  constexpr std::uint16_t kCode = 40;
  // Watcher and handler append to the same string, so its text gives the order in which they ran.
  std::string events;
  board.Commands().Register(kCode, [&](const FirmwareCommand&) {
    events += "handler ";
    return CommandReply::AtOnce(Answer::Completed());
  });
  MailboxDriverSide network0{board.Hardware(), 0};
  const auto post = [&] {
    network0.Post({.code = kCode, .target = 3, .flags = 0, .parameter = 0, .payload = {}, .claimedLength = std::nullopt});
    return network0.WaitImmediate().has_value();
  };

  board.Script().Watch([&](const FirmwareCommand& command) {
    // Reads the immediate answer's flag from inside the watcher. Had the answer been written
    // already, "answered" would appear in the text and the comparison below would fail.
    const bool answered = (network0.Read32(layout::kImmediateAnswerFlag) & 1) != 0;
    events += "watch " + std::to_string(command.network) + "/" + std::to_string(command.Code()) + "/" +
              std::to_string(command.Target()) + (answered ? " answered " : " ");
  });
  ASSERT_TRUE(post());
  EXPECT_EQ(events, "watch 0/40/3 handler ");

  board.Script().Watch({});
  events.clear();
  ASSERT_TRUE(post());
  EXPECT_EQ(events, "handler ");
}

}  // namespace
}  // namespace sim

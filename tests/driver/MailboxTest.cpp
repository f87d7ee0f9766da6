// Request 500 around the answer: sequence numbers, networks, what is posted
// to the board, bounds on the caller's and the board's lengths, a board
// that does not acknowledge or answer, and request 3.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Clock.h"
#include "EcErrCode.h"
#include "SimDriverFixture.h"
#include "Trace.h"

namespace drivertest {
namespace {

using Mailbox = SimDriverFixture;

TEST_F(Mailbox, SequenceNumbersCountPerNetworkAndWrapToOne) {
  EXPECT_EQ(Send(Cmd(10).Net(0)).Result(), 1);
  EXPECT_EQ(Send(Cmd(10).Net(0)).Result(), 2);
  EXPECT_EQ(Send(Cmd(10).Net(1)).Result(), 1);
  vexo::StoreShared(Ctx(0).DspCmdSeq, std::uint16_t{0xFFFF});
  EXPECT_EQ(Send(Cmd(10).Net(0)).Result(), 1);
  EXPECT_EQ(vexo::LoadShared(Ctx(0).DspCmdSeq), 1);

  // The board sees the driver's numbers, its own flag bit and result 0,
  // whatever the library put there.
  const auto commands = firmware_->Commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[3].hdr.Seq, 1);
  EXPECT_EQ(commands[2].net, 1);
  for (const FwCommand& command : commands) {
    EXPECT_EQ(command.hdr.Flags() & vexo::DspCmdFlag::Posted, vexo::DspCmdFlag::Posted);
    EXPECT_EQ(command.hdr.Result, 0);
  }
}

TEST_F(Mailbox, CommandReachesTheBoardAsSent) {
  const Bytes payload = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Send(Cmd(230).Net(1).Target(5).Param(1234).Payload(payload)).Result(), 1);
  const auto commands = firmware_->Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].hdr.Code, 230);
  EXPECT_EQ(commands[0].hdr.Target(), 5);
  EXPECT_EQ(commands[0].hdr.Param, 1234);
  EXPECT_EQ(commands[0].hdr.DataLen, payload.size());
  EXPECT_EQ(commands[0].payload, payload);
}

TEST_F(Mailbox, NetworkOneOfAOnePortBoardIsRefusedWithNothingPosted) {
  Build(1);
  wdm::TraceCapture trace;
  EXPECT_EQ(Send(Cmd(10).Net(1)).Result(), ecErr_DrvBadPort);
  EXPECT_EQ(Send(Cmd(10).Net(7)).Result(), ecErr_DrvBadPort);
  EXPECT_TRUE(trace.Contains("-- VexoECATDevice::API_CommadToDSP (): ec=-5001"));
  EXPECT_EQ(firmware_->CommandCount(), 0u);
  EXPECT_EQ(Send(Cmd(10).Net(0)).Result(), 1);  // no number was used
}

// The mailbox holds 496 payload bytes: a longer payload is posted cut to
// them with its true length in the header, and the driver reads no more of
// the caller's memory than it posts.
TEST_F(Mailbox, LongPayloadIsPostedCutToTheMailboxWithItsTrueLength) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<std::uint8_t*>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ::mprotect(pages + page, page, PROT_NONE);
  std::uint8_t* payload = pages + page - vexo::kDspMaxCmdPayload;  // ends where readable memory ends
  for (std::size_t i = 0; i < vexo::kDspMaxCmdPayload; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);

  DspCmdHdr hdr{};
  hdr.Code = 13;
  hdr.DataLen = 2044;
  std::uint8_t header[24] = {};
  std::memcpy(header, &hdr, sizeof hdr);
  const Reply reply = Request({500, 0, Addr(header), Addr(payload)}, 4 + 492);
  EXPECT_EQ(reply.Result(), 1);
  const auto commands = firmware_->Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].hdr.DataLen, 2044);
  ASSERT_EQ(commands[0].payload.size(), vexo::kDspMaxCmdPayload);
  EXPECT_TRUE(std::equal(commands[0].payload.begin(), commands[0].payload.end(), payload));
  ::munmap(pages, 2 * page);
}

TEST_F(Mailbox, UnreadableCallerCommandIsRefusedWithNothingPosted) {
  std::uint8_t header[24] = {};
  DspCmdHdr hdr{};
  hdr.DataLen = 8;
  std::memcpy(header, &hdr, sizeof hdr);
  std::uint8_t payload[8] = {};
  struct Case {
    const char* name;
    Slots slots;
    std::uint32_t inputLength;
    std::int32_t result;
  };
  const Case cases[] = {
      {"no header", {500, 0, 0, Addr(payload)}, 128, ecErr_NullData},
      {"header unmapped", {500, 0, 0x10, Addr(payload)}, 128, ecErr_NullData},
      {"payload missing", {500, 0, Addr(header), 0}, 128, ecErr_NullData},
      {"short block", {500, 0, Addr(header), Addr(payload)}, 24, ecErr_OutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Request(c.slots, 128, c.inputLength);
    EXPECT_EQ(reply.status, wdm::STATUS_SUCCESS);
    EXPECT_EQ(reply.Result(), c.result);
  }
  EXPECT_EQ(firmware_->CommandCount(), 0u);
  EXPECT_EQ(vexo::LoadShared(Ctx(0).DspCmdSeq), 0);
}

// The board's answer length is bounded: up to 492 bytes are data, more is
// a broken answer (-5020) whose number stays used.
// The error line says so, and not that the answer did not come.
TEST_F(Mailbox, AnswerLengthAboveTheMailboxIsNoAnswer) {
  const struct {
    std::uint16_t length;
    std::int32_t result;
  } rows[] = {{492, 1}, {493, ecErr_DrvNoAnswer}, {0xFFFF, ecErr_DrvNoAnswer}};
  const Bytes data(492, 0x5A);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    firmware_->Script(10, Answer(kFinalDone).Data(data).DataLen(row.length));
    vexo::StoreShared(Ctx(0).DspCmdSeq, std::uint16_t{0});
    wdm::TraceCapture trace;
    CommandRequest& request = Send(Cmd(10));
    EXPECT_EQ(request.Result(), row.result);
    EXPECT_EQ(request.Data().size(), row.result > 0 ? 492u : 0u);
    EXPECT_EQ(vexo::LoadShared(Ctx(0).DspCmdSeq), 1);
    EXPECT_FALSE(trace.Contains("Timeout"));
    EXPECT_EQ(trace.Contains("<Error> The immediate answer of network 0 to command 10 (target 65535) of process " +
                             std::to_string(::getpid()) + " holds " + std::to_string(row.length) +
                             " bytes, more than 492: the request fails with -5020"),
              row.result < 0);
  }
}

TEST_F(Mailbox, SilentBoardGivesNoAnswerAfterTheImmediateWait) {
  firmware_->Script(10, Answer(kFinalDone).NoImmediate());
  wdm::Clock::ThawMilliseconds();  // the 200 ms pass in real time
  wdm::TraceCapture trace;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(Cmd(10)).Result(), ecErr_DrvNoAnswer);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(190));  // millisecond clock
  // An error line that names the command, its process and what its request gets.
  const std::string line = "<Error> Immediate Answer Timeout!!! Network 0 gave command 10 (target 65535) of process " +
                           std::to_string(::getpid()) + " no answer within 200 ms: the request fails with -5020";
  const auto lines = trace.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const wdm::TraceCapture::Line& l) {
    return l.level == 1 && l.text.find(line) != std::string::npos;
  })) << line;
  EXPECT_TRUE(Published(0).empty());
}

TEST_F(Mailbox, UnacknowledgedCommandDelaysTheNextOneWhichIsPostedAnyway) {
  constexpr const char* kAckTimeout = "[ERROR] Waitting Clear of 'DSP Cmd Ack' Timeout!!!";
  firmware_->HoldAck(true);
  wdm::TraceCapture trace;
  EXPECT_EQ(Send(Cmd(10)).Result(), 1);
  EXPECT_FALSE(trace.Contains("DSP Cmd Ack"));

  std::unique_ptr<CommandRequest> second;
  std::jthread sender([&] {
    second = std::make_unique<CommandRequest>(*file_, Cmd(10), 4 + vexo::kDspMaxAnswerData);
    second->Dispatch(*device_);
  });
  // Once the second command has its number the driver waits (or is about
  // to wait) for the acknowledge: the clock moves 100 ms at a time until the
  // wait gives up. At most one step falls into the answer's wait that
  // follows, which allows 200 ms.
  ASSERT_TRUE(Eventually([&] { return vexo::LoadShared(Ctx(0).DspCmdSeq) == 2; }));
  std::uint32_t offset = 0;
  ASSERT_TRUE(Eventually([&] {
    if (trace.Contains(kAckTimeout)) return true;
    wdm::Clock::SetMillisecondOffset(offset += 100);
    return false;
  }));
  sender.join();
  ASSERT_TRUE(second->Done());
  EXPECT_EQ(second->Result(), 2);
  // The command went on, so the line is a warning: below the errors the host shows.
  for (const wdm::TraceCapture::Line& line : trace.Lines()) {
    if (line.text.find(kAckTimeout) != std::string::npos) {
      EXPECT_GT(line.level, wdm::Trace::Threshold());
    }
  }
  EXPECT_EQ(firmware_->CommandCount(), 2u);
}

TEST_F(Mailbox, StoppedDeviceAnswersNoAnswerWithoutPosting) {
  device_->Stop();
  EXPECT_EQ(Send(Cmd(10)).Result(), ecErr_DrvNoAnswer);
  EXPECT_EQ(firmware_->CommandCount(), 0u);
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(Send(Cmd(10)).Result(), 1);
}

}  // namespace
}  // namespace drivertest

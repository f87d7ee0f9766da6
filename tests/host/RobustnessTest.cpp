// Whatever arrives on a device socket, the host closes only that
// connection and goes on serving the others.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "HostFixture.h"
#include "RawClient.h"

namespace hosttest {
namespace {

using devproto::MakeHeader;
using devproto::MessageHeader;
using devproto::MessageKind;

using testing_support::RawClient;

using Robustness = HostFixture;

// Each malformed message goes out on a connection of its own, while one good handle stays open
// throughout. The host must hang up on the bad ones, close the device handles opened for them, and
// still answer the good one at the end.
TEST_F(Robustness, MalformedMessagesCloseOnlyTheirConnection) {
  auto good = Open();
  ASSERT_NE(good, nullptr);

  // Takes the header by value and returns the changed copy, so that it can be used inside the
  // table.
  auto withVersion = [](MessageHeader header, std::uint16_t version) {
    header.version = version;
    return header;
  };
  // One more than the bound is the smallest length that has to be refused.
  const auto bigInput = devproto::kMaxTransferLength + 1;
  const struct {
    const char* what;
    MessageHeader header;
  } cases[] = {
      {"other version", withVersion(MakeHeader(MessageKind::DeviceControl, 1, 0, kEcho, 0), devproto::kProtocolVersion + 1)},
      {"unknown kind", withVersion(MakeHeader(MessageKind::DeviceControl), devproto::kProtocolVersion)},
      {"input beyond the bound", MakeHeader(MessageKind::DeviceControl, 1, bigInput, kEcho, 0)},
      {"output beyond the bound", MakeHeader(MessageKind::DeviceControl, 1, 0, kEcho, 1ull << 40)},
      {"read with a payload", MakeHeader(MessageKind::Read, 1, 4, 0, 4)},
      {"reply sent by a client", MakeHeader(MessageKind::Reply, 1, 0, 0, 0)},
      {"hello again", MakeHeader(MessageKind::Hello)},
  };
  // Counts the device handles the host should have opened, starting with the good one. Each
  // completed handshake below adds one.
  int opened = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Handshake());
    ++opened;
    MessageHeader header = c.header;
    // The table entry for this case is an ordinary header. It becomes malformed only here, with a
    // kind number written over it.
    if (std::string(c.what) == "unknown kind") header.kind = 99;
    ASSERT_TRUE(client.Send(header));
    EXPECT_TRUE(client.HostHangsUp());
  }
  {
    SCOPED_TRACE("a header cut short, then the end");
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Handshake());
    ++opened;
    const MessageHeader header = MakeHeader(MessageKind::DeviceControl, 1, 8, kEcho, 8);
    // Only 10 bytes of the header are sent before the client goes out of scope. The host is left
    // with a message that never gets complete and has to close the handle all the same.
    ASSERT_TRUE(client.Send(&header, 10));
  }
  {
    SCOPED_TRACE("no hello");
    RawClient client(DevicePath());
    // Without a handshake no device handle may be opened, so opened is not raised and the count
    // below would show one too many.
    ASSERT_TRUE(client.Send(MakeHeader(MessageKind::DeviceControl, 1, 0, kEcho, 0)));
    EXPECT_TRUE(client.HostHangsUp());
  }

  // Every handle that was opened is closed again, except the good one.
  EXPECT_TRUE(device_.WaitUntil([&](const FakeDevice& d) {
    // The host closes its handles in its own time, hence the repeated check. With seven cases, the
    // header cut short and the good handle, 9 must have been opened and 8 closed.
    int closed = 0;
    for (const auto& h : d.Handles()) closed += h.closed ? 1 : 0;
    return static_cast<int>(d.Handles().size()) == opened && closed == opened - 1;
  }));
  EXPECT_EQ(good->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
}

TEST_F(Robustness, CarriedRangesThatDoNotFitTheirMessageCloseTheirConnection) {
  auto good = Open();
  ASSERT_NE(good, nullptr);
  // The input length claimed in most cases. A message fits when the bytes behind the record equal
  // the input length plus the carried length.
  constexpr std::uint32_t kInput = 12;
  // The address of a real object, so that in the cases about lengths the address gives no reason
  // to refuse.
  const std::uint64_t somewhere = reinterpret_cast<std::uintptr_t>(&good);
  const struct {
    const char* what;
    devproto::CarriedRange range;
    // Set against the lengths in the record. The first case claims 12 + 16 bytes but sends 12 + 8,
    // and the second sends 8 more than it claims. In the last one, 0xFFFF'FFF8 + 8 would come to 0
    // in 32 bits, so a sum of that width must not be relied on.
    std::uint32_t bytesSent;  // behind the range record
  } cases[] = {
      {"longer than the message", {somewhere, 16, kInput}, kInput + 8},
      {"shorter than the message", {somewhere, 8, kInput}, kInput + 16},
      {"beyond the bound", {somewhere, devproto::kMaxCarriedLength + 1, 0}, devproto::kMaxCarriedLength + 1},
      {"nothing carried", {somewhere, 0, kInput}, kInput},
      {"at address zero", {0, 8, kInput}, kInput + 8},
      {"wrapping around", {0xFFFF'FFFF'FFFF'FFFCull, 8, kInput}, kInput + 8},
      {"an input larger than the message", {somewhere, 8, 0xFFFF'FFF8u}, kInput + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Handshake());
    // The header's payload length always agrees with what is sent, so only the range record can be
    // the reason for hanging up.
    const std::uint32_t payloadLength = sizeof c.range + c.bytesSent;
    // The vector starts out as zeros. Input and carried bytes are left that way, as their content
    // does not matter here.
    std::vector<std::uint8_t> message(sizeof(MessageHeader) + payloadLength);
    const MessageHeader header = MakeHeader(MessageKind::DeviceControlCarrying, 1, payloadLength, kEcho, 16);
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + sizeof header, &c.range, sizeof c.range);
    ASSERT_TRUE(client.Send(message.data(), message.size()));
    EXPECT_TRUE(client.HostHangsUp());
  }
  {
    SCOPED_TRACE("too short for its range record");
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Handshake());
    // A payload length of 0 leaves no room for the record that this kind of message has to begin
    // with.
    const MessageHeader header = MakeHeader(MessageKind::DeviceControlCarrying, 1, 0, kEcho, 0);
    ASSERT_TRUE(client.Send(header));
    EXPECT_TRUE(client.HostHangsUp());
  }
  EXPECT_EQ(good->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
}

// A descriptor comes only with the request that passes one, one per such
// request: anything else closes the connection, and no descriptor reaches
// the driver.
TEST_F(Robustness, DescriptorsOutsideTheRequestThatPassesOneCloseTheirConnection) {
  auto good = Open();
  ASSERT_NE(good, nullptr);
  // Non-blocking, so the read that expects an unset event below fails instead of waiting.
  win::OwnedFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), other(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // Sent as it lies in memory: the header, then the record, then the driver's input. The payload
  // length of 16 given below covers the last two.
  struct Passing {
    MessageHeader header;
    devproto::PassedHandle passed;
    std::uint64_t input;  // kSetEvent's: the handle
  };
  const auto number = static_cast<std::uint64_t>(event.Get());
  // The same number stands in the record and in the input, so this message is wrong only by the
  // descriptors sent with it, and is served when exactly one comes along.
  const Passing passing{MakeHeader(MessageKind::DeviceControlPassing, 1, 16, kSetEvent, 0), {number}, number};
  const MessageHeader echo = MakeHeader(MessageKind::DeviceControl, 1, 0, kEcho, 0);
  const MessageHeader noRecord = MakeHeader(MessageKind::DeviceControlPassing, 1, 0, kSetEvent, 0);
  const struct {
    const char* what;
    const void* bytes;
    std::size_t length;
    std::initializer_list<int> fds;
  } cases[] = {
      {"with a request that passes none", &echo, sizeof echo, {event.Get()}},
      {"a passing request without one", &passing, sizeof passing, {}},
      {"a passing request with two", &passing, sizeof passing, {event.Get(), other.Get()}},
      {"too short for its record", &noRecord, sizeof noRecord, {event.Get()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Handshake());
    // The same bytes are sent either plainly or with descriptors attached, depending on the list.
    ASSERT_TRUE(c.fds.size() == 0 ? client.Send(c.bytes, c.length) : client.SendPassing(c.bytes, c.length, c.fds));
    EXPECT_TRUE(client.HostHangsUp());
  }
  std::uint64_t count = 0;
  // A read from an eventfd whose counter is zero fails, so this one check covers all the refused
  // cases above.
  EXPECT_LT(::read(event.Get(), &count, sizeof count), 0) << "the event was never set";

  // As the protocol says, it is served; the next request passes nothing.
  RawClient client(DevicePath());
  ASSERT_TRUE(client.Handshake());
  ASSERT_TRUE(client.SendPassing(&passing, sizeof passing, {event.Get()}));
  // Sent right behind the passing request, on the same connection and with no descriptor. It must
  // not be taken for one that passes something.
  ASSERT_TRUE(client.Send(echo));
  MessageHeader reply{};
  ASSERT_TRUE(client.ReceiveReply(reply));
  // Both requests carry the id 1, so their replies are not told apart. Both must report 0.
  EXPECT_EQ(reply.code, 0u) << "the passed event was set";
  ASSERT_TRUE(client.ReceiveReply(reply));
  EXPECT_EQ(reply.code, 0u);
  // Now the read succeeds, which shows that the driver reached the event through the descriptor
  // passed.
  EXPECT_EQ(::read(event.Get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_EQ(good->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
}

TEST_F(Robustness, RandomBytesNeverBringTheHostDown) {
  // A fixed seed gives the same sequence of numbers on each run, which helps to repeat a failure.
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255), length(1, 600), coin(0, 1);
  for (int round = 0; round < 150; ++round) {
    RawClient client(DevicePath());
    ASSERT_TRUE(client.Connected());
    // About half the rounds shake hands first, so the noise meets the host both as a first message
    // and on an opened connection.
    if (coin(random) == 1 && !client.Handshake()) continue;
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(length(random)));
    for (auto& b : noise) b = static_cast<std::uint8_t>(byte(random));
    // Sometimes a valid version and kind up front, so that lengths get checked.
    if (noise.size() >= sizeof(MessageHeader) && coin(random) == 1) {
      // Gives the kinds 5, 6 and 7, a payload length of up to 255 * 1024 bytes and an output
      // length of up to 255 * 4096. At most 600 bytes are really sent, so most such messages claim
      // more than they bring.
      auto header = MakeHeader(static_cast<MessageKind>(5 + byte(random) % 3), 1,
                               static_cast<std::uint32_t>(byte(random) << 10), kEcho, static_cast<std::uint64_t>(byte(random)) << 12);
      std::memcpy(noise.data(), &header, sizeof header);
    }
    // The result is not checked, because the host may hang up while the bytes are still on their
    // way.
    client.Send(noise.data(), noise.size());
  }
  // Opened only now, so it shows that the host still takes new connections as well as requests.
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  const char text[] = "still here";
  char reply[sizeof text] = {};
  EXPECT_EQ(handle->IoControl(kEcho, text, sizeof text, reply, sizeof reply).error, win::IoError::kSuccess);
  EXPECT_STREQ(reply, text);
}

}  // namespace
}  // namespace hosttest

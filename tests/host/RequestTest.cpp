// Requests on one handle: concurrency, pending requests, caller memory
// (read by the host, or sent along with the request), events, reads and
// writes.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "HostFixture.h"
#include "OwnedFd.h"
#include "RawClient.h"

namespace hosttest {
namespace {

using Requests = HostFixture;

// One handle carries a request that the driver leaves pending and an echo sent from a second
// thread. The echo has to finish first. Only then does the test complete the pending request, and
// Wait hands its result to a third thread.
TEST_F(Requests, APendingRequestDoesNotHoldUpOthersOnTheSameHandle) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  // The start value is one that neither a cleared nor a copied reply would leave behind, so the
  // last check can tell that nobody wrote here.
  std::uint32_t pendingReply = 0xFFFFFFFF;
  win::IoRequest pending;
  ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, &pendingReply, 4, pending), win::IoError::kIoPending);
  // kIoPending only tells that the request is under way. Waiting until the device counts it makes
  // sure that the echo below really runs beside a pending request.
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));

  // Other threads go on while it stays pending.
  auto other = std::async(std::launch::async, [&] {
    const char text[] = "while pending";
    char reply[sizeof text] = {};
    // sizeof text includes the terminating zero, so 14 bytes go out and come back for the 13
    // characters, and strcmp finds a terminated reply.
    const auto done = handle->IoControl(kEcho, text, sizeof text, reply, sizeof reply);
    return done.error == win::IoError::kSuccess && std::strcmp(reply, text) == 0;
  });
  // get() waits for the echo to finish. The count checked after it is still 1, so the echo did not
  // need the pending request to end first.
  EXPECT_TRUE(other.get());
  EXPECT_EQ(device_.PendingCount(), 1u);

  // Completed from another thread, later; the waiting thread gets it.
  auto waiter = std::async(std::launch::async, [&] { return handle->Wait(pending); });
  // The waiter may or may not have reached Wait by now. The result must arrive in either order.
  device_.CompletePending(wdm::STATUS_SUCCESS, 0);
  const auto done = waiter.get();
  EXPECT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_EQ(done.bytes, 0u);
  EXPECT_EQ(pendingReply, 0xFFFFFFFFu);  // no data returned: the caller's buffer is untouched
}

TEST_F(Requests, ARequestThatBlocksInTheDriverDoesNotHoldUpOthers) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  // IoControl returns only when its request is done, so the blocking call needs a thread of its
  // own. Here the driver holds on to the call itself, instead of marking the request pending as in
  // the test above.
  auto blocked = std::async(std::launch::async, [&] { return handle->IoControl(kBlock, nullptr, 0, nullptr, 0); });
  // Without this wait the echoes could all be over before the blocking request arrives, and the
  // test would show nothing.
  ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.BlockedCount() == 1; }));
  // These calls run one after another on this thread, and the release comes only after them. If
  // one had to queue behind the blocked request, the loop would never end.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
  }
  EXPECT_EQ(device_.BlockedCount(), 1u);
  // This has to come before blocked.get(), which otherwise waits for a call that nobody lets go.
  device_.ReleaseBlocked();
  EXPECT_EQ(blocked.get().error, win::IoError::kSuccess);
}

// Eight threads echo their own numbers over one handle while this thread keeps starting and
// completing pending requests. A reply delivered to the wrong caller shows up as a mismatch in
// that caller's array.
TEST_F(Requests, ManyThreadsGetTheirOwnRepliesWhilePendingOnesComeAndGo) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  // The threads only count their failures here, and the test judges the sum once they have all
  // ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and must outlive the threads, which the joins below see to.
    threads.emplace_back([&, t] {
      std::array<std::uint32_t, 33> sent{}, received{};
      for (int round = 0; round < kRounds; ++round) {
        // No number is used twice. i stays below 64, so rounds do not overlap, and a thread's
        // largest offset is 299 * 64 + 32 = 19168, well below the 100000 between threads. A reply
        // from another thread or an earlier round therefore never matches.
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint32_t>(t * 100000 + round * 64 + i);
        received.fill(0);
        const auto done = handle->IoControl(kEcho, sent.data(), sizeof sent, received.data(), sizeof received);
        // A round is good only if the status, the length (33 * 4 = 132 bytes) and every number are
        // right. However many of them are off, it counts once.
        if (done.error != win::IoError::kSuccess || done.bytes != sizeof sent || received != sent) ++wrong;
      }
    });
  }
  // Meanwhile requests go pending and are completed from this thread.
  for (int i = 0; i < 20; ++i) {
    win::IoRequest io;
    ASSERT_EQ(handle->StartIoControl(kPend, nullptr, 0, nullptr, 0, io), win::IoError::kIoPending);
    // One request is pending at a time, so CompletePending below meets the one started in this
    // round.
    ASSERT_TRUE(device_.WaitUntil([](const FakeDevice& d) { return d.PendingCount() == 1; }));
    device_.CompletePending(wdm::STATUS_SUCCESS);
    // The wait also ends the use of io, which goes out of scope with this round.
    EXPECT_EQ(handle->Wait(io).error, win::IoError::kSuccess);
  }
  // The joins come before the counter is read, so that no thread can still add to it.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Requests, FailureStatusesReachTheCallerAsErrors) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  // Two different failures must stay distinguishable at the caller: a request that the driver
  // fails, and a control code of 0x999, which ends as an invalid function.
  EXPECT_EQ(handle->IoControl(kFail, nullptr, 0, nullptr, 0).error, win::IoError::kInvalidParameter);
  EXPECT_EQ(handle->IoControl(0x999, nullptr, 0, nullptr, 0).error, win::IoError::kInvalidFunction);
  // Lengths beyond the transfer bound never leave the process.
  std::vector<std::uint8_t> huge(devproto::kMaxTransferLength + 1);
  // The buffer really holds one byte more than the bound, so its length is the only thing wrong
  // with the call.
  EXPECT_EQ(handle->IoControl(kEcho, huge.data(), static_cast<win::DWORD>(huge.size()), nullptr, 0).error,
            win::IoError::kInvalidParameter);
  // A null input is accepted elsewhere with length 0. Together with a length of 4 it is refused.
  EXPECT_EQ(handle->IoControl(kEcho, nullptr, 4, nullptr, 0).error, win::IoError::kInvalidParameter);
}

// kCopyIn takes an address and a length and replies with the bytes found there. kCopyOut takes an
// address followed by the bytes to store there. Both are tried first with good addresses and then
// with bad ones, which must fail the request but leave the handle usable.
TEST_F(Requests, CallerMemoryIsReadAndWrittenAndBadAddressesFailCleanly) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);

  // Good addresses: the driver reads and writes this process's memory.
  char source[16] = "caller bytes";
  // Packing makes this 8 + 4 = 12 bytes, the input length passed below. Without it, the compiler
  // would pad the struct to 16 where 64-bit integers are aligned to 8 bytes.
  struct {
    std::uint64_t address;
    std::uint32_t length;
  } __attribute__((packed)) copyIn{reinterpret_cast<std::uintptr_t>(source), sizeof source};
  char copied[16] = {};
  auto done = handle->IoControl(kCopyIn, &copyIn, 12, copied, sizeof copied);
  ASSERT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_STREQ(copied, "caller bytes");

  char target[8] = {};
  std::uint8_t copyOut[8 + 5];
  const std::uint64_t targetAddress = reinterpret_cast<std::uintptr_t>(target);
  // The address takes the first 8 bytes and the data the 5 behind it. memcpy is used because the
  // byte array promises no alignment for a 64-bit store.
  std::memcpy(copyOut, &targetAddress, 8);
  std::memcpy(copyOut + 8, "hello", 5);
  // There is no output buffer. The five bytes arrive through the address alone, not through the
  // reply.
  ASSERT_EQ(handle->IoControl(kCopyOut, copyOut, sizeof copyOut, nullptr, 0).error, win::IoError::kSuccess);
  EXPECT_EQ(std::string(target, 5), "hello");

  // Bad addresses.
  const long page = ::sysconf(_SC_PAGESIZE);
  // This page is mapped but may not be read, which is a different case from an address with
  // nothing behind it.
  void* noAccess = ::mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* readOnly = ::mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(noAccess, MAP_FAILED);
  ASSERT_NE(readOnly, MAP_FAILED);
  // The address lies 4 bytes before the end of the page, at offset 4092 if a page has 4096 bytes.
  // A write of 5 bytes from there starts in the read-only page and runs one byte past it.
  const std::uint64_t readOnlyEnd = reinterpret_cast<std::uintptr_t>(readOnly) + page - 4;
  const struct {
    const char* what;
    std::uint64_t address;
    bool write;
  } cases[] = {
      {"null", 0, false},
      {"first page", 16, false},
      {"no access", reinterpret_cast<std::uintptr_t>(noAccess), false},
      {"kernel half", 0xFFFF'8000'0000'0000ull, false},
      {"wraps around", 0xFFFF'FFFF'FFFF'FFF8ull, false},
      {"write to read-only", reinterpret_cast<std::uintptr_t>(readOnly), true},
      {"write past a page end", readOnlyEnd, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.write) {
      // Only the address is replaced. The five data bytes behind it stay from the write that
      // succeeded.
      std::memcpy(copyOut, &c.address, 8);
      EXPECT_EQ(handle->IoControl(kCopyOut, copyOut, sizeof copyOut, nullptr, 0).error, win::IoError::kGenFailure);
    } else {
      // The length stays 16, so the case at 0xFFFF'FFFF'FFFF'FFF8 runs past the top of the address
      // space and would end at 8.
      copyIn.address = c.address;
      EXPECT_EQ(handle->IoControl(kCopyIn, &copyIn, 12, copied, sizeof copied).error, win::IoError::kGenFailure);
    }
  }
  ::munmap(noAccess, page);
  ::munmap(readOnly, page);
  // The handle still works.
  EXPECT_EQ(handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
}

// The driver's view of the caller's memory with part of it sent along.
struct CopyIn {
  std::uint64_t address;
  std::uint32_t length;
} __attribute__((packed));

// The last argument of IoControl names the range of caller memory to send along. Reads must give
// the same bytes whether the range went along or was too large for it, and a write must change the
// caller's memory, not just a copy of it.
TEST_F(Requests, CallerBytesSentAlongServeTheDriversReadsAndWritesStillReachTheCaller) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  // A command's header and data in one buffer, as the library sends them;
  // and one too large to go along, which the host reads instead.
  std::vector<std::uint8_t> small(40), large(devproto::kMaxCarriedLength + 1);
  // 13 is odd, so the pattern repeats only after 256 bytes and a read at a slightly wrong offset
  // is noticed. Offset 24, for example, holds 313 mod 256 = 57.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13 + 1);
  std::copy_n(large.begin(), small.size(), small.begin());
  const struct {
    const char* what;
    std::vector<std::uint8_t>* buffer;
    std::size_t offset;
    std::size_t length;
  } reads[] = {
      {"the whole range", &small, 0, 40},
      {"a part of it", &small, 24, 8},
      {"a range too large to go along", &large, 4000, 64},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    const auto bytes = std::span<const std::uint8_t>(*read.buffer);
    // The address points into the range by the offset, while the range itself still covers the
    // whole buffer. The second case thus asks for bytes 24 to 31 out of 40.
    const CopyIn copyIn{reinterpret_cast<std::uintptr_t>(bytes.data() + read.offset),
                        static_cast<std::uint32_t>(read.length)};
    std::vector<std::uint8_t> copied(read.length);
    const auto done = handle->IoControl(kCopyIn, &copyIn, sizeof copyIn, copied.data(),
                                        static_cast<win::DWORD>(copied.size()), bytes);
    ASSERT_EQ(done.error, win::IoError::kSuccess);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), bytes.begin() + static_cast<std::ptrdiff_t>(read.offset)));
  }
  // A write into the range lands in the caller's memory.
  std::uint8_t copyOut[8 + 5];
  const std::uint64_t target = reinterpret_cast<std::uintptr_t>(small.data() + 10);
  std::memcpy(copyOut, &target, 8);
  std::memcpy(copyOut + 8, "hello", 5);
  // The target lies 10 bytes into small, and small is passed as the range to send along, so the
  // write hits memory of which a copy may be in use.
  ASSERT_EQ(handle->IoControl(kCopyOut, copyOut, sizeof copyOut, nullptr, 0, small).error, win::IoError::kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data() + 10), 5), "hello");
}

// The message is put together by hand, so that the bytes carried can differ from the memory at the
// address they claim to come from. The reply shows which of the two the driver was given.
TEST_F(Requests, TheDriverReadsTheCarriedCopyNotTheMemoryBehindIt) {
  testing_support::RawClient client(DevicePath());
  ASSERT_TRUE(client.Handshake());
  // The copy says otherwise than the memory at its address: the driver
  // sees what the sender sent, which is only ever its own claim about its
  // own memory.
  const char memory[16] = "in the memory";
  const char carried[16] = "in the message";
  const CopyIn copyIn{reinterpret_cast<std::uintptr_t>(memory), sizeof memory};
  // The record names the address, the 16 bytes carried, and the 12 bytes of input that stand
  // before them.
  const devproto::CarriedRange range{copyIn.address, sizeof carried, sizeof copyIn};
  std::vector<std::uint8_t> message(sizeof(devproto::MessageHeader));
  // The payload length counts the record, the input and the carried bytes together. The last
  // argument leaves room for 16 bytes of reply.
  const auto header = devproto::MakeHeader(devproto::MessageKind::DeviceControlCarrying, 7,
                                           sizeof range + sizeof copyIn + sizeof carried, kCopyIn, sizeof carried);
  std::memcpy(message.data(), &header, sizeof header);
  // The order is fixed: record, input, carried bytes. The lengths in the record are what divides
  // the payload again.
  for (const auto part : {std::span(reinterpret_cast<const std::uint8_t*>(&range), sizeof range),
                          std::span(reinterpret_cast<const std::uint8_t*>(&copyIn), sizeof copyIn),
                          std::span(reinterpret_cast<const std::uint8_t*>(carried), sizeof carried)}) {
    message.insert(message.end(), part.begin(), part.end());
  }
  ASSERT_TRUE(client.Send(message.data(), message.size()));
  devproto::MessageHeader reply{};
  std::string payload;
  ASSERT_TRUE(client.ReceiveReply(reply, &payload));
  EXPECT_EQ(reply.requestId, 7u);
  EXPECT_STREQ(payload.c_str(), "in the message");
}

TEST_F(Requests, TheDriverSetsTheEventPassedWithTheRequestAndNoOtherHandle) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  // Non-blocking, so that asking an event that is not set fails at once instead of hanging the
  // test.
  win::OwnedFd event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // Reading an eventfd resets its counter, so each call reports only what happened since the last
  // one. A count of exactly 1 also rules out that the event was set twice.
  const auto isSet = [&] {
    std::uint64_t count = 0;
    return ::read(event.Get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count == 1;
  };
  // The driver's input names the event by its descriptor number, and the descriptor itself is
  // passed separately. The calls below vary one against the other.
  std::uint64_t number = static_cast<std::uint64_t>(event.Get());
  ASSERT_EQ(handle->IoControlPassing(kSetEvent, &number, 8, nullptr, 0, event.Get()).error, win::IoError::kSuccess);
  EXPECT_TRUE(isSet());

  // Only the descriptor the request passed, under its own number, is reached.
  EXPECT_EQ(handle->IoControl(kSetEvent, &number, 8, nullptr, 0).error, win::IoError::kInvalidParameter)
      << "named but not passed";
  win::OwnedFd other(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  std::uint64_t otherNumber = static_cast<std::uint64_t>(other.Get());
  EXPECT_EQ(handle->IoControlPassing(kSetEvent, &otherNumber, 8, nullptr, 0, event.Get()).error,
            win::IoError::kInvalidParameter)
      << "another handle named than passed";
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  win::OwnedFd readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
  // Here the number named and the number passed agree, but none of them is an event. For the last
  // value the cast to int gives -1.
  for (std::uint64_t notAnEvent : {static_cast<std::uint64_t>(pipeEnds[0]), std::uint64_t{9999}, ~std::uint64_t{0}}) {
    EXPECT_EQ(handle->IoControlPassing(kSetEvent, &notAnEvent, 8, nullptr, 0, static_cast<int>(notAnEvent)).error,
              win::IoError::kInvalidParameter)
        << notAnEvent;
  }
  EXPECT_FALSE(isSet()) << "none of these set the event";
  EXPECT_EQ(handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess) << "the handle goes on";
}

TEST_F(Requests, ReadsAndWritesCarryTheirData) {
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  std::array<std::uint8_t, 300> buffer{};
  win::IoRequest io;
  ASSERT_EQ(handle->StartRead(buffer.data(), buffer.size(), io), win::IoError::kIoPending);
  auto done = handle->Wait(io);
  ASSERT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_EQ(done.bytes, buffer.size());
  // The device fills the buffer by position, so the last byte is 299 mod 256 = 43. It could not be
  // right if the data had been cut short.
  EXPECT_EQ(buffer[299], static_cast<std::uint8_t>(299));

  // io can be used again because Wait has finished with the read. The length of 123 differs from
  // the 300 read before, so the two counts cannot be mixed up.
  ASSERT_EQ(handle->StartWrite(buffer.data(), 123, io), win::IoError::kIoPending);
  done = handle->Wait(io);
  EXPECT_EQ(done.error, win::IoError::kSuccess);
  EXPECT_EQ(done.bytes, 123u);
  EXPECT_EQ(device_.BytesWritten(), 123u);
}

}  // namespace
}  // namespace hosttest

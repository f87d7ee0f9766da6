// Requests the driver must refuse, sent through the real path from a real
// process: short blocks, networks the board lacks, windows, offsets and
// counts outside board memory, caller addresses this process cannot be
// read or written at, handles that are no event. Each ends with an error
// result, changes nothing, and the host answers the next request.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "DriverRequests.h"
#include "EcErrCode.h"
#include "EmbeddedHost.h"
#include "VexoEcatRecords.h"

namespace e2e_driver {
namespace {

constexpr int kPlainWindow = 3;
constexpr std::size_t kVersionReply = 4 + sizeof(TEcVerInfo);

// One page this process may read but not write.
class ReadOnlyPage {
 public:
  ReadOnlyPage() : data_(::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~ReadOnlyPage() {
    if (data_ != MAP_FAILED) ::munmap(data_, kSize);
  }
  ReadOnlyPage(const ReadOnlyPage&) = delete;
  ReadOnlyPage& operator=(const ReadOnlyPage&) = delete;
  std::uint64_t Address() const { return data_ == MAP_FAILED ? 0x10 : Addr(data_); }

 private:
  static constexpr std::size_t kSize = 4096;
  void* data_;
};

std::vector<std::uint32_t> PlainWindow(sim::Board& board) {
  std::vector<std::uint32_t> words(board.WindowSize(kPlainWindow) / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = board.Read32(kPlainWindow, static_cast<std::uint32_t>(4 * i));
  return words;
}

TEST(BadRequests, EndWithAnErrorResultAndChangeNothing) {
  fixtures::EmbeddedHost host({fixtures::DescribeBoard(0, 2), fixtures::DescribeBoard(0, 1)},
                              fixtures::Cycling::Stepped);
  auto handle = host.Open(0);
  auto onePort = host.Open(1);
  ASSERT_TRUE(handle && onePort);
  sim::Board& board = host.Board(0).Hardware();
  for (std::uint32_t i = 0; i < 0x100; ++i) board.Write8(kPlainWindow, i, static_cast<std::uint8_t>(i));
  const std::vector<std::uint32_t> windowBefore = PlainWindow(board);

  std::uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint64_t dataAddress = Addr(data);
  std::uint64_t unreadable = 0x10;       // nothing is mapped there
  const ReadOnlyPage readOnly;
  const std::uint64_t kernelHalf = 0xFFFF800000000000ull;
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  const win::OwnedFd pipeRead(pipeEnds[0]), pipeWrite(pipeEnds[1]);

  struct Case {
    const char* what;
    win::DeviceHandle* handle;
    Slots slots;
    std::int32_t result;
    RequestShape shape = {};
  };
  const std::vector<Case> cases = {
      // Short blocks: the slots a request reads were not sent.
      {"no request number", handle.get(), {}, ecErr_OutOfRange, {.inputLength = 3}},
      {"short identity block", handle.get(), {1, Addr(data), Addr(data)}, ecErr_OutOfRange, {.inputLength = 16}},
      {"short write block", handle.get(), {10, kPlainWindow, 0, 1, Addr(&dataAddress)}, ecErr_OutOfRange, {.inputLength = 32}},
      {"short read block", handle.get(), {20, kPlainWindow, 0, 1}, ecErr_OutOfRange, {.inputLength = 24}},
      {"short view block", handle.get(), {25, 0, 1, Addr(data)}, ecErr_OutOfRange, {.inputLength = 24}},
      {"short raw block", handle.get(), {9284, kPlainWindow, 0, 0x77}, ecErr_OutOfRange, {.inputLength = 24}},
      // Networks the board does not have.
      {"state, network 2", handle.get(), {24, 2}, ecErr_DrvBadPort},
      {"state, network 2^32-1", handle.get(), {24, 0xFFFFFFFF}, ecErr_DrvBadPort},
      {"view, network 7", handle.get(), {26, 7, 1, Addr(data)}, ecErr_DrvBadPort},
      {"input data, network 2", handle.get(), {23, 2, 0, 4, Addr(data)}, ecErr_DrvBadPort},
      {"one-port board, state of network 1", onePort.get(), {24, 1}, ecErr_DrvBadPort},
      {"one-port board, view of network 1", onePort.get(), {27, 1, 1, Addr(data)}, ecErr_DrvBadPort},
      // Windows, offsets and counts outside board memory.
      {"read, window 4", handle.get(), {20, 4, 0, 4}, ecErr_OutOfRange},
      {"read past the window's end", handle.get(), {22, kPlainWindow, 0xFFFE, 1}, ecErr_OutOfRange},
      {"read, offset wraps", handle.get(), {21, kPlainWindow, 0xFFFFFFFF, 2}, ecErr_OutOfRange},
      {"write, window 9", handle.get(), {10, 9, 0, 1, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"write past the window's end", handle.get(), {12, kPlainWindow, 0xFFF0, 8, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"write, count overflows", handle.get(), {12, kPlainWindow, 0, 0x40000001, Addr(&dataAddress)}, ecErr_OutOfRange},
      {"input data past the network's area", handle.get(), {23, 0, 0x7FFF, 2, Addr(data)}, ecErr_OutOfRange},
      {"input data, huge length", handle.get(), {23, 1, 0, 0xFFFFFFFF, Addr(data)}, ecErr_OutOfRange},
      {"raw write past the window's end", handle.get(), {9286, kPlainWindow, 0xFFFE, 0x77}, ecErr_OutOfRange, kShortBlock},
      {"raw read, window 5", handle.get(), {9289, 5, 0, 0}, ecErr_OutOfRange, kShortBlock},
      // Caller addresses that cannot be read or written.
      {"identity into unmapped memory", handle.get(), {1, 0x18, 0}, ecErr_NullData},
      {"identity into a read-only page", handle.get(), {1, readOnly.Address(), 0}, ecErr_NullData},
      {"view address into the kernel half", handle.get(), {25, 0, 1, kernelHalf}, ecErr_NullData},
      {"view address into a read-only page", handle.get(), {27, 1, 1, readOnly.Address()}, ecErr_NullData},
      {"write, unreadable indirection", handle.get(), {10, kPlainWindow, 0, 1, 0x10}, ecErr_NullData},
      {"write, unreadable data", handle.get(), {11, kPlainWindow, 0, 2, Addr(&unreadable)}, ecErr_NullData},
      {"input data into a read-only page", handle.get(), {23, 0, 0, 4, readOnly.Address()}, ecErr_NullData},
      // Compare events: a handle of this process that is no event.
      {"compare event, a pipe", handle.get(), {850, 0, 3, 2, static_cast<std::uint64_t>(pipeEnds[0])}, ecErr_BadHandle},
      {"compare event, no such handle", handle.get(), {850, 0, 3, 2, 9999}, ecErr_BadHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = Request(*c.handle, c.slots, c.shape);
    ASSERT_TRUE(reply.Completed()) << "transport error " << reply.done.error;
    EXPECT_EQ(reply.bytes.size(), 4u);
    EXPECT_EQ(reply.Result(), c.result);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(PlainWindow(board), windowBefore);
  EXPECT_EQ(Request(*handle, {Code(WdmReqCode::GetVersion)}).bytes.size(), kVersionReply);
}

// Lengths beyond what one transfer carries are refused before they leave
// the process; the handle stays usable.
TEST(BadRequests, OversizedTransfersAreRefusedByTheClient) {
  fixtures::EmbeddedHost host;
  auto handle = host.Open();
  ASSERT_NE(handle, nullptr);
  std::vector<std::uint8_t> big(devproto::kMaxTransferLength + 1);
  const std::uint64_t version = Code(WdmReqCode::GetVersion);
  std::memcpy(big.data(), &version, sizeof version);
  std::int32_t result = 0;
  EXPECT_EQ(handle->IoControl(vexo::kWdmIoctlCode, big.data(), static_cast<win::DWORD>(big.size()), &result, 4).error,
            win::IoError::kInvalidParameter);
  EXPECT_EQ(handle->IoControl(vexo::kWdmIoctlCode, big.data(), 128, big.data(), static_cast<win::DWORD>(big.size())).error,
            win::IoError::kInvalidParameter);
  EXPECT_EQ(Request(*handle, {version}).bytes.size(), kVersionReply);
}

}  // namespace
}  // namespace e2e_driver

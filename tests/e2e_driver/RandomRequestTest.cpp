// Random request blocks from several threads and two handles at the real
// driver: every request is answered within the reply area, and afterwards
// the host still serves the board (requests, new opens, clean close).

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DriverRequests.h"
#include "EmbeddedHost.h"
#include "VexoEcatRecords.h"
#include "WaitUntil.h"

namespace e2e_driver {
namespace {

// Every number the driver serves without a board command, some it does not
// know, and ones near them. Board commands (500) are left out: a random one
// may rightly stay pending for its own time-out.
constexpr std::array<std::uint64_t, 30> kNumbers = {1,  3,  4,  5,  10, 11, 12, 20,   21,   22,   23,   24,   25,   26,  27,
                                                    0,  2,  6,  7,  30, 499, 501, 850, 888, 9283, 9284, 9285, 9286, 9287, 9290};

struct Fuzzer {
  std::mt19937_64 random;
  std::vector<std::uint64_t> addresses;

  Slots NextSlots() {
    Slots slots(vexo::kWdmReqSlots);
    slots[0] = random() % 16 == 0 ? random() : kNumbers[random() % kNumbers.size()];
    for (std::size_t i = 1; i < slots.size(); ++i) {
      switch (random() % 4) {
        case 0: slots[i] = random() % 4; break;                // networks, windows, flags
        case 1: slots[i] = random() % 0x11000; break;          // offsets and counts near the windows
        case 2: slots[i] = addresses[random() % addresses.size()]; break;
        default: slots[i] = random(); break;
      }
    }
    return slots;
  }
  RequestShape NextShape() {
    RequestShape shape;
    shape.inputLength = static_cast<win::DWORD>(random() % 200);
    shape.outputLength = static_cast<win::DWORD>(random() % 300);
    if (random() % 32 == 0) shape.controlCode = static_cast<win::DWORD>(random());
    return shape;
  }
};

TEST(RandomRequests, NeverCrashOrHangTheHost) {
  fixtures::EmbeddedHost host;
  auto first = host.Open();
  auto second = host.Open();
  ASSERT_TRUE(first && second);

  void* readOnly = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(readOnly, MAP_FAILED);
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  std::vector<std::thread> threads;
  std::array<std::string, kThreads> failures;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread's own scratch memory; its address (and one pointing at
      // it, for the writes' indirection) among the candidates.
      std::array<std::uint8_t, 512> scratch{};
      std::uint64_t scratchAddress = Addr(scratch.data());
      Fuzzer fuzzer{std::mt19937_64(0xE2E0 + t),
                    {0, 0x10, Addr(scratch.data()), Addr(&scratchAddress), Addr(readOnly), ~0ull,
                     0xFFFF800000000000ull, first->Views()[0].Address()}};
      win::DeviceHandle& handle = t % 2 == 0 ? *first : *second;
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        const Slots slots = fuzzer.NextSlots();
        const RequestShape shape = fuzzer.NextShape();
        const Reply reply = Request(handle, slots, shape);
        const bool refusedCode = shape.controlCode != vexo::kWdmIoctlCode;
        if (refusedCode ? reply.done.error != win::IoError::kInvalidFunction : !reply.Completed()) {
          failures[t] = "request " + std::to_string(slots[0]) + " ended with error " + std::to_string(reply.done.error);
        } else if (reply.done.bytes > shape.outputLength) {
          failures[t] = "request " + std::to_string(slots[0]) + " replied past the output area";
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ::munmap(readOnly, 4096);
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");

  // Still serving: requests on the old handles, a new open, closes that run.
  const Reply version = Request(*first, {Code(WdmReqCode::GetVersion)});
  EXPECT_EQ(version.Result(), 0);
  EXPECT_EQ(version.bytes.size(), 4 + sizeof(TEcVerInfo));
  auto third = host.Open();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(RequestViewAddress(*third, WdmReqCode::GetOutPDOAddr, 1).address, third->Views()[5].Address());
  first->Close();
  second->Close();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.Device(0).AppCount() == 1; }));
  EXPECT_EQ(host.OpenHandles(0).size(), 1u);
}

}  // namespace
}  // namespace e2e_driver

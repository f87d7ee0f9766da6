// The cost of one request: a raw Unix-socket echo of the same sizes (the
// floor), a request through the device client, the host and a device that
// answers at once, and the network-state request (24) through the device
// client, the host and the driver to a simulated board. Prints each
// request's cost as a multiple of the echo measured in the same run.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DeviceClient.h"
#include "DeviceHost.h"
#include "EmbeddedHost.h"
#include "Irp.h"
#include "RunTimesReporter.h"
#include "TestRoot.h"
#include "WdmRequest.h"

namespace {

constexpr std::size_t kHeader = sizeof(devproto::MessageHeader);
constexpr std::size_t kRequestBlock = 128;  // a request block
constexpr std::size_t kReplyBytes = 4 + 4;  // result and one value

bool ReadExactly(int fd, void* data, std::size_t length) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t got = ::read(fd, bytes, length);
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

void UnixSocketEcho(benchmark::State& state) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread echo([fd = ends[1]] {
    std::array<std::uint8_t, kHeader + kRequestBlock> request{};
    std::array<std::uint8_t, kHeader + kReplyBytes> reply{};
    while (ReadExactly(fd, request.data(), request.size())) {
      if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
    }
  });
  std::array<std::uint8_t, kHeader + kRequestBlock> request{};
  std::array<std::uint8_t, kHeader + kReplyBytes> reply{};
  for (auto _ : state) {
    if (::write(ends[0], request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
        !ReadExactly(ends[0], reply.data(), reply.size())) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ::shutdown(ends[0], SHUT_RDWR);
  echo.join();
  ::close(ends[0]);
  ::close(ends[1]);
}
BENCHMARK(UnixSocketEcho)->UseRealTime();

// Answers every device-control request at once with a result and a value.
class ImmediateDevice final : public wdm::DeviceObject {
 public:
  const std::string& Name() const override { return name_; }
  wdm::NTSTATUS Dispatch(wdm::Irp& irp) override {
    if (irp.Major() == wdm::IrpMajor::DeviceControl && irp.systemBuffer.size() >= kReplyBytes) {
      std::memset(irp.systemBuffer.data(), 0, kReplyBytes);
    }
    irp.Complete(wdm::STATUS_SUCCESS, irp.Major() == wdm::IrpMajor::DeviceControl ? kReplyBytes : 0);
    return wdm::STATUS_SUCCESS;
  }

 private:
  std::string name_ = "VexoECATMaster0";
};

void RequestRoundTrip(benchmark::State& state) {
  testing_support::ScopedInstanceRoot root;
  ImmediateDevice device;
  host::DeviceHost deviceHost(root.Path());
  deviceHost.Serve(device);
  win::DWORD error = 0;
  auto handle = win::DeviceHandle::Open((deviceHost.InterfaceFolder() / device.Name()).string(), error);
  if (!handle) {
    state.SkipWithError("open failed");
    return;
  }
  std::array<std::uint8_t, kRequestBlock> block{};
  std::array<std::uint8_t, kReplyBytes> reply{};
  for (auto _ : state) {
    const auto done = handle->IoControl(0x80002000, block.data(), block.size(), reply.data(), reply.size());
    if (done.error != win::IoError::kSuccess) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(RequestRoundTrip)->UseRealTime();

// The library's network-state request on the real driver. The board's cycles
// are stepped (none run), so only the request path is measured.
void DriverStateRoundTrip(benchmark::State& state) {
  fixtures::EmbeddedHost host({sim::DefaultBoardDescription()}, fixtures::Cycling::Stepped);
  auto handle = host.Open();
  if (!handle) {
    state.SkipWithError("open failed");
    return;
  }
  WdmReqBlock block{};
  block.SetReqCode(WdmReqCode::GetAlState);
  block.SetValue(1, 0);
  std::array<std::uint8_t, kReplyBytes> reply{};
  for (auto _ : state) {
    const auto done = handle->IoControl(vexo::kWdmIoctlCode, &block, sizeof block, reply.data(), reply.size());
    if (done.error != win::IoError::kSuccess || done.bytes != 5) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(DriverStateRoundTrip)->UseRealTime();

// Prints the usual table, then each request's time per round trip as a
// multiple of the echo's.
class RatioReporter final : public bench_support::RunTimesReporter {
 public:
  void Finalize() override {
    RunTimesReporter::Finalize();
    const std::map<std::string, double>& nanoseconds = NanosecondsByFunction();
    const auto echo = nanoseconds.find("UnixSocketEcho");
    if (echo == nanoseconds.end()) return;
    std::ostream& out = GetOutputStream();
    out << std::fixed << std::setprecision(0) << "\nround trip against the raw echo (" << echo->second
        << " ns):\n";
    for (const auto& [name, time] : nanoseconds) {
      if (name == echo->first) continue;
      out << "  " << std::left << std::setw(24) << name << std::right << std::setw(9) << time << " ns  "
          << std::setprecision(2) << time / echo->second << "x\n"
          << std::setprecision(0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return bench_support::RunBenchmarks(argc, argv, reporter);
}

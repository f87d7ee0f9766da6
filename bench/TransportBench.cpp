// The cost of one request: a raw Unix-socket echo of the same sizes (the
// floor), and a request through the device client, the host and a device
// that answers at once.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

#include "DeviceClient.h"
#include "DeviceHost.h"
#include "Irp.h"
#include "TestRoot.h"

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

}  // namespace

BENCHMARK_MAIN();

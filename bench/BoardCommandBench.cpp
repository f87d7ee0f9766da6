// The board-command round trip (request 500 with a command the firmware
// answers at once, four payload bytes echoed): in-process straight into the
// driver, and from a device client through the host; next to a raw
// Unix-socket echo of the same message sizes. Each case reports its time as
// a multiple of the echo ("x_echo"); the last one measures the board command
// through the host against the echo block by block, on a quiet machine and
// with one CPU-bound loop per core at normal priority, on a board that
// cycles as vexoecatd's do, and prints both next to each other at the end.
//
// The boards' and the driver's raised threads take the class vexoecatd gives
// them: the real-time class where this process may set it, unless
// --no-realtime is given.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BoardBusLink.h"
#include "DeviceClient.h"
#include "DeviceHost.h"
#include "DeviceProtocol.h"
#include "DspCmdHdr.h"
#include "HostThreadClass.h"
#include "Irp.h"
#include "PhysicalDevice.h"
#include "SharedBlock.h"
#include "SimulatedBoard.h"
#include "TestRoot.h"
#include "UserProcess.h"
#include "WdmRequest.h"
#include "vexoecatdevice.h"
#include "vexoecatdriver.h"

namespace {

constexpr std::uint16_t kEchoCode = 1;
constexpr std::size_t kMessageHeader = sizeof(devproto::MessageHeader);
constexpr std::size_t kReplyBytes = 4 + 4;  // result and the echoed payload

// --- The floor: a Unix-socket echo of a request block and a reply.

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

class SocketEcho {
 public:
  SocketEcho() {
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_);
    echo_ = std::thread([fd = ends_[1]] {
      std::array<std::uint8_t, kMessageHeader + kWdmReqBlockSize> request{};
      std::array<std::uint8_t, kMessageHeader + kReplyBytes> reply{};
      while (ReadExactly(fd, request.data(), request.size())) {
        if (::write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
      }
    });
  }
  ~SocketEcho() {
    ::shutdown(ends_[0], SHUT_RDWR);
    echo_.join();
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  bool RoundTrip() {
    return ::write(ends_[0], request_.data(), request_.size()) == static_cast<ssize_t>(request_.size()) &&
           ReadExactly(ends_[0], reply_.data(), reply_.size());
  }

 private:
  static constexpr std::size_t kWdmReqBlockSize = vexo::kWdmReqBlockSize;
  int ends_[2] = {-1, -1};
  std::thread echo_;
  std::array<std::uint8_t, kMessageHeader + kWdmReqBlockSize> request_{};
  std::array<std::uint8_t, kMessageHeader + kReplyBytes> reply_{};
};

// Nanoseconds of one echo round trip, measured once.
double EchoNanoseconds() {
  static const double nanoseconds = [] {
    SocketEcho echo;
    constexpr int kRounds = 20000;
    for (int i = 0; i < 1000; ++i) echo.RoundTrip();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) echo.RoundTrip();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRounds;
  }();
  return nanoseconds;
}

void ReportAgainstEcho(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
  if (state.iterations() == 0) return;
  const double perRound = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  state.counters["x_echo"] = perRound / EchoNanoseconds();
}

void UnixSocketEcho(benchmark::State& state) {
  SocketEcho echo;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!echo.RoundTrip()) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ReportAgainstEcho(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(UnixSocketEcho)->UseRealTime();

// --- A simulated board answering the echo command, with the driver on it.

class DriverOnBoard {
 public:
  explicit DriverOnBoard(sim::SimulatedBoard::Cycling cycling = sim::SimulatedBoard::Cycling::Stepped)
      : board_(sim::BoardDescription{}, cycling) {
    board_.Commands().Register(kEchoCode, [](const sim::FirmwareCommand& command) {
      return sim::CommandReply::AtOnce(sim::Answer::Completed(0, command.payload));
    });
    pdo_ = std::make_unique<wdm::PhysicalDevice>(std::make_unique<host::BoardBusLink>(board_.Hardware()));
    driver_.DriverEntry();
    driver_.AddDevice(*pdo_);
    device_ = static_cast<vexo::VexoECATDevice*>(driver_.Devices().at(0));
    device_->Start();
  }
  ~DriverOnBoard() { driver_.Unload(); }
  vexo::VexoECATDevice& Device() { return *device_; }

 private:
  sim::SimulatedBoard board_;
  std::unique_ptr<wdm::PhysicalDevice> pdo_;
  vexo::VexoECATDriver driver_;
  vexo::VexoECATDevice* device_ = nullptr;
};


// The request as the library builds it: the header and the payload it
// points to lie together in one buffer.
struct EchoCommand {
  EchoCommand() {
    DspCmdHdr hdr{};
    hdr.SetTarget(vexo::kDspTargetNet);
    hdr.Code = kEchoCode;
    hdr.Param = vexo::kDspDefaultTimeoutMs;
    hdr.DataLen = sizeof payload;
    std::memcpy(header, &hdr, sizeof hdr);
    block.SetReqCode(WdmReqCode::CommandToDsp);
    block.SetValue(1, 0);
    block.SetAddress(2, header);
    block.SetAddress(3, &payload);
  }
  std::span<const std::uint8_t> CallerBytes() const {
    return std::span(header, sizeof header + sizeof payload);
  }
  std::uint8_t header[vexo::kDspCmdSendBufSize] = {};
  std::uint32_t payload = 0x12345678;
  WdmReqBlock block{};
};
static_assert(offsetof(EchoCommand, payload) == sizeof EchoCommand::header);

void DriverRoundTripInProcess(benchmark::State& state) {
  DriverOnBoard board;
  bench_support::ThisProcess process;
  wdm::FileObject file(process);
  {
    wdm::Irp open(wdm::IrpMajor::Create, &file, nullptr);
    board.Device().Dispatch(open);
  }
  EchoCommand command;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    wdm::Irp irp(wdm::IrpMajor::DeviceControl, &file, nullptr);
    irp.ioControlCode = vexo::kWdmIoctlCode;
    irp.inputLength = sizeof command.block;
    irp.outputLength = kReplyBytes;
    irp.systemBuffer.resize(sizeof command.block);
    std::memcpy(irp.systemBuffer.data(), &command.block, sizeof command.block);
    board.Device().Dispatch(irp);
    std::uint32_t echoed = 0;
    std::memcpy(&echoed, irp.systemBuffer.data() + 4, sizeof echoed);
    if (irp.Information() != kReplyBytes || echoed != command.payload) {
      state.SkipWithError("wrong answer");
      break;
    }
  }
  ReportAgainstEcho(state, std::chrono::steady_clock::now() - start);
  wdm::Irp cleanup(wdm::IrpMajor::Cleanup, &file, nullptr);
  board.Device().Dispatch(cleanup);
  wdm::Irp close(wdm::IrpMajor::Close, &file, nullptr);
  board.Device().Dispatch(close);
}
BENCHMARK(DriverRoundTripInProcess)->UseRealTime();

// A device client of this process on the driver, through an embedded host.
// The command's buffer goes along with the request, as the library sends
// it, or (`carry` false) the driver reads it from the client's memory.
class ClientThroughHost {
 public:
  explicit ClientThroughHost(bool carry = true,
                             sim::SimulatedBoard::Cycling cycling = sim::SimulatedBoard::Cycling::Stepped)
      : carry_(carry), board_(cycling), deviceHost_(root_.Path()) {
    deviceHost_.Serve(board_.Device());
    win::DWORD error = 0;
    handle_ = win::DeviceHandle::Open((deviceHost_.InterfaceFolder() / board_.Device().Name()).string(), error);
  }
  ~ClientThroughHost() {
    if (handle_) handle_->Close();
    deviceHost_.Stop();
  }
  bool Opened() const { return handle_ != nullptr; }

  bool RoundTrip() {
    const auto done = handle_->IoControl(vexo::kWdmIoctlCode, &command_.block, sizeof command_.block, reply_.data(),
                                         reply_.size(), carry_ ? command_.CallerBytes() : std::span<const std::uint8_t>());
    std::uint32_t echoed = 0;
    std::memcpy(&echoed, reply_.data() + 4, sizeof echoed);
    return done.error == win::IoError::kSuccess && echoed == command_.payload;
  }

 private:
  bool carry_;
  testing_support::ScopedInstanceRoot root_;
  DriverOnBoard board_;
  host::DeviceHost deviceHost_;
  std::unique_ptr<win::DeviceHandle> handle_;
  EchoCommand command_;
  std::array<std::uint8_t, kReplyBytes> reply_{};
};

// Argument 1: the command's buffer goes along; 0: the driver reads it.
void ClientHostDriverRoundTrip(benchmark::State& state) {
  ClientThroughHost client(state.range(0) != 0);
  if (!client.Opened()) {
    state.SkipWithError("open failed");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!client.RoundTrip()) {
      state.SkipWithError("request failed");
      break;
    }
  }
  ReportAgainstEcho(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(ClientHostDriverRoundTrip)->UseRealTime()->Arg(1)->Arg(0);

// One CPU-bound loop per core this process may run on, at normal priority,
// as applications that keep every core busy; they spin while the object
// lives.
class BusyCores {
 public:
  BusyCores() {
    cpu_set_t cores;
    const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    for (int core = 0; core < std::max(1, count); ++core) {
      loops_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& loop : loops_) loop.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// What the against-echo case found, by load (0 quiet, 1 every core busy).
struct AgainstEchoFigures {
  double medianRatio = 0;
  double bestRatio = 0;
  double echoUs = 0;
  double commandUs = 0;
};
std::map<int, AgainstEchoFigures> g_againstEcho;

// The same ratio on a machine whose load changes while it runs: each
// iteration times a short block of echoes and then one of board commands,
// with the board cycling free at 1 ms as vexoecatd's boards do. Argument 1:
// one CPU-bound loop per core runs meanwhile. x_echo is the median of the
// blocks' ratios; best_x_echo compares the fastest block of each (what a
// quiet machine would show), with the times of one round trip in those
// blocks (echo_us, command_us).
void ClientHostDriverAgainstEcho(benchmark::State& state) {
  constexpr int kBlock = 20;
  const bool busy = state.range(0) != 0;
  ClientThroughHost client(true, sim::SimulatedBoard::Cycling::FreeRunning);
  SocketEcho echo;
  std::optional<BusyCores> load;
  if (busy) load.emplace();
  if (!client.Opened()) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<double> ratios;
  auto bestEcho = std::chrono::steady_clock::duration::max();
  auto bestCommand = std::chrono::steady_clock::duration::max();
  for (auto _ : state) {
    const auto echoStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i) echo.RoundTrip();
    const auto commandStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i) {
      if (!client.RoundTrip()) {
        state.SkipWithError("request failed");
        return;
      }
    }
    const auto end = std::chrono::steady_clock::now();
    bestEcho = std::min(bestEcho, commandStart - echoStart);
    bestCommand = std::min(bestCommand, end - commandStart);
    ratios.push_back(std::chrono::duration<double>(end - commandStart) / (commandStart - echoStart));
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  AgainstEchoFigures figures;
  figures.medianRatio = ratios[ratios.size() / 2];
  figures.bestRatio = std::chrono::duration<double>(bestCommand) / bestEcho;
  figures.echoUs = std::chrono::duration<double, std::micro>(bestEcho).count() / kBlock;
  figures.commandUs = std::chrono::duration<double, std::micro>(bestCommand).count() / kBlock;
  g_againstEcho[busy ? 1 : 0] = figures;
  state.counters["x_echo"] = figures.medianRatio;
  state.counters["best_x_echo"] = figures.bestRatio;
  state.counters["echo_us"] = figures.echoUs;
  state.counters["command_us"] = figures.commandUs;
}
BENCHMARK(ClientHostDriverAgainstEcho)->ArgName("busy")->Arg(0)->Arg(1)->UseRealTime()->Iterations(2000);

void PrintSummary(wdm::RaisedThreadClass raised) {
  std::printf("board command through the host against the socket echo (raised threads: %s class):\n",
              raised == wdm::RaisedThreadClass::RealTime ? "real-time" : "normal");
  for (const auto& [busy, figures] : g_againstEcho) {
    std::printf("  %-16s median %.2fx echo; fastest blocks %.1f us against %.1f us echo: %.2fx\n",
                busy != 0 ? "every core busy:" : "quiet:", figures.medianRatio, figures.commandUs, figures.echoUs,
                figures.bestRatio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  bool realTime = true;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--no-realtime") {
      realTime = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const wdm::RaisedThreadClass raised = host::ChooseHostThreadClass(realTime, std::cerr);
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(raised);
  return 0;
}

// What the simulated boards cost the host, run as vexoecatd runs them: the
// driver loaded on simulated boards that cycle free at 1 ms, each device
// served on its socket, every thread of the host at work. An application in
// a process of its own (this program started again) configures every
// network, brings it to OP, switches its axes' servos on and starts a
// velocity move on each; then, once the library's periodic duties run too
// (its house-keeping starts them a few seconds after the load; --settle=
// SECONDS, default 5), the host's CPU time is taken over a fixed wall
// interval (--interval=SECONDS, default 5).
//
// Each network holds a 16-bit input and a 16-bit output module and 0, 8 or
// 60 axes (drives of four axes); 1, 2 and 8 networks (two-port boards; the
// lone network of the first case shares its board with an empty network
// cycling every 100 ms, since a one-port board takes at most 32 axes).
// Reported per run: the host's CPU time per network-cycle and, against the
// run without axes, per axis-cycle; the share of a core; the host threads'
// waits per network-cycle (voluntary context switches: the cycle thread's
// wait for its next cycle plus one for each hand-over between threads);
// the board cycles whose input image the driver never received. After the
// runs: each host figure next to the driver's own per-cycle work (its DPC
// cycle on a quiet board, see QuietDevices.h) as a ratio, and next to what
// the machine charges a bare thread for one wait to the next 1 ms deadline
// (the least a host that cycles at 1 ms can cost per cycle time).
//
// The boards' and the driver's raised threads take the class vexoecatd gives
// them: the real-time class where this process may set it, unless
// --no-realtime is given.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "DeviceHost.h"
#include "DeviceSet.h"
#include "HostThreadClass.h"
#include "QuietDevices.h"
#include "VexoEcatSdk.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAxesPerDrive = 4;
constexpr std::chrono::microseconds kCycleTime{1000};
constexpr std::chrono::microseconds kIdleCycleTime{100000};
constexpr std::chrono::seconds kSetupLimit{180};
// The application's ends of its pipes.
constexpr int kReadyFd = 3;
constexpr int kStopFd = 4;

double g_intervalSeconds = 5.0;
double g_settleSeconds = 5.0;

// --- The boards of a run.

// Board b's ID switch gives board number b, so that the library numbers the
// networks in the order of the boards here: network n is port n % 2 of board n / 2.
std::uint8_t IdSwitchOf(int board) {
  std::uint8_t idSwitch = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((board & (1 << bit)) != 0) idSwitch = static_cast<std::uint8_t>(idSwitch | (1u << (3 - bit)));
  }
  return idSwitch;
}

std::vector<sim::BoardDescription> BoardsOf(int networks, int axes) {
  std::vector<sim::BoardDescription> boards((static_cast<std::size_t>(networks) + 1) / 2);
  for (std::size_t board = 0; board < boards.size(); ++board) {
    sim::BoardDescription& description = boards[board];
    description.idSwitch = IdSwitchOf(static_cast<int>(board));
    description.networkCount = 2;
    for (int port = 0; port < 2; ++port) {
      sim::NetworkDescription& network = description.networks[static_cast<std::size_t>(port)];
      network.slaves.clear();
      if (static_cast<int>(board) * 2 + port >= networks) {
        network.cycleTime = kIdleCycleTime;
        continue;
      }
      network.cycleTime = kCycleTime;
      network.slaves.push_back(sim::DefaultSlave(sim::SlaveKind::DigitalInput16));
      network.slaves.push_back(sim::DefaultSlave(sim::SlaveKind::DigitalOutput16));
      for (int first = 0; first < axes; first += kAxesPerDrive) {
        network.slaves.push_back(sim::DefaultSlave(sim::SlaveKind::ServoDrive, std::min(kAxesPerDrive, axes - first),
                                                   static_cast<std::uint32_t>(first + 1)));
      }
    }
  }
  return boards;
}

// --- The application (this program started with --application).

bool WaitFor(const auto& condition) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool Fail(const char* what, int network, int axis, int err) {
  std::fprintf(stderr, "application: %s failed on network %d axis %d (error %d)\n", what, network, axis, err);
  return false;
}

bool PrepareNetwork(const std::filesystem::path& root, const sim::BoardDescription& board, int network, int axes) {
  const int boardIndex = network / 2;
  const int port = network % 2;
  const auto path = root / ("net" + std::to_string(network) + ".vxc");
  sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(board.networks[static_cast<std::size_t>(port)],
                                                         {sim::kNewestVxcVersion, boardIndex, port}))
                              .Bytes());
  int err = 0;
  if (ecCfgFile_Download(path.c_str(), boardIndex, port, &err) != 1) return Fail("download", network, -1, err);
  if (ecNet_SetAlState(network, 8, &err) <= 0 || !WaitFor([&] { return ecNet_GetAlState(network, nullptr) == 8; })) {
    return Fail("OP", network, -1, err);
  }
  for (int axis = 0; axis < axes; ++axis) {
    if (ecmSxCtl_SetSvon(network, axis, 1, &err) <= 0) return Fail("servo on", network, axis, err);
    if (ecmSxCfg_SetSpeedPatt(network, axis, 0, 0.0, 0.0, 10000.0, 100000.0, 100000.0, &err) <= 0) {
      return Fail("speed pattern", network, axis, err);
    }
    if (ecmSxMot_VMoveStart(network, axis, 1, &err) <= 0) return Fail("velocity move", network, axis, err);
  }
  for (int axis = 0; axis < axes; ++axis) {
    if (!WaitFor([&] { return ecmSxSt_GetCurSpeed(network, axis, 1, nullptr) != 0.0; })) {
      return Fail("moving", network, axis, 0);
    }
  }
  return true;
}

int RunApplication(int networks, int axes, const std::filesystem::path& root) {
  const auto boards = BoardsOf(networks, axes);
  int err = 0;
  // The idle network of a lone one cycles too slowly to count as cycling at load.
  ecGn_SetBootWaitMode(0, &err);
  bool ready = ecGn_LoadDevice(&err) == 1;
  if (!ready) std::fprintf(stderr, "application: load failed (error %d)\n", err);
  for (int network = 0; ready && network < networks; ++network) {
    ready = PrepareNetwork(root, boards[static_cast<std::size_t>(network / 2)], network, axes);
  }
  if (ready) {
    const char mark = 'r';
    ready = ::write(kReadyFd, &mark, 1) == 1;
  }
  // The host measures until it closes the other end.
  char byte;
  while (ready && ::read(kStopFd, &byte, 1) > 0) {
  }
  ecGn_UnloadDevices(&err);
  return ready ? 0 : 1;
}

// --- The host (this process).

struct HostSample {
  Clock::time_point wall;
  double cpuSeconds = 0;
  long waits = 0;
  std::uint64_t cycles = 0;  // of the measured networks
  std::uint64_t missedImages = 0;
};

double ProcessCpuSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

HostSample Sample(const host::SimulatedDeviceSet& devices, int networks) {
  HostSample sample;
  sample.wall = Clock::now();
  sample.cpuSeconds = ProcessCpuSeconds();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  sample.waits = usage.ru_nvcsw;
  for (int network = 0; network < networks; ++network) {
    sim::SimulatedBoard& board = devices.Board(static_cast<std::size_t>(network / 2));
    sample.cycles += board.CycleSourceOf(network % 2).Cycles();
    sample.missedImages += board.Network(network % 2).InputImagesMissed();
  }
  return sample;
}

struct Pipe {
  Pipe() {
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) fds = {-1, -1};
  }
  ~Pipe() {
    for (int& fd : fds) CloseEnd(fd);
  }
  static void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::array<int, 2> fds{};
};

bool AwaitReady(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char mark = 0;
  return ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kSetupLimit).count())) == 1 &&
         ::read(fd, &mark, 1) == 1 && mark == 'r';
}

// Per-network-cycle figures of the runs, by networks and axes.
struct RunFigures {
  double cpuUsPerNetworkCycle = 0;
  double cores = 0;
  double waitsPerNetworkCycle = 0;
  std::uint64_t missedImages = 0;
};
std::map<std::pair<int, int>, RunFigures> g_runs;

void HostCycle(benchmark::State& state) {
  const int networks = static_cast<int>(state.range(0));
  const int axes = static_cast<int>(state.range(1));
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("vexocyc-" + std::to_string(::getpid()) + "-" + std::to_string(networks) + "-" +
                                      std::to_string(axes));
  std::filesystem::create_directories(root);
  ::setenv("VEXOECAT_ROOT", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  for (auto _ : state) {
    HostSample first;
    HostSample last;
    bool measured = false;
    {
      host::SimulatedDeviceSet devices(BoardsOf(networks, axes), sim::SimulatedBoard::Cycling::FreeRunning);
      host::DeviceHost deviceHost(root);
      for (wdm::DeviceObject* device : devices.Devices()) deviceHost.Serve(*device);

      Pipe ready;
      Pipe stop;
      // Everything the child needs is made before the fork: after it, the
      // child of a threaded process may only exec.
      std::vector<std::string> arguments{std::filesystem::read_symlink("/proc/self/exe").string(), "--application",
                                         std::to_string(networks), std::to_string(axes), root.string()};
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      const int readyWrite = ready.fds[1];
      const int stopRead = stop.fds[0];
      testing_support::ChildProcess application([&] {
        if (::dup2(readyWrite, kReadyFd) < 0 || ::dup2(stopRead, kStopFd) < 0) return 126;
        ::execv(argv[0], argv.data());
        return 127;
      });
      Pipe::CloseEnd(ready.fds[1]);
      Pipe::CloseEnd(stop.fds[0]);
      if (AwaitReady(ready.fds[0])) {
        std::this_thread::sleep_for(std::chrono::duration<double>(g_settleSeconds));
        first = Sample(devices, networks);
        std::this_thread::sleep_for(std::chrono::duration<double>(g_intervalSeconds));
        last = Sample(devices, networks);
        measured = true;
      }
      Pipe::CloseEnd(stop.fds[1]);
      application.Wait(std::chrono::seconds(60));
      deviceHost.Stop();
    }
    const std::uint64_t networkCycles = last.cycles - first.cycles;
    if (!measured || networkCycles == 0) {
      state.SkipWithError("the application did not get every axis moving");
      break;
    }
    const double wall = std::chrono::duration<double>(last.wall - first.wall).count();
    const double cpu = last.cpuSeconds - first.cpuSeconds;
    RunFigures figures;
    figures.cpuUsPerNetworkCycle = cpu * 1e6 / static_cast<double>(networkCycles);
    figures.cores = cpu / wall;
    figures.waitsPerNetworkCycle = static_cast<double>(last.waits - first.waits) / static_cast<double>(networkCycles);
    figures.missedImages = last.missedImages - first.missedImages;
    g_runs[{networks, axes}] = figures;
    state.SetIterationTime(wall);
    state.counters["cpu_us_per_net_cycle"] = figures.cpuUsPerNetworkCycle;
    state.counters["cores"] = figures.cores;
    state.counters["waits_per_net_cycle"] = figures.waitsPerNetworkCycle;
    state.counters["missed_images"] = static_cast<double>(figures.missedImages);
    state.counters["net_cycles"] = static_cast<double>(networkCycles);
  }
  std::filesystem::remove_all(root);
}

BENCHMARK(HostCycle)
    ->ArgNames({"networks", "axes"})
    ->ArgsProduct({{1, 2, 8}, {0, 8, 60}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The driver's own work of a cycle per network (a DPC run of the cycle
// interrupt and one of the finished transfers), by network count.
std::map<int, double> g_driverUsPerNetworkCycle;

void DriverCycle(benchmark::State& state) {
  const int networks = static_cast<int>(state.range(0));
  bench_support::QuietDevices devices(networks == 1 ? 1 : networks / 2, networks == 1 ? 1 : 2, 0);
  const std::uint16_t before = devices.LastPDOIdx();
  const auto start = Clock::now();
  for (auto _ : state) devices.RunCycle();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (devices.LastPDOIdx() == before && state.iterations() > 0) state.SkipWithError("no input cycle ran");
  const double perNetworkCycle = us / static_cast<double>(state.iterations()) / networks;
  g_driverUsPerNetworkCycle[networks] = perNetworkCycle;
  state.counters["us_per_net_cycle"] = perNetworkCycle;
}

BENCHMARK(DriverCycle)->ArgName("networks")->Arg(1)->Arg(2)->Arg(8)->Iterations(20000)->UseRealTime();

// A bare thread waiting for its next 1 ms deadline: the CPU time the machine
// charges for one sleep and wake-up.
double g_wakeUsPerCycle = 0;

void TimedWake(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  const double cpuBefore = ProcessCpuSeconds();
  auto deadline = Clock::now();
  for (auto _ : state) {
    deadline += kCycleTime;
    never.wait_until(lock, deadline, [] { return false; });
  }
  g_wakeUsPerCycle = (ProcessCpuSeconds() - cpuBefore) * 1e6 / static_cast<double>(state.iterations());
  state.counters["cpu_us_per_wake"] = g_wakeUsPerCycle;
}

BENCHMARK(TimedWake)->Iterations(2000)->UseRealTime();

void PrintSummary() {
  for (const auto& [key, figures] : g_runs) {
    const auto [networks, axes] = key;
    const auto floor = g_driverUsPerNetworkCycle.find(networks);
    std::printf("%d network(s), %2d moving axes each: %.2f us CPU per network-cycle", networks, axes,
                figures.cpuUsPerNetworkCycle);
    if (floor != g_driverUsPerNetworkCycle.end() && floor->second > 0) {
      std::printf(" / driver's own %.3f us: %.1f", floor->second, figures.cpuUsPerNetworkCycle / floor->second);
    }
    if (const auto none = g_runs.find({networks, 0}); axes > 0 && none != g_runs.end()) {
      std::printf("; %.3f us per axis-cycle",
                  (figures.cpuUsPerNetworkCycle - none->second.cpuUsPerNetworkCycle) / axes);
    }
    std::printf("; %.3f cores; %.2f waits per network-cycle; %llu input images missed\n", figures.cores,
                figures.waitsPerNetworkCycle, static_cast<unsigned long long>(figures.missedImages));
  }
  if (g_wakeUsPerCycle > 0) {
    std::printf("one wait for a 1 ms deadline costs a bare thread %.2f us CPU; per network-cycle:", g_wakeUsPerCycle);
    for (const auto& [key, figures] : g_runs) {
      if (key.second == 0) std::printf(" %d network(s) %.2f wakes", key.first, figures.cpuUsPerNetworkCycle / g_wakeUsPerCycle);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--application") == 0) {
    return RunApplication(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  }
  std::vector<char*> rest;
  bool realTime = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-realtime") == 0) {
      realTime = false;
    } else if (std::strncmp(argv[i], "--interval=", 11) == 0) {
      g_intervalSeconds = std::max(0.1, std::atof(argv[i] + 11));
    } else if (std::strncmp(argv[i], "--settle=", 9) == 0) {
      g_settleSeconds = std::max(0.0, std::atof(argv[i] + 9));
    } else {
      rest.push_back(argv[i]);
    }
  }
  const wdm::RaisedThreadClass raised = host::ChooseHostThreadClass(realTime, std::cerr);
  std::printf("raised threads: %s class\n", raised == wdm::RaisedThreadClass::RealTime ? "real-time" : "normal");
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}

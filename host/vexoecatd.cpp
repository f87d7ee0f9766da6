// vexoecatd: the driver host. Loads the driver on its boards, publishes each
// device in the instance root and serves it until SIGINT or SIGTERM; beside
// them the control socket through which vexoecat-sim changes the simulated
// machine.
//
// The threads that stand for the boards' processors and for the driver's
// interrupt, DPC and timer levels run in the real-time class where the host
// may set it, unless --no-realtime is given. With --background it returns
// once it serves, leaving the serving process running.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "AccessRights.h"
#include "BackgroundStart.h"
#include "DeviceHost.h"
#include "DeviceSet.h"
#include "HostLog.h"
#include "HostRoot.h"
#include "HostThreadClass.h"
#include "MachineControl.h"
#include "StopSignals.h"
#include "Trace.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vexoecatd [--root DIR] [--boards FILE] [--group NAME] [--no-realtime] [--background]\n"
    "  --root DIR      the instance root to serve in (default: the one applications find)\n"
    "  --boards FILE   simulate the boards this file describes (default: the built-in board)\n"
    "  --group NAME    the group whose members may open the devices (default: the host's own)\n"
    "  --no-realtime   keep the boards' and the driver's threads at normal priority\n"
    "  --background    return once the devices are served, printing the serving process's id;\n"
    "                  it serves until SIGTERM or SIGINT (kill ID)\n"
    "  --help          this text\n";

struct Options {
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> boards;
  std::optional<std::string> group;
  bool realTime = true;
  bool background = false;
  bool help = false;
};

// The options, or nothing after saying on standard error which one is wrong.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool takesValue = argument == "--root" || argument == "--boards" || argument == "--group";
    if (takesValue && i + 1 >= argc) {
      std::cerr << "vexoecatd: " << argument << (argument == "--group" ? " needs a group name\n" : " needs a path\n");
      return std::nullopt;
    }
    if (argument == "--root" || argument == "--boards") {
      (argument == "--root" ? options.root : options.boards) = std::filesystem::path(argv[++i]);
    } else if (argument == "--group") {
      options.group = argv[++i];
    } else if (argument == "--no-realtime") {
      options.realTime = false;
    } else if (argument == "--background") {
      options.background = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else {
      std::cerr << "vexoecatd: unknown option " << argument << '\n';
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kUsage;
    return 0;
  }
  // Besides this user, only the members of this group may open the devices.
  std::optional<gid_t> group;
  if (options->group) {
    group = host::GroupByName(*options->group);
    if (!group) {
      std::cerr << "vexoecatd: no group named " << *options->group << '\n';
      return 2;
    }
  }
  std::optional<host::BackgroundStart> background;
  if (options->background) background.emplace(host::BackgroundStart::Detach());
  host::StopSignals stopSignals;  // before any thread starts
  host::ChooseHostThreadClass(options->realTime, std::cerr);  // before the boards' and the driver's threads start
  // The driver's lines go to the host's log, counted for the client served when it writes them.
  wdm::Trace::SetOutput([](const std::string& line) { host::HostLog::Standard().WriteForCurrent(line); });
  try {
    auto devices = host::CreateDeviceSet(options->boards);
    // What vexoecat-sim asks of the simulated machine; it outlives the host serving it.
    sim::MachineControl machine(devices->SimulatedBoards());
    host::DeviceHost deviceHost(options->root.value_or(host::DefaultInstanceRoot()), {}, group);
    try {
      for (wdm::DeviceObject* device : devices->Devices()) deviceHost.Serve(*device);
      deviceHost.ServeMachineControl([&machine](std::string_view line) {
        const sim::MachineControl::Reply reply = machine.Run(line);
        return host::MachineControlServer::Reply{reply.ok, reply.text};
      });
    } catch (...) {
      deviceHost.Withdraw();  // a refused start leaves nothing it made
      throw;
    }
    host::HostLog& log = host::HostLog::Standard();
    log.Write("vexoecatd: serving " + std::to_string(devices->Devices().size()) + " device(s) in \"" +
              deviceHost.InterfaceFolder().string() + "\"");
    if (background) background->Serving();
    const int signal = stopSignals.Wait();
    log.Write("vexoecatd: stopping on signal " + std::to_string(signal));
    deviceHost.Stop();
  } catch (const std::exception& error) {
    std::cerr << "vexoecatd: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

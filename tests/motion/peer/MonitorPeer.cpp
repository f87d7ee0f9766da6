// A second application process for the motion monitor test, started by it
// with exec: it loads the devices of the instance root it inherits and works
// on the torque and deviation monitor of one axis of network 0.
//
//   motion_monitor_peer <dir> <axis>
//     sets the thresholds of the axis's all-samples section (torque 10,
//     deviation 30), writes <dir>/ready, then waits until that section has
//     counted samples over both thresholds and writes what it read to
//     <dir>/seen ("TorqMax DevMax TorqOverCount DevOverCount"). Exit code 0
//     when it saw them, 1 when not within 60 s, 2 on a usage error.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "VexoEcatSdk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kAllSamples = 5;

void Report(const fs::path& dir, const char* what, const std::string& text) {
    const fs::path final = dir / what;
    const fs::path temporary = dir / (std::string(what) + ".tmp");
    std::ofstream(temporary) << text << "\n";
    fs::rename(temporary, final);
}

int Watch(const fs::path& dir, int axis) {
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return 1;
    if (ecmMPMon_GetAxisStatus(0, axis, &err) != 1) return 1;  // the other process's monitor, enabled
    if (ecmMPMon_SetTorqThreshVal(0, axis, kAllSamples, 10, &err) != 1) return 1;
    if (ecmMPMon_SetDevThreshVal(0, axis, kAllSamples, 30, &err) != 1) return 1;
    Report(dir, "ready", "1");
    TEcmMPMonSectData sections[6] = {};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ecmMPMon_ReadAxisData(0, axis, sections, &err) != 1) return 1;
        const TEcmMPMonSectData& all = sections[kAllSamples];
        if (all.TorqOverCount > 0 && all.DevOverCount > 0) {
            Report(dir, "seen",
                   std::to_string(all.TorqMax) + " " + std::to_string(all.DevMax) + " " +
                       std::to_string(all.TorqOverCount) + " " + std::to_string(all.DevOverCount));
            ecGn_UnloadDevices(&err);
            return 0;
        }
        std::this_thread::sleep_for(1ms);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return Watch(argv[1], std::atoi(argv[2]));
}

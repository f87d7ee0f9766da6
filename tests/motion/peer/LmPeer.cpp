// A second application process for the list-motion tests, started by them
// with exec: it opens the boards of the instance root it inherits, begins
// its own list-motion channel of network 0 and tries what another process's
// channel allows it, reporting through small files in a folder the test
// names.
//
//   lm_peer <dir> <own channel> <axis mask> <other channel> <other's axis>
//           [<point-table channel> <its axis mask>]
//
// writes <dir>/<pid>.report, "begin err run err delay err depth err move
// err" (the last three on the other channel) and, when a point-table
// channel is named, "begin err" of that channel too; then closes its
// devices once <dir>/<pid>.close appears, and ends (or, with a point-table
// channel, goes on living until the test kills it).

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kAbandoned = 3;

std::string Mark(const fs::path& dir, const char* what) {
    return (dir / (std::to_string(::getpid()) + "." + what)).string();
}

bool AwaitCondition(const auto& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 8) return kUsage;
    const fs::path dir = argv[1];
    const int own = std::atoi(argv[2]);
    const auto mask = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
    const int other = std::atoi(argv[4]);
    const int otherAxis = std::atoi(argv[5]);

    CWdmMgr& mgr = vexo::WdmMgr();
    int err = -1, count = 0;
    if (!mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()) || !mgr.OpenDevices(&err, &count)) return kFailed;
    if (!AwaitCondition([&] {
            const WdmNetCtxt* ctxt = mgr.GetNetCtxt(0, nullptr);
            return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
        }))
        return kFailed;

    std::string report;
    const auto note = [&report](int result, int error) {
        report += std::to_string(result) + " " + std::to_string(error) + " ";
    };
    const auto call = [&](const auto& export_) {
        int error = 0;
        const int result = export_(&error);
        note(result, error);
    };
    call([&](int* e) { return ecmLmCtl_Begin(0, own, mask, 0, e); });
    call([&](int* e) { return ecmLmCtl_Run(0, other, e); });
    call([&](int* e) { return ecmLmCmd_Delay(0, other, 1, e); });
    call([&](int* e) { return ecmLmCfg_SetQueDepth(0, other, 500, e); });
    call([&](int* e) { return ecmSxMot_MoveStart(0, otherAxis, 1.0, e); });
    const bool pointTable = argc == 8;
    if (pointTable) {
        const int ptm = std::atoi(argv[6]);
        const auto ptmMask = static_cast<std::uint32_t>(std::strtoul(argv[7], nullptr, 0));
        call([&](int* e) { return ecmPtmCtl_Begin(0, ptm, ptmMask, 0, e); });
    }
    {
        const std::string final = Mark(dir, "report");
        std::ofstream(final + ".tmp") << report << "\n";
        fs::rename(final + ".tmp", final);
    }
    if (!AwaitCondition([&] { return fs::exists(Mark(dir, "close")); })) return kAbandoned;
    mgr.CloseDevices();
    if (pointTable) {
        // Alive without a handle until the test kills it.
        std::ofstream(Mark(dir, "closed"));
        AwaitCondition([] { return false; });
    }
    return kOk;
}

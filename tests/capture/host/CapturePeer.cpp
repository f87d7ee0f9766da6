// A second application process for the capture tests, started by them with
// exec in their instance root:
//
//   capture_peer <report file> <image offset>
//
// It opens the boards, makes a common trigger (set by hand only, so it
// stays unmet) and a channel capturing the 4 bytes at the offset of
// network 0's input image from the first cycle in which they are at least 1,
// starts it, writes "<channel> <common trigger>" to the report file and
// then waits to be killed (it gives up after a minute).

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "VexoEcatSdk.h"
#include "WdmDeviceAccess.h"
#include "WdmMgr.h"

namespace {

using namespace std::chrono_literals;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Runs `call` until the network counts as cycling (the test keeps stepping
// it); false when it fails otherwise or the network never cycles.
template <class Call>
bool WhileCycling(Call call) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        int err = 0;
        if (call(&err) && err == 0) return true;
        if (err != ecErr_NetNotCycling || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return kUsage;
    const std::filesystem::path report = argv[1];
    const auto offset = static_cast<std::uint16_t>(std::atoi(argv[2]));

    CWdmMgr& mgr = vexo::WdmMgr();
    int err = 0, count = 0;
    if (!mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()) || !mgr.OpenDevices(&err, &count)) return kFailed;

    std::int64_t common = -1;
    std::int64_t channel = -1;
    TEcInQueTrgCfg byHand{};
    TEcInQueTrgCfg start{};
    start.TrgMode = 3;
    start.TrgLevelType = 2;  // at least
    start.TrgDataPdoPos = static_cast<std::int16_t>(offset);
    start.TrgDataSize = 4;
    start.TrgRefVal = 1;
    TEcInQueTrgCfg stop{};
    stop.TrgMode = 2;
    stop.TrgRefVal = 1000000;
    const TEcInQueDataDesc item{offset, 4};
    const bool ready =
        WhileCycling([&](int* e) { return (common = ecNet_InQue_AddCommonTrg(0, &byHand, e)) != -1; }) &&
        WhileCycling([&](int* e) { return (channel = ecNet_InQue_AddChannel(0, &item, 1, 64, 0, e)) != -1; }) &&
        WhileCycling([&](int* e) { return ecNet_InQue_SetStaTrgEnv(0, channel, &start, e) == 1; }) &&
        WhileCycling([&](int* e) { return ecNet_InQue_SetStopTrgEnv(0, channel, &stop, e) == 1; }) &&
        WhileCycling([&](int* e) { return ecNet_InQue_StartChannel(0, channel, 1, e) == 1; });
    if (!ready) return kFailed;

    const std::string temporary = report.string() + ".tmp";
    std::ofstream(temporary) << channel << ' ' << common << '\n';
    std::filesystem::rename(temporary, report);
    std::this_thread::sleep_for(60s);  // until the test kills this process
    return kOk;
}

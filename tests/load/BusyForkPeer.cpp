#include "BusyForkPeer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "LibRuntime.h"
#include "MessageBox.h"
#include "MessagePump.h"
#include "motion/SxAxisStatus.h"
#include "SharedSteps.h"
#include "VexoEcatSdk.h"
#include "ViewRegion.h"

namespace load_test {
namespace {

using namespace std::chrono_literals;

constexpr TEcXmlHandle kNoSuchDocument = 0x5EED;

// One way into each process-wide lock of the library: the parent's threads
// call it over and over, each child once after its load.
struct LockUser {
    const char* lock;
    void (*take)();
};

const std::array kLockUsers = {
    LockUser{"library attach", [] { vexo::_ecGn_AttachLibrary(); }},
    LockUser{"settings path (ecDlog_GetLogLevel)", [] { ecDlog_GetLogLevel(nullptr); }},
    LockUser{"settings path", [] { (void)vexo::_ecGn_GetLibCfgPath(); }},
    LockUser{"trace state", [] { (void)vexo::_ecDlog_IsSettingsChanged(); }},
    LockUser{"trace texts", [] { (void)vexo::_ecDlog_IsIncluded("ecGn_LoadDevice"); }},
    LockUser{"memory-log view", [] { ecDlog_GetMemoryLogSts(nullptr, nullptr, nullptr); }},
    LockUser{"memory-log dump path", [] { ecDlog_DumpMemoryLog2("C:\\fork\\dump.log", nullptr); }},
    LockUser{"ESI documents", [] { ecXml_FindElem(kNoSuchDocument, 1, "a", nullptr); }},
    LockUser{"axis status records", [] { vexo::_ecmSxSt_PlaceStatusRecords(0, nullptr); }},
    LockUser{"timer periods",
             [] {
                 win::timeBeginPeriod(1);
                 win::timeEndPeriod(1);
             }},
    LockUser{"view address ranges", [] { (void)win::ViewRegion::Reserve(static_cast<std::size_t>(::getpagesize())); }},
    LockUser{"message box hook", [] { win::SetMessageBoxHook([](std::string_view, std::string_view) {}); }},
    LockUser{"posted-message target", [] { win::SetPostedMessageTarget([](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {}); }},
};

// Steps of a child, as it records them: the load, each lock user, the unload.
constexpr int kLoadStep = 0;
constexpr int kFirstLockStep = 1;
constexpr int kUnloadStep = kFirstLockStep + static_cast<int>(kLockUsers.size());

std::string StepName(int step) {
    if (step == kLoadStep) return "load";
    if (step == kUnloadStep) return "unload";
    if (step > kLoadStep && step < kUnloadStep) return kLockUsers[static_cast<std::size_t>(step - kFirstLockStep)].lock;
    return "exit";
}

// Exit codes of a child's failing step.
constexpr int kChildLoadFailed = 10;
constexpr int kChildUnloadFailed = 13;

int ChildBody(SharedSteps& steps, int child) {
    int err = -1;
    steps.Set(child, kLoadStep);
    if (ecGn_LoadDevice(&err) != 1 || err != 0) return kChildLoadFailed;
    for (std::size_t u = 0; u < kLockUsers.size(); ++u) {
        steps.Set(child, kFirstLockStep + static_cast<int>(u));
        kLockUsers[u].take();
    }
    steps.Set(child, kUnloadStep);
    if (ecGn_UnloadDevices(&err) != 1 || err != 0) return kChildUnloadFailed;
    steps.Set(child, kUnloadStep + 1);
    return 0;
}

// Forks one wave of children and waits for them, killing any that has not
// ended by the bound; each failure becomes a line of the report.
int RunWave(SharedSteps& steps, int first, int count, std::ofstream& report) {
    std::vector<std::unique_ptr<testing_support::ChildProcess>> wave;
    for (int c = first; c < first + count; ++c)
        wave.push_back(std::make_unique<testing_support::ChildProcess>([&steps, c] { return ChildBody(steps, c); }));
    // Far beyond what a load and unload take on a busy machine: a child
    // still running then waits on something that will never come.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int result = kBusyForkChildrenDone;
    for (int i = 0; i < count; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const std::optional<int> code = wave[static_cast<std::size_t>(i)]->Wait(std::max(left, 0ms));
        const int child = first + i;
        if (!code) {
            report << "child " << child << " hung at: " << StepName(steps.Get(child)) << "\n";
            result = kBusyForkChildHung;
        } else if (*code != 0) {
            report << "child " << child << " ended with " << *code << " at: " << StepName(steps.Get(child)) << "\n";
            if (result == kBusyForkChildrenDone) result = kBusyForkChildFailed;
        }
    }
    return result;  // the children still running are killed with the wave
}

}  // namespace

int ForkAmongBusyThreads(const std::filesystem::path& dir, int children, int wave) {
    SharedSteps steps(children);
    int err = -1;
    if (!steps.Valid() || wave <= 0 || ecGn_LoadDevice(&err) != 1) return kBusyForkParentLoadFailed;
    int result = kBusyForkChildrenDone;
    {
        std::vector<std::jthread> busy;
        for (const LockUser& user : kLockUsers) {
            busy.emplace_back([take = user.take](std::stop_token stop) {
                while (!stop.stop_requested()) take();
            });
        }
        std::ofstream report(dir / "child-failures");
        for (int first = 0; first < children && result == kBusyForkChildrenDone; first += wave)
            result = RunWave(steps, first, std::min(wave, children - first), report);
    }
    ecGn_UnloadDevices(&err);
    return result;
}

}  // namespace load_test

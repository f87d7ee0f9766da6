/*
 * Forks children from several threads while others keep calling the library, and turns the first
 * thing that goes wrong into the run's result. ForkStorm loads the devices, starts the busy
 * threads, then the forking ones; each forker handles one child at a time, either one that calls
 * the library or one that stops itself. Calling children record their progress in SharedSteps, and
 * the forkers report to one Failures object, which also tells them when to stop forking.
 */
#include "ForkStormPeer.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "SharedSteps.h"
#include "VexoEcatSdk.h"

namespace load_test {
namespace {

using namespace std::chrono_literals;

// The storm's setters all write this same value, so a child's getter can be checked against it
// whichever write it raced with.
constexpr int kMemoryLogType = 3;
constexpr int kTracers = 6;
constexpr int kSetters = 2;
constexpr int kStopEvery = 8;
// Far beyond what a child's two calls or one setter take on a busy machine:
// a child or setter still busy then waits on something that never comes.
constexpr auto kLimit = 60s;

// Steps of a calling child, as it records them.
enum ChildStep : int { kTracing = 0, kSetting = 1, kEnded = 2 };

const char* StepName(int step) {
    switch (step) {
        case kTracing: return "the traced getter";
        case kSetting: return "the setter";
        case kEnded: return "its end";
        default: return "its start";
    }
}

// Loads with the trace settings written first; the library's thread takes
// them up and maps the memory log.
bool LoadTracingIntoMemoryLog() {
    if (ecDlog_SetLogLevel(4, nullptr) != 1 || ecDlog_SetLogMemSize(64, nullptr) != 1 ||
        ecDlog_SetLogType(kMemoryLogType, nullptr) != 1) {
        return false;
    }
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return false;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    std::uint64_t size = 0;
    // A load that succeeded does not yet mean the log is there, so this polls until status 1 comes
    // with a nonzero size.
    while (ecDlog_GetMemoryLogSts(&size, nullptr, nullptr) != 1 || size == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int CallAtOnce(SharedSteps& steps, int child) {
    int err = -1;
    // Recorded before the call, so that a child that never returns from it leaves its step for the
    // parent to name.
    steps.Set(child, kTracing);
    if (ecDlog_GetLogType(&err) != kMemoryLogType) return 1;
    steps.Set(child, kSetting);
    if (ecDlog_SetLogType(kMemoryLogType, &err) != 1) return 2;
    steps.Set(child, kEnded);
    return 0;
}

// Whether the child has stopped by the limit; it stays waitable.
bool AwaitStopped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    for (;;) {
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 when nothing has happened yet; info is zeroed each
        // round, so si_pid tells the two cases apart.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// The first failure decides the result; every one is written down.
class Failures {
 public:
    explicit Failures(const std::filesystem::path& file) : file_(file) {}
    void Note(ForkStormResult result, int child, const std::string& what) {
        std::lock_guard guard(lock_);
        file_ << "child " << child << ": " << what << "\n" << std::flush;
        if (result_ == kForkStormDone) result_ = result;
    }
    bool Any() {
        std::lock_guard guard(lock_);
        return result_ != kForkStormDone;
    }
    int Result() {
        std::lock_guard guard(lock_);
        return result_;
    }

 private:
    std::mutex lock_;
    std::ofstream file_;
    int result_ = kForkStormDone;
};

void ForkCallingChild(SharedSteps& steps, int child, Failures& failures) {
    testing_support::ChildProcess calling([&steps, child] { return CallAtOnce(steps, child); });
    const std::optional<int> code = calling.Wait(kLimit);
    if (!code) {
        failures.Note(kForkStormChildHung, child, std::string("hung in ") + StepName(steps.Get(child)));
    } else if (*code != 0) {
        failures.Note(kForkStormChildFailed, child, "ended with " + std::to_string(*code));
    }
}

// While the child is stopped, a setter of this process returns.
void ForkStoppedChild(int child, Failures& failures) {
    testing_support::ChildProcess stopped([] {
        ::raise(SIGSTOP);
        return 0;
    });
    if (!AwaitStopped(stopped.Pid())) {
        failures.Note(kForkStormChildFailed, child, "did not stop");
        return;
    }
    // Runs on its own thread so that the wait for it can be bounded. The future's destructor waits
    // for the setter to return, so the child has to be killed before this function ends.
    auto setting = std::async(std::launch::async, [] { return ecDlog_SetLogType(kMemoryLogType, nullptr); });
    const bool returned = setting.wait_for(kLimit) == std::future_status::ready;
    stopped.Kill();  // a setter still waiting goes on once the child is gone
    if (!returned) {
        failures.Note(kForkStormSetterHeldUp, child, "a setter of its parent waited while it was stopped");
    } else if (setting.get() != 1) {
        failures.Note(kForkStormChildFailed, child, "a setter of its parent failed while it was stopped");
    }
}

}  // namespace

int ForkStorm(const std::filesystem::path& dir, int children, int forkers) {
    SharedSteps steps(children);
    // Without forkers no child would be forked and the run would still count as done, so that is
    // refused before the load.
    if (!steps.Valid() || forkers <= 0 || !LoadTracingIntoMemoryLog()) return kForkStormParentFailed;
    Failures failures(dir / "storm-failures");
    {
        std::vector<std::jthread> busy;
        for (int t = 0; t < kTracers; ++t)
            busy.emplace_back([](std::stop_token stop) {
                while (!stop.stop_requested()) ecDlog_GetLogType(nullptr);
            });
        for (int s = 0; s < kSetters; ++s)
            busy.emplace_back([](std::stop_token stop) {
                while (!stop.stop_requested()) ecDlog_SetLogType(kMemoryLogType, nullptr);
            });
        // Declared after busy, so destroyed first: the block's end joins the forkers while the
        // busy threads still run, and only then asks those to stop. The unload follows once all of
        // them have ended.
        std::vector<std::jthread> forking;
        for (int f = 0; f < forkers; ++f)
            forking.emplace_back([&, f] {
                // Forkers take interleaved numbers: with 600 children and 4 forkers, forker 1
                // takes 1, 5, 9 and so on up to 597. Once a failure is noted, no forker starts
                // another child.
                for (int child = f; child < children && !failures.Any(); child += forkers) {
                    // Of 600 children, 75 stop themselves. With 4 forkers these all fall to forker
                    // 0, which alternates: 0 stops, 4 calls, 8 stops.
                    if (child % kStopEvery == 0) {
                        ForkStoppedChild(child, failures);
                    } else {
                        ForkCallingChild(steps, child, failures);
                    }
                }
            });
    }
    int err = -1;
    ecGn_UnloadDevices(&err);
    return failures.Result();
}

}  // namespace load_test

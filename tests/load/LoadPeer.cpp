// A second application process for the load tests, started by them with
// exec: it loads the devices of the instance root it inherits and reports
// through small files in a folder the test names.
//
//   load_peer hold <dir>         load, then unload when <dir>/<pid>.unload
//                                appears, end when <dir>/<pid>.exit appears;
//                                meanwhile, each time <dir>/<pid>.settle
//                                appears, take it away and report
//                                <dir>/<pid>.settled once a whole
//                                house-keeping pass has run after it
//   load_peer hold-downloading <dir>
//                                as hold, its house-keeping downloading the
//                                saved configurations for real (the other
//                                modes only record their downloads)
//   load_peer cycle <dir> <n>    n times load and unload; 0 when all succeeded
//   load_peer checked-cycle <dir> <n>
//                                as cycle, downloading for real, and after
//                                each load asks whether device 0 is loaded
//                                and each network configured; reports in
//                                <dir>/<pid>.checked how many loads found
//                                device 0, network 0, network 1 not
//   load_peer exit-loaded <dir>  load and end the process with the threads
//                                running and the devices loaded
//   load_peer member <dir>       as hold, with the library tracing into the
//                                shared memory log, whose mapped size (0
//                                when it was not mapped within 30 s) the
//                                load's report carries as a third number
//   load_peer initval <dir> <station> <unit> <count>
//                                load, report the initial-value mode of the
//                                output unit of that slave of network 0 and
//                                up to <count> bytes of its value, unload
//   load_peer write-analog <dir> <chan> <value>
//                                load; each time <dir>/<pid>.write appears,
//                                take it away, write <value> to analog output
//                                <chan> of network 0 and report "<result>
//                                <error>" in <dir>/<pid>.written; the mark is
//                                polled without sleeping, so the main thread
//                                sleeps only inside the write (waiting for
//                                the output mutex, say); unload and end as
//                                hold
//   load_peer download-loop <dir> <file>
//                                load, report as hold, then download <file>
//                                to network 0 with ecCfgFile_Download over
//                                and over until the test ends the process
//                                (it is killed inside a download); gives up
//                                after 120 s
//   load_peer dc-measure <dir>   load, report as hold, then measure the
//                                distributed clocks of network 0
//                                (ecNet_DCMeas_Start) and wait for the
//                                measurement's end
//   load_peer forked-cycle <dir> <children> <n>
//                                load nothing itself (an application that
//                                only has the library attached) and fork
//                                <children> children that each n times load,
//                                reach the board and unload, every unload
//                                leaving none of the library's threads; 0
//                                when every child succeeded, else the exit
//                                code of the first that did not (128 + the
//                                signal that ended it)
//   load_peer forked-busy <dir> <children> <wave>
//                                load, keep threads taking each of the
//                                library's process-wide locks, and fork
//                                <children> children, <wave> at a time, that
//                                each load, take the locks once and unload
//                                (see BusyForkPeer.h)
//   load_peer fork-storm <dir> <children> <forkers>
//                                load with the trace going to the memory log,
//                                keep threads tracing and writing settings,
//                                and fork <children> children from <forkers>
//                                threads that call the library at once or
//                                stop (see ForkStormPeer.h)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusyForkPeer.h"
#include "ChildProcess.h"
#include "DownloadLog.h"
#include "ForkStormPeer.h"
#include "HouseKeep.h"
#include "LibThreads.h"
#include "VexoEcatSdk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kAbandoned = 3;

std::string Mark(const fs::path& dir, const char* what) {
    return (dir / (std::to_string(::getpid()) + "." + what)).string();
}

void Report(const fs::path& dir, const char* what, const std::string& text) {
    const std::string final = Mark(dir, what);
    const std::string temporary = final + ".tmp";
    std::ofstream(temporary) << text << "\n";
    fs::rename(temporary, final);
}

// Waits for the test's mark; false when the test has gone away.
bool AwaitMark(const fs::path& dir, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(Mark(dir, what))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits for the test's unload mark, answering its settle requests: a
// house-keeping pass that was running when the request came (one that was
// marking a slave synchronised, say) has ended, and a whole one after it.
bool AwaitUnloadSettling(const fs::path& dir) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(Mark(dir, "unload"))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (fs::remove(Mark(dir, "settle"))) {
            const std::uint64_t until = vexo::_ecGn_HouseKeepPassCount() + 2;
            while (vexo::_ecGn_HouseKeepPassCount() < until) {
                if (std::chrono::steady_clock::now() >= deadline) return false;
                std::this_thread::sleep_for(1ms);
            }
            Report(dir, "settled", std::to_string(vexo::_ecGn_HouseKeepPassCount()));
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int Hold(const fs::path& dir, bool memoryLog = false) {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    std::string report = std::to_string(loaded) + " " + std::to_string(err);
    if (memoryLog) {
        // The settings are taken up by the library's thread, which then
        // maps the memory log.
        ecDlog_SetLogMemSize(64, nullptr);
        ecDlog_SetLogLevel(1, nullptr);
        ecDlog_SetLogType(3, nullptr);
        std::uint64_t size = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (ecDlog_GetMemoryLogSts(&size, nullptr, nullptr), size == 0) {
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(1ms);
        }
        report += " " + std::to_string(size);
    }
    Report(dir, "loaded", report);
    if (!AwaitUnloadSettling(dir)) return kAbandoned;
    ecGn_UnloadDevices(&err);
    Report(dir, "unloaded", std::to_string(load_test::CountLibThreads()));
    return AwaitMark(dir, "exit") ? kOk : kAbandoned;
}

int CheckedCycle(const fs::path& dir, int rounds) {
    int deviceUnloaded = 0;
    int unconfigured[2] = {};
    for (int i = 0; i < rounds; ++i) {
        int err = -1;
        if (ecGn_LoadDevice(&err) != 1 || err != 0) return kFailed;
        if (ecGn_IsDevLoaded(0, &err) != 1) ++deviceUnloaded;
        const int networks = std::min(ecGn_GetNumNetworks(&err), 2);
        for (int n = 0; n < networks; ++n) unconfigured[n] += ecNet_IsBootCompt(n, nullptr) != 1;
        if (ecGn_UnloadDevices(&err) != 1 || err != 0) return kFailed;
    }
    Report(dir, "checked",
           std::to_string(deviceUnloaded) + " " + std::to_string(unconfigured[0]) + " " + std::to_string(unconfigured[1]));
    return kOk;
}

int DownloadOverAndOver(const fs::path& dir, const std::string& file) {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    Report(dir, "loaded", std::to_string(loaded) + " " + std::to_string(err));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) ecCfgFile_Download(file.c_str(), 0, 0, &err);
    return kAbandoned;
}

int MeasureClocks(const fs::path& dir) {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    Report(dir, "loaded", std::to_string(loaded) + " " + std::to_string(err));
    if (ecNet_DCMeas_Start(0, &err) != 1) return kFailed;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ecNet_DCMeas_GetStatus(0, nullptr) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return kAbandoned;
        std::this_thread::sleep_for(1ms);
    }
    return ecNet_DCMeas_GetStatus(0, nullptr) == 1 ? kOk : kFailed;
}

int Cycle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        int err = -1;
        if (ecGn_LoadDevice(&err) != 1 || err != 0) return kFailed;
        if (ecGn_GetNumDevices(&err) != 1) return kFailed;
        if (ecGn_UnloadDevices(&err) != 1 || err != 0) return kFailed;
    }
    return kOk;
}

// Exit codes of a forked child's failing step.
enum ForkedChildFailure : int {
    kLoadFailed = 10,
    kThreadsNotRunning = 11,
    kBoardNotReached = 12,
    kUnloadFailed = 13,
    kThreadsLeftRunning = 14,
};

int ForkedChildCycles(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        int err = -1;
        if (ecGn_LoadDevice(&err) != 1 || err != 0) return kLoadFailed;
        if (load_test::CountLibThreads() != 2) return kThreadsNotRunning;
        // The firmware's version comes from the board.
        TEcVerInfo firmware{};
        ecNet_GetVerInfo(0, nullptr, nullptr, &firmware, &err);
        if (err != 0 || std::ranges::all_of(firmware.CurVer, [](std::uint16_t part) { return part == 0; }))
            return kBoardNotReached;
        if (ecGn_UnloadDevices(&err) != 1 || err != 0) return kUnloadFailed;
        // A joined thread can stay listed for a moment after its end.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (load_test::CountLibThreads() != 0) {
            if (std::chrono::steady_clock::now() >= deadline) return kThreadsLeftRunning;
            std::this_thread::sleep_for(1ms);
        }
    }
    return kOk;
}

int ForkedCycles(int children, int rounds) {
    std::vector<std::unique_ptr<testing_support::ChildProcess>> forked;
    for (int c = 0; c < children; ++c)
        forked.push_back(std::make_unique<testing_support::ChildProcess>([rounds] { return ForkedChildCycles(rounds); }));
    int result = kOk;
    for (auto& child : forked) {
        const std::optional<int> code = child->Wait(120s);
        if (result == kOk) result = code.value_or(kAbandoned);
    }
    return result;
}

int ExitLoaded(const fs::path& dir) {
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1 || load_test::CountLibThreads() != 2) return kFailed;
    Report(dir, "loaded", "1 0");
    return kOk;  // the library's threads still run; exit must end them
}

int InitVal(const fs::path& dir, int station, int unit, int count) {
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1) return kFailed;
    const auto address = static_cast<std::uint16_t>(station);
    std::string text = std::to_string(ecSlv_OutPDO_GetInitValMode(0, address, static_cast<std::uint8_t>(unit), &err));
    std::uint8_t value[255] = {};
    const int delivered = ecSlv_OutPDO_GetInitVal(0, address, static_cast<std::uint8_t>(unit), 0, count, value, &err);
    for (int i = 0; i < delivered; ++i) text += " " + std::to_string(value[i]);
    Report(dir, "initval", text);
    ecGn_UnloadDevices(&err);
    return kOk;
}

int WriteAnalogOnRequest(const fs::path& dir, std::uint32_t chan, std::int32_t value) {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    Report(dir, "loaded", std::to_string(loaded) + " " + std::to_string(err));
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!fs::exists(Mark(dir, "unload"))) {
        if (std::chrono::steady_clock::now() >= deadline) return kAbandoned;
        if (!fs::remove(Mark(dir, "write"))) {
            std::this_thread::yield();
            continue;
        }
        err = -1;
        const int written = ecaoSetChanVal_I(0, chan, value, &err);
        Report(dir, "written", std::to_string(written) + " " + std::to_string(err));
    }
    ecGn_UnloadDevices(&err);
    return AwaitMark(dir, "exit") ? kOk : kAbandoned;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return kUsage;
    const std::string mode = argv[1];
    const fs::path dir = argv[2];
    const bool realDownloads = mode == "hold-downloading" || mode == "checked-cycle";
    load_test::RecordDownloadsTo(dir / "downloads", /*forwardToLoader=*/realDownloads);
    if (mode == "hold" || mode == "hold-downloading") return Hold(dir);
    if (mode == "member") return Hold(dir, true);
    if (mode == "checked-cycle" && argc == 4) return CheckedCycle(dir, std::atoi(argv[3]));
    if (mode == "cycle" && argc == 4) return Cycle(std::atoi(argv[3]));
    if (mode == "forked-cycle" && argc == 5) return ForkedCycles(std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "forked-busy" && argc == 5)
        return load_test::ForkAmongBusyThreads(dir, std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "fork-storm" && argc == 5) return load_test::ForkStorm(dir, std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "exit-loaded") return ExitLoaded(dir);
    if (mode == "download-loop" && argc == 4) return DownloadOverAndOver(dir, argv[3]);
    if (mode == "dc-measure") return MeasureClocks(dir);
    if (mode == "write-analog" && argc == 5)
        return WriteAnalogOnRequest(dir, static_cast<std::uint32_t>(std::atoi(argv[3])), std::atoi(argv[4]));
    if (mode == "initval" && argc == 6) return InitVal(dir, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    return kUsage;
}

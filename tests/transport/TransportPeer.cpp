// An application process for the transport tests, started by them with
// exec on the instance root it inherits.
//
//   transport_peer load               loads the devices; 0 when that succeeded
//   transport_peer load-report <file> loads the devices, writes "<result>
//                                     <error> <boards>" to <file>, unloads
//   transport_peer fork-loaded <dir>  loads, forks and ends at once without
//                                     unloading; the child waits for its
//                                     parent's end, sends a board command on
//                                     the inherited handle, unloads, writes
//                                     "<result> <error> <unload result>
//                                     <unload error>" to <dir>/child.result
//                                     and ends the way an application does
//                                     (exit, the library attached); its pid
//                                     is in <dir>/child.pid
//   transport_peer compare-notify <vxc> <file>
//                                     loads, downloads network 0's saved
//                                     configuration <vxc>, brings it to OP,
//                                     has a function called when axis 0
//                                     crosses 5.0 upwards, moves it to 10.0,
//                                     writes "<handler result> <error>
//                                     <calls>" to <file> (calls: once the
//                                     first came, or 60 s passed) and unloads

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "VexoEcatSdk.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Set in a child forked from a process whose library threads were running.
bool g_forkedChild = false;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    std::ofstream(temporary) << text << "\n";
    std::filesystem::rename(temporary, path);
}

int Load() {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    std::fprintf(stderr, "transport_peer: ecGn_LoadDevice %d, error %d\n", loaded, err);
    return loaded == 1 && err == 0 ? kOk : kFailed;
}

int LoadReport(const std::filesystem::path& file) {
    int err = -1;
    const int loaded = ecGn_LoadDevice(&err);
    const int boards = ecGn_GetNumDevices(nullptr);
    WriteFile(file, std::to_string(loaded) + " " + std::to_string(err) + " " + std::to_string(boards));
    ecGn_UnloadDevices(&err);
    return kOk;
}

int ForkLoaded(const std::filesystem::path& dir) {
    if (Load() != kOk) return kFailed;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return kFailed;
    if (child > 0) {
        WriteFile(dir / "child.pid", std::to_string(child));
        ::_exit(kOk);  // ends without unloading: the child still holds the socket
    }
    g_forkedChild = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::getppid() == parent) {
        if (std::chrono::steady_clock::now() >= deadline) return kFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int err = 0;
    const int result = ecGn_DbgTempCmd(0, 1, 2, 3, &err);
    int unloadErr = -1;
    const int unloaded = ecGn_UnloadDevices(&unloadErr);
    WriteFile(dir / "child.result", std::to_string(result) + " " + std::to_string(err) + " " +
                                        std::to_string(unloaded) + " " + std::to_string(unloadErr));
    return kOk;  // exit runs the library's detach
}

std::atomic<int> g_compareCalls{0};
void CountCompareCall(std::uint64_t) { ++g_compareCalls; }

bool AwaitTrue(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int CompareNotify(const char* vxc, const std::filesystem::path& file) {
    int err = -1;
    if (ecGn_LoadDevice(&err) != 1 || !ecCfgFile_Download(vxc, 0, 0, &err) || ecNet_SetAlState(0, 8, &err) <= 0 ||
        !AwaitTrue([] { return ecNet_GetAlState(0, nullptr) == 8; })) {
        std::fprintf(stderr, "transport_peer: network 0 not in OP, error %d\n", err);
        return kFailed;
    }
    // Axis 0 in thousandths of a user unit, 50 units/s, powered.
    if (!ecmSxCfg_SetUnitDist(0, 0, 1000.0, &err) || !ecmSxCfg_SetUnitSpeed(0, 0, 1000.0, &err) ||
        ecmSxCfg_SetSpeedPatt(0, 0, 0, 0.0, 0.0, 50.0, 500.0, 500.0, &err) <= 0 || ecmSxCtl_SetSvon(0, 0, 1, &err) <= 0 ||
        !AwaitTrue([] { return ecmSxCtl_GetSvon(0, 0, nullptr) == 1; }) ||
        !ecmSxCmpOne_SetCondition(0, 0, 0, 1, 5.0, &err) || !ecmSxCmpOne_SetEnable(0, 0, 1, &err)) {
        std::fprintf(stderr, "transport_peer: axis 0 not ready, error %d\n", err);
        return kFailed;
    }
    int handlerErr = -1;
    const int handler = ecmSxCmpOne_SetHandler(0, 0, 3, reinterpret_cast<intptr_t>(&CountCompareCall), 0, 0, &handlerErr);
    if (!ecmSxMot_MoveTo(0, 0, 10.0, &err) || !AwaitTrue([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; })) {
        std::fprintf(stderr, "transport_peer: the move failed, error %d\n", err);
        return kFailed;
    }
    if (handler == 1) AwaitTrue([] { return g_compareCalls.load() > 0; });
    WriteFile(file, std::to_string(handler) + " " + std::to_string(handlerErr) + " " + std::to_string(g_compareCalls.load()));
    ecGn_UnloadDevices(&err);
    return kOk;
}

}  // namespace

// Leak checking at exit (sanitizer builds) is off in the forked child: what
// the parent's threads had under way at the fork (their buffers and
// strings) is copied into the child without the threads, so nothing there
// can ever free it.
extern "C" int __lsan_is_turned_off() { return g_forkedChild ? 1 : 0; }

int main(int argc, char** argv) {
    if (argc < 2) return kUsage;
    const std::string mode = argv[1];
    if (mode == "load") return Load();
    if (mode == "load-report" && argc == 3) return LoadReport(argv[2]);
    if (mode == "fork-loaded" && argc == 3) return ForkLoaded(argv[2]);
    if (mode == "compare-notify" && argc == 4) return CompareNotify(argv[2], argv[3]);
    return kUsage;
}

// Loads the shared library with dlopen, as a plug-in host would, optionally
// loads the devices, and unloads the library with dlclose. Exits 0 when the
// library's threads are gone and the library is unmapped afterwards.
//
//   load_dlclose_peer <library> load|noload

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "LibThreads.h"

namespace {

constexpr int kOk = 0;
constexpr int kUsage = 2;
constexpr int kOpenFailed = 3;
constexpr int kLoadFailed = 4;
constexpr int kThreadsLeft = 5;
constexpr int kStillMapped = 6;

bool IsMapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return kUsage;
    const std::string library = argv[1];
    const bool load = std::string(argv[2]) == "load";

    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return kOpenFailed;
    if (load) {
        using LoadFn = std::uint8_t (*)(int*);
        auto loadDevice = reinterpret_cast<LoadFn>(dlsym(handle, "ecGn_LoadDevice"));
        int err = -1;
        if (loadDevice == nullptr || loadDevice(&err) != 1 || err != 0) return kLoadFailed;
        if (load_test::CountLibThreads() != 2) return kLoadFailed;
    }
    dlclose(handle);
    if (load_test::CountLibThreads() != 0) return kThreadsLeft;
    if (IsMapped(library)) return kStillMapped;
    return kOk;
}

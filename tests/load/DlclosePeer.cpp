// Loads the shared library with dlopen, as a plug-in host would, optionally
// loads the devices, and unloads the library with dlclose. Exits 0 when the
// library's threads are gone and the library is unmapped afterwards, and,
// with a count of rounds, when that many rounds left no file descriptor
// open.
//
//   load_dlclose_peer <library> load|noload [rounds]

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "LibThreads.h"

namespace {

constexpr int kOk = 0;
constexpr int kUsage = 2;
constexpr int kOpenFailed = 3;
constexpr int kLoadFailed = 4;
constexpr int kThreadsLeft = 5;
constexpr int kStillMapped = 6;
constexpr int kDescriptorsLeft = 7;

bool IsMapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

std::ptrdiff_t CountOpenDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
}

// One dlopen, optional device load, dlclose; kOk when nothing is left.
int Round(const std::string& library, bool load) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return kUsage;
    const std::string library = argv[1];
    const bool load = std::string(argv[2]) == "load";
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 1;
    if (rounds < 1) return kUsage;

    // The first round opens what the process keeps for good whoever loads
    // it (the C library's own files); the rounds after it must leave the
    // count where it was.
    if (const int result = Round(library, load); result != kOk) return result;
    const std::ptrdiff_t before = CountOpenDescriptors();
    for (int round = 1; round < rounds; ++round) {
        if (const int result = Round(library, load); result != kOk) return result;
    }
    return CountOpenDescriptors() == before ? kOk : kDescriptorsLeft;
}

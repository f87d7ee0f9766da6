#pragma once
// The load peer's "forked-busy" mode: an application with the devices loaded
// whose threads keep taking each process-wide lock of the library while it
// forks children that each load, take the same locks once and unload.

#include <filesystem>

namespace load_test {

// Exit codes of the mode: 0 when every child ended with 0 in time.
enum BusyForkResult : int {
    kBusyForkChildrenDone = 0,
    kBusyForkParentLoadFailed = 1,
    kBusyForkChildHung = 20,  // <dir>/child-failures names the step of each
    kBusyForkChildFailed = 21,
};

// Forks `children` children, `wave` at a time, among the busy threads.
int ForkAmongBusyThreads(const std::filesystem::path& dir, int children, int wave);

}  // namespace load_test

#pragma once
// The load peer's "fork-storm" mode: an application with the devices loaded
// and the call trace going to the memory log, whose threads keep calling
// traced exports and writing the trace settings while several other threads
// fork children. Most children call the library at once (a traced getter,
// then a setter); every eighth stops itself as it starts, and while it stays
// stopped the thread that forked it writes a setting.

#include <filesystem>

namespace load_test {

// Exit codes of the mode: 0 when every child ended in time and every setter
// returned while its stopped child stayed stopped. <dir>/storm-failures
// names each failure.
enum ForkStormResult : int {
    kForkStormDone = 0,
    kForkStormParentFailed = 1,  // the load, or the trace did not start
    kForkStormChildHung = 30,
    kForkStormSetterHeldUp = 31,
    kForkStormChildFailed = 32,
};

// Forks `children` children from `forkers` threads.
int ForkStorm(const std::filesystem::path& dir, int children, int forkers);

}  // namespace load_test

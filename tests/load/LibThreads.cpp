/*
 * Walks the process's task directory and matches each thread's comm name exactly.
 */
#include "LibThreads.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace load_test {

int CountLibThreads(pid_t pid) {
    int count = 0;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With ec, a missing process gives an empty range, so 0.
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread gone since the listing leaves name empty and isn't counted.
        std::getline(comm, name);
        if (name == "vexo-housekeep" || name == "vexo-queuefeed") ++count;
    }
    return count;
}

}  // namespace load_test

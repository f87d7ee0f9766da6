#pragma once
// A record of the saved-configuration downloads the house-keeping duty
// starts, shared by every process of a test: each download appends one line
// "<pid> <board index> <port>" to a file under the instance root.

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace load_test {

struct Download {
    pid_t pid;
    int boardIdx;
    int port;
    int error;  // what the real loader reported; 0 when it was not asked
};

// Replaces the library's loader with one that appends to `file` and only
// marks the board configured; with `forwardToLoader` the real loader runs
// and its error is recorded.
void RecordDownloadsTo(const std::filesystem::path& file, bool forwardToLoader = false);
std::vector<Download> ReadDownloads(const std::filesystem::path& file);
// Downloads of one network, optionally by one process only.
std::size_t CountDownloads(const std::filesystem::path& file, int boardIdx, int port, pid_t pid = 0);

}  // namespace load_test

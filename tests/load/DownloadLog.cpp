/*
 * Puts a function in place of the library's saved-configuration loader that appends one line per
 * call to a file, and reads such a file back as records to count. RecordDownloadsTo fills two
 * file-wide variables before it installs the function, so the first call finds them set. The
 * variables are each process's own; the file is what processes share.
 */
#include "DownloadLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "SavedCfgDownload.h"
#include "WdmMgr.h"
#include "network/CfgFileLoad.h"
#include "network/HostCfgFlag.h"

namespace load_test {
namespace {

std::string g_file;
bool g_forward = false;

// Leaves on the board what a download's host-table build leaves: the board's
// "host tables built" flag (command 25).
void MarkBoardConfigured(int boardIdx, int port) {
    const CWdmMgr& mgr = vexo::WdmMgr();
    for (const vexo::NetMapPair& pair : mgr.NetMap()) {
        // Board and port must both match; nets on the board's other ports keep their flag as it
        // is.
        if (mgr.GetBoardIdx(pair.net) == boardIdx && mgr.GetPortIdx(pair.net) == port)
            vexo::_ecNet_SetHostCfgFlag(pair.net, 1, nullptr);
    }
}

std::uint8_t RecordingLoader(const char* path, int boardIdx, int port, int* err) {
    int error = 0;
    std::uint8_t result = 1;
    if (g_forward) {
        result = vexo::_ecCfgFile_Load(path, boardIdx, port, &error);
    } else {
        MarkBoardConfigured(boardIdx, port);
    }
    char line[64];
    // ReadDownloads takes the four numbers back in this order. Four ints of at most 11 characters,
    // three spaces and the newline make 48, which fits the buffer.
    const int length = std::snprintf(line, sizeof line, "%d %d %d %d\n", static_cast<int>(::getpid()), boardIdx, port, error);
    // One write of a short line with O_APPEND lands whole, whichever process writes.
    const int fd = ::open(g_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
        ::close(fd);
    }
    if (err != nullptr) *err = error;
    return result;
}

}  // namespace

void RecordDownloadsTo(const std::filesystem::path& file, bool forwardToLoader) {
    g_file = file.string();
    g_forward = forwardToLoader;
    vexo::_ecGn_SetSavedCfgLoader(&RecordingLoader);
}

std::vector<Download> ReadDownloads(const std::filesystem::path& file) {
    std::vector<Download> downloads;
    // A file not yet written gives an empty list, so the count can be polled before the first
    // download.
    std::ifstream in(file);
    Download d{};
    while (in >> d.pid >> d.boardIdx >> d.port >> d.error) downloads.push_back(d);
    return downloads;
}

std::size_t CountDownloads(const std::filesystem::path& file, int boardIdx, int port, pid_t pid) {
    std::size_t count = 0;
    for (const Download& d : ReadDownloads(file))
        if (d.boardIdx == boardIdx && d.port == port && (pid == 0 || d.pid == pid)) ++count;
    return count;
}

}  // namespace load_test

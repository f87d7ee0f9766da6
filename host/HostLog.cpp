/*
 * Writes log lines to one descriptor under one mutex and counts, per user, those that clients
 * bring about. A thread-local user, set by ClientScope, decides whether WriteForCurrent applies
 * the limit or writes freely. Lines over the limit are only counted until a later line or Flush
 * reports them.
 */
#include "HostLog.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {
namespace {

thread_local std::optional<uid_t> currentClient;

}  // namespace

HostLog::HostLog(int fd, std::function<Clock::time_point()> now) : fd_(fd), now_(std::move(now)) {}

HostLog& HostLog::Standard() {
  static HostLog log(STDERR_FILENO);
  return log;
}

// The user set before is kept and put back by the destructor, so scopes may nest but must end in
// reverse order on the thread that opened them.
HostLog::ClientScope::ClientScope(uid_t user) : outer_(std::exchange(currentClient, user)) {}

HostLog::ClientScope::~ClientScope() { currentClient = outer_; }

void HostLog::Write(std::string_view line) {
  std::lock_guard lock(mutex_);
  WriteLocked(line);
}

void HostLog::WriteForClient(uid_t user, std::string_view line) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  Window& window = windows_[user];
  // With eight lines inside one second, five are written and three counted; the first line after
  // that second reports "left out 3" and then opens a new window.
  if (now - window.start >= kWindow) {
    SummariseLocked(user, window);
    window = Window{now};
  }
  if (window.written < kLinesPerWindow) {
    ++window.written;
    WriteLocked(line);
  } else {
    ++window.leftOut;
  }
}

void HostLog::WriteForCurrent(std::string_view line) {
  if (currentClient) {
    WriteForClient(*currentClient, line);
  } else {
    Write(line);
  }
}

void HostLog::Flush(bool all) {
  const Clock::time_point now = now_();
  std::lock_guard lock(mutex_);
  for (auto entry = windows_.begin(); entry != windows_.end();) {
    auto& [user, window] = *entry;
    if (!all && now - window.start < kWindow) {
      ++entry;
      continue;
    }
    SummariseLocked(user, window);
    entry = windows_.erase(entry);  // a user's next line opens a new window
  }
}

void HostLog::SummariseLocked(uid_t user, Window& window) {
  if (window.leftOut == 0) return;
  WriteLocked("vexoecatd: left out " + std::to_string(window.leftOut) + " more line(s) brought about by clients of user " +
              std::to_string(user));
  window.leftOut = 0;
}

void HostLog::WriteLocked(std::string_view line) {
  std::string whole(line);
  if (whole.empty() || whole.back() != '\n') whole += '\n';
  // A write may take only part of the line, so the loop goes on from the first byte not yet
  // written.
  for (std::size_t written = 0; written < whole.size();) {
    const ssize_t done = ::write(fd_, whole.data() + written, whole.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // nowhere to log to: the line is lost, nothing else
    written += static_cast<std::size_t>(done);
  }
}

}  // namespace host

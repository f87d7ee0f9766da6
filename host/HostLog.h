#pragma once
// The host's log: its standard error. Each line goes out whole, in one
// write under one lock, so the lines of concurrent threads never mix.
//
// Lines a client brings about (a client dropped, a request that did not
// complete, what the driver writes while it serves the client's requests)
// are held to kLinesPerWindow per kWindow for each client user: the lines
// beyond are counted, and one line says how many were left out once the
// window has passed (Flush, which the host runs on its tick, or the
// client's next line). The host's own lines are never held back.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class HostLog {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLinesPerWindow = 5;
  static constexpr std::chrono::seconds kWindow{1};

  // Writes to `fd`; `now` tells the time (tests give their own).
  explicit HostLog(int fd, std::function<Clock::time_point()> now = Clock::now);
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // The log on standard error that the host writes.
  static HostLog& Standard();

  // A line of the host's own; `line` without its line end.
  void Write(std::string_view line);
  // A line that a client of `user` brought about.
  void WriteForClient(uid_t user, std::string_view line);
  // A line for the client the calling thread serves (ClientScope), or the
  // host's own when it serves none.
  void WriteForCurrent(std::string_view line);
  // Says how many lines were left out in the windows that have passed;
  // `all`: in every window, passed or not (the host stops).
  void Flush(bool all = false);

  // While one lives, what the calling thread writes through
  // WriteForCurrent counts as the client `user`'s.
  class ClientScope {
   public:
    explicit ClientScope(uid_t user);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

   private:
    std::optional<uid_t> outer_;
  };

 private:
  struct Window {
    Clock::time_point start;
    std::size_t written = 0;
    std::size_t leftOut = 0;
  };

  void WriteLocked(std::string_view line);  // with mutex_
  void SummariseLocked(uid_t user, Window& window);  // with mutex_

  const int fd_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<uid_t, Window> windows_;
};

}  // namespace host

#pragma once
// The control socket of the simulated machine: "<root>/dev/vexoecat-sim",
// open to the host's own user and group only, like the device sockets. A
// client (the vexoecat-sim tool) connects, sends one command line and
// reads the reply until the host ends it: "ok" or "error" on the first
// line, then what the command says. Served on the host's thread pool.
//
// Sessions are bounded in time and in number, so that control clients can
// never take the descriptors the device sockets need: one that has not
// sent its line within `requestTime` is closed, and one that comes while
// `maxSessions` are open is answered "error" at once and closed. A line
// longer than kMaxLine is answered "error" as soon as that shows; what the
// client sends after its line is read and dropped until it closes (within
// `requestTime`), so that it always reads the whole answer.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "HostFolder.h"
#include "IoService.h"
#include "OwnedFd.h"

namespace host {

inline constexpr std::string_view kMachineControlSocketName = "vexoecat-sim";

struct MachineControlLimits {
  // Sessions open at once.
  std::size_t maxSessions = 16;
  // How long a client may take to send its line, and to close after the answer.
  std::chrono::milliseconds requestTime{5000};
};

class MachineControlServer {
 public:
  struct Reply {
    bool ok = false;
    std::string text;
  };
  // Carries out one command line (without its line end).
  using Handler = std::function<Reply(std::string_view line)>;
  // Longest command line taken.
  static constexpr std::size_t kMaxLine = 1024;
  using Limits = MachineControlLimits;

  // Binds the socket at `place` and starts accepting. Throws std::system_error.
  MachineControlServer(FolderEntry place, gid_t group, std::shared_ptr<IoService> io, Handler handler,
                       Limits limits = {});
  ~MachineControlServer();
  MachineControlServer(const MachineControlServer&) = delete;
  MachineControlServer& operator=(const MachineControlServer&) = delete;

  // Stops accepting, removes the socket and closes every connection. Idempotent.
  void Stop();
  std::filesystem::path SocketPath() const { return place_.Path(); }

 private:
  struct Session {
    OwnedFd fd;
    std::uint64_t token = 0;
    std::string request;
    bool answered = false;  // what comes now is read and dropped
    std::chrono::steady_clock::time_point since;
  };

  void OnAcceptable();
  // Answers a client that comes while the sessions are at their bound, and closes it.
  static void Refuse(OwnedFd client);
  void OnReadable(const std::shared_ptr<Session>& session);
  static Reply TooLong();
  // The answer to one command line (without its line end).
  Reply RunLine(std::string_view line);
  // Answers; the session ends when the client closes.
  void Answer(const std::shared_ptr<Session>& session, const Reply& reply);
  void Close(const std::shared_ptr<Session>& session);
  void Tick();

  FolderEntry place_;
  std::shared_ptr<IoService> io_;
  Handler handler_;
  const Limits limits_;
  OwnedFd listener_;
  std::uint64_t listenToken_ = 0;
  std::uint64_t tickId_ = 0;
  std::mutex mutex_;
  std::map<Session*, std::shared_ptr<Session>> sessions_;
  bool acceptPaused_ = false;  // out of descriptors: resumed by the tick
  bool stopped_ = false;
};

}  // namespace host

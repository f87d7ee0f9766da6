#include "ServedRoot.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <string>

#include "HostPresence.h"
#include "HostRoot.h"
#include "MachineControlServer.h"
#include "Refusal.h"
#include "SocketInFolder.h"
#include "UniqueFd.h"

namespace host {
namespace {

// The process serving the root's control socket, where this user may
// connect to it (reached beneath its folder, whatever the root's length).
std::optional<pid_t> ServingProcess(const std::filesystem::path& root) {
  const vexo::UniqueFd folder(::open((root / "dev").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const vexo::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!folder.Valid() || !probe.Valid() ||
      vexo::ConnectInFolder(probe.Get(), folder.Get(), std::string(kMachineControlSocketName), /*followLink=*/false) !=
          0) {
    return std::nullopt;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(probe.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return std::nullopt;
  return peer.pid;
}

}  // namespace

void RefuseIfServed(const std::filesystem::path& root) {
  const vexo::UniqueFd folder(::open(DeviceInterfaceFolder(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid() || !vexo::IsServed(folder.Get())) return;  // none is there to tell, or none serves it
  const std::optional<pid_t> other = ServingProcess(root);
  const std::string process = other ? " (process " + std::to_string(*other) + ")" : std::string();
  const std::string stop = other ? "stop it first (kill " + std::to_string(*other) + ")" : "stop it first";
  throw Refusal(EADDRINUSE, "refusing to serve from " + root.string() + ": another host serves it already" + process +
                                ". Use that host, or " + stop + ", or serve from another root (--root DIR)");
}

}  // namespace host

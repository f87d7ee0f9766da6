#include "ServedRoot.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "HostPresence.h"
#include "HostRoot.h"
#include "MachineControlServer.h"
#include "Refusal.h"
#include "UniqueFd.h"

namespace host {
namespace {

// The process serving the root's control socket, where this user may
// connect to it.
std::optional<pid_t> ServingProcess(const std::filesystem::path& root) {
  const std::string path = (root / "dev" / std::string(kMachineControlSocketName)).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const vexo::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid() || ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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

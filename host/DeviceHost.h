#pragma once
// The serving side of the driver host: one DeviceServer per device, all in
// the device interface folder of one instance root, all served by one pool
// of threads and within one bound of buffered replies. Tests embed it with
// their own devices; vexoecatd embeds it with the driver's.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AccessRights.h"
#include "Connection.h"
#include "DeviceServer.h"
#include "IoService.h"
#include "FolderChanges.h"
#include "MachineControlServer.h"
#include "UniqueFd.h"

namespace host {

class DeviceHost {
 public:
  // Creates the instance root's folders, open to this user and `group`
  // only (by default this process's group). Throws Refusal when they cannot
  // be had so or another host serves the root, std::system_error when the
  // threads cannot be started; either way the folders it made are gone
  // again, and those it found have their access back.
  explicit DeviceHost(std::filesystem::path root, ConnectionLimits limits = {},
                      std::optional<gid_t> group = std::nullopt);
  ~DeviceHost();
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  // Publishes a device; it must outlive the host (or Stop). Throws
  // std::system_error when its socket cannot be created.
  DeviceServer& Serve(wdm::DeviceObject& device);
  // Publishes the control socket of the simulated machine,
  // "<root>/dev/vexoecat-sim", with the device sockets' access, its
  // commands carried out by `handler`. Throws std::system_error when the
  // socket cannot be created.
  MachineControlServer& ServeMachineControl(MachineControlServer::Handler handler,
                                            MachineControlServer::Limits limits = {});
  // Stops every server: sockets removed, every handle closed; then the
  // threads end and the root no longer counts as served
  // (HostPresence.h). Idempotent.
  void Stop();
  // Stops, removes again the folders the constructor made and gives those
  // it found their access back: for a start that fails after the host was
  // made (a socket it cannot publish).
  void Withdraw();

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path InterfaceFolder() const;
  const std::vector<std::unique_ptr<DeviceServer>>& Servers() const { return servers_; }

  // What serving costs now: the pool's threads and the reply bytes waiting
  // for their clients.
  std::size_t ThreadCount() const { return io_->ThreadCount(); }
  std::size_t BufferedReplyBytes() const { return budget_->Used(); }
  const ConnectionLimits& Limits() const { return limits_; }

 private:
  std::filesystem::path root_;
  ServedFolders folders_;  // the sockets' folders, held
  ConnectionLimits limits_;
  gid_t group_;
  std::shared_ptr<IoService> io_;
  std::shared_ptr<ReplyBudget> budget_;
  std::vector<std::unique_ptr<DeviceServer>> servers_;
  std::unique_ptr<MachineControlServer> machineControl_;
  FolderChanges changes_;      // by this start
  vexo::UniqueFd servedMark_;  // held while serving
  std::uint64_t logTick_ = 0;
};

}  // namespace host

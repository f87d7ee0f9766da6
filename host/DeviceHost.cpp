/*
 * Sets up one instance root and serves devices from it: the constructor prepares the folders, then
 * takes the mark that shows the root as served. Serve and ServeMachineControl add servers that
 * share one thread pool. Stop ends the servers, then the pool, then gives up the mark; Withdraw
 * also undoes the folder changes.
 */
#include "DeviceHost.h"

#include <sys/resource.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "AccessRights.h"
#include "HostPresence.h"
#include "HostLog.h"
#include "HostRoot.h"
#include "Refusal.h"
#include "ServedRoot.h"

namespace host {
namespace {

// Every open handle holds a few descriptors (its socket, the client's
// process and memory): the soft limit is raised to what the system allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

DeviceHost::DeviceHost(std::filesystem::path root, ConnectionLimits limits, std::optional<gid_t> group)
    : root_(std::move(root)),
      limits_(limits),
      group_(group.value_or(::getegid())),
      io_(std::make_shared<IoService>(limits.maxThreads, limits.tick, limits.slowDispatch)),
      budget_(std::make_shared<ReplyBudget>(limits.maxBufferedTotal)) {
  RaiseDescriptorLimit();
  try {
    folders_ = PrepareInstanceFolders(root_, group_, group.has_value(), changes_);
    servedMark_ = vexo::MarkServed(folders_.devices->fd.Get());
    if (!servedMark_.Valid()) {
      // Saved first, since the calls below may overwrite errno before the message is built.
      const int error = errno;
      RefuseIfServed(root_);  // another host came first
      throw Refusal(error, "cannot serve from " + root_.string() + ": cannot hold " + InterfaceFolder().string() +
                               " (" + SystemSays(error) + "). Serve from another root (--root DIR)");
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder changes are undone
    // here.
    changes_.UndoAll();
    throw;
  }
  // The lines of clients left out of the log are summed up as their windows pass.
  logTick_ = io_->AddTick([] { HostLog::Standard().Flush(); });
}

DeviceHost::~DeviceHost() { Stop(); }

std::filesystem::path DeviceHost::InterfaceFolder() const { return DeviceInterfaceFolder(root_); }

DeviceServer& DeviceHost::Serve(wdm::DeviceObject& device) {
  // Pool and reply budget are common to all servers, but each device gets its own HandleSlots: by
  // default, 256 handles open on one device use up none of another's.
  Connection::Shared shared{io_, budget_, std::make_shared<HandleSlots>(limits_), limits_};
  // Held by pointer, so the returned reference stays valid when the vector grows.
  servers_.push_back(std::make_unique<DeviceServer>(device, folders_.devices, group_, std::move(shared)));
  return *servers_.back();
}

MachineControlServer& DeviceHost::ServeMachineControl(MachineControlServer::Handler handler,
                                                      MachineControlServer::Limits limits) {
  machineControl_ = std::make_unique<MachineControlServer>(
      FolderEntry{folders_.dev, std::string(kMachineControlSocketName)}, group_, io_, std::move(handler), limits);
  return *machineControl_;
}

void DeviceHost::Withdraw() {
  Stop();
  changes_.UndoAll();
}

void DeviceHost::Stop() {
  if (machineControl_) machineControl_->Stop();
  // Each server waits here for its connections to close, which takes pool threads, so the pool
  // must still be running.
  for (auto& server : servers_) server->Stop();
  io_->RemoveTick(logTick_);
  io_->Stop();
  servedMark_.Reset();
  HostLog::Standard().Flush(true);
}

}  // namespace host

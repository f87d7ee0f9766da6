/*
 * Runs a Unix-domain stream socket in the place of a named pipe, served by one background thread.
 * The constructor binds, listens and starts the thread, which loops in Serve over the wake pipe,
 * the listener and the clients; ReadFrom turns their bytes into stored messages. The mutex guards
 * the messages, the connection count and the acknowledge flag, which callers reach from other
 * threads. The destructor wakes the thread and joins it before the descriptors it polls are
 * closed.
 */
#include "NamedPipeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "LogViewerPipe.h"
#include "UnixSocketAddress.h"

namespace win {

NamedPipeServer::NamedPipeServer(std::string_view pipeName, bool acknowledge) : acknowledge_(acknowledge) {
  const auto path = PipeSocketPath(pipeName);
  auto place = path ? InstancePlace::Of(*path, /*makeFolder=*/true) : std::nullopt;
  if (!place) return;
  OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.Valid()) return;
  ::unlinkat(place->Folder(), place->Name().c_str(), 0);
  if (BindAt(listener.Get(), *place) != 0 || ::listen(listener.Get(), 16) != 0) return;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::unlinkat(place->Folder(), place->Name().c_str(), 0);
    return;
  }
  wakeRead_ = OwnedFd(wake[0]);
  wakeWrite_ = OwnedFd(wake[1]);
  path_ = *path;
  place_ = std::make_unique<InstancePlace>(std::move(*place));
  listener_ = std::move(listener);
  // Started last, because Serve uses wakeRead_ and listener_ without the lock. The early returns
  // above leave thread_ unjoinable, which tells the destructor that there is nothing to stop or
  // unlink.
  thread_ = std::thread([this] { Serve(); });
}

NamedPipeServer::~NamedPipeServer() {
  if (!thread_.joinable()) return;
  const char stop = 0;
  // Serve looks only at whether the wake pipe has an event, so the byte's value does not matter.
  // An interrupted write is repeated, or the join below could wait forever.
  while (::write(wakeWrite_.Get(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::unlinkat(place_->Folder(), place_->Name().c_str(), 0);
}

void NamedPipeServer::SetAcknowledge(bool acknowledge) {
  std::lock_guard lock(mutex_);
  acknowledge_ = acknowledge;
}

std::vector<std::string> NamedPipeServer::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

bool NamedPipeServer::WaitForMessages(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
}

std::size_t NamedPipeServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool NamedPipeServer::ReadFrom(int fd, std::string& pending) {
  char chunk[4096];
  const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
  // An interrupted read keeps the client; the next poll reports its data again.
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  pending.append(chunk, static_cast<std::size_t>(got));
  // One read may bring several texts or part of one. With "ab\0cd" pending, "ab" is stored and
  // "cd" waits for its terminator.
  for (auto end = pending.find('\0'); end != std::string::npos; end = pending.find('\0')) {
    bool answer = false;
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(pending.substr(0, end));
      answer = acknowledge_;
    }
    arrived_.notify_all();
    pending.erase(0, end + 1);
    if (answer) {
      const char ack = 1;
      if (::send(fd, &ack, 1, MSG_NOSIGNAL) != 1) return false;
    }
  }
  return true;
}

void NamedPipeServer::Serve() {
  struct Client {
    OwnedFd fd;
    std::string pending;
  };
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> watch{{wakeRead_.Get(), POLLIN, 0}, {listener_.Get(), POLLIN, 0}};
    for (const auto& client : clients) watch.push_back({client.fd.Get(), POLLIN, 0});
    if (::poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watch[0].revents != 0) return;
    if (watch[1].revents & POLLIN) {
      if (OwnedFd accepted(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC)); accepted.Valid()) {
        clients.push_back({std::move(accepted), {}});
        std::lock_guard lock(mutex_);
        ++connections_;
      }
    }
    // Walk the clients polled this round (any accepted just now come after).
    for (std::size_t i = watch.size() - 2; i-- > 0;) {
      // Slots 0 and 1 are the wake pipe and the listener, so client i has slot i + 2. Going
      // backwards keeps that pairing after an erase, which shifts only later clients.
      if (watch[i + 2].revents == 0) continue;
      if (!ReadFrom(clients[i].fd.Get(), clients[i].pending)) clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace win

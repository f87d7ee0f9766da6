#include "MachineControlServer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "RestrictedListener.h"

namespace host {
namespace {

// Connections taken per wake-up.
constexpr int kAcceptBatch = 16;
// How long the reply may take to go out.
constexpr timeval kSendTime{2, 0};

}  // namespace

MachineControlServer::MachineControlServer(const std::filesystem::path& path, gid_t group,
                                           std::shared_ptr<IoService> io, Handler handler)
    : path_(path), io_(std::move(io)), handler_(std::move(handler)) {
  listener_ = ListenRestricted(path_, group, false);
  tickId_ = io_->AddTick([this] { Tick(); });
  if (!io_->Add(listener_.Get(), EPOLLIN, [this](std::uint32_t) { OnAcceptable(); }, listenToken_)) {
    const int error = errno;
    io_->RemoveTick(tickId_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    throw std::system_error(error, std::generic_category(), "epoll " + path_.string());
  }
}

MachineControlServer::~MachineControlServer() { Stop(); }

void MachineControlServer::OnAcceptable() {
  for (int i = 0; i < kAcceptBatch; ++i) {
    OwnedFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.Valid()) {
      if (errno == ECONNABORTED || errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // Out of descriptors (or worse): the tick tries again.
      std::lock_guard lock(mutex_);
      acceptPaused_ = true;
      return;
    }
    auto session = std::make_shared<Session>();
    session->fd = std::move(client);
    session->since = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      sessions_.emplace(session.get(), session);
    }
    const std::weak_ptr<Session> weak = session;
    const auto onReadable = [this, weak](std::uint32_t) {
      if (const auto alive = weak.lock()) OnReadable(alive);
    };
    if (!io_->Add(session->fd.Get(), EPOLLIN | EPOLLRDHUP, onReadable, session->token)) Close(session);
  }
  io_->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}

void MachineControlServer::OnReadable(const std::shared_ptr<Session>& session) {
  bool ended = false;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(session->fd.Get(), buffer, sizeof buffer, 0);
    if (got > 0) {
      session->request.append(buffer, static_cast<std::size_t>(got));
      if (session->request.size() > kMaxLine + 1) {
        return Finish(session, {false, "error: a command is at most " + std::to_string(kMaxLine) + " characters\n"});
      }
      continue;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return Close(session);
  }
  const auto lineEnd = session->request.find('\n');
  if (lineEnd == std::string::npos && !ended) {
    io_->Rearm(session->token, session->fd.Get(), EPOLLIN | EPOLLRDHUP);
    return;
  }
  std::string_view line(session->request);
  line = line.substr(0, lineEnd);
  if (line.ends_with('\r')) line.remove_suffix(1);
  Finish(session, handler_(line));
}

void MachineControlServer::Finish(const std::shared_ptr<Session>& session, const Reply& reply) {
  const std::string text = std::string(reply.ok ? "ok\n" : "error\n") + reply.text;
  // The reply is small: it goes out with a bounded wait, then the session ends.
  const int fd = session->fd.Get();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTime, sizeof kSendTime);
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t done = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    sent += static_cast<std::size_t>(done);
  }
  Close(session);
}

void MachineControlServer::Close(const std::shared_ptr<Session>& session) {
  io_->Remove(session->token, session->fd.Get());
  std::lock_guard lock(mutex_);
  sessions_.erase(session.get());
}

void MachineControlServer::Tick() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<Session>> late;
  bool resume = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    for (const auto& [key, session] : sessions_) {
      if (now - session->since > kRequestTime) late.push_back(session);
    }
    resume = std::exchange(acceptPaused_, false);
  }
  for (const auto& session : late) Close(session);
  if (resume) io_->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}

void MachineControlServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  io_->RemoveAndWait(listenToken_, listener_.Get());
  io_->RemoveTick(tickId_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  listener_.Reset();
  std::map<Session*, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  for (const auto& [key, session] : sessions) io_->RemoveAndWait(session->token, session->fd.Get());
}

}  // namespace host

/*
 * Serves one-line text commands on a listening stream socket, using the threads of the I/O pool. A
 * listener event accepts a batch of clients, and each becomes a session in a map or is turned
 * away. A session's own events gather bytes until its line is complete, run the handler and send
 * the reply; after that, input is only drained until the client closes or the tick finds the
 * session too old. The mutex guards the session map and the flags, not a session's buffer, which
 * relies on the one-shot registration letting one thread in at a time.
 */
#include "MachineControlServer.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "RestrictedListener.h"

namespace host {
namespace {

// Connections taken per wake-up.
constexpr int kAcceptBatch = 16;
// How long an answer may take to go out.
constexpr std::chrono::seconds kSendTime{2};
// What is read and dropped of a refused client's request before it is closed.
constexpr std::size_t kRefusedDrain = 64 * 1024;

// Sends `text` whole, waiting for room at most kSendTime in all (`wait`) or
// not at all.
void SendAnswer(int fd, std::string_view text, bool wait) {
  const auto deadline = std::chrono::steady_clock::now() + kSendTime;
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t done = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done > 0) {
      sent += static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done == 0 || !wait || (errno != EAGAIN && errno != EWOULDBLOCK)) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The time left is cut to whole milliseconds, so 0.4 ms counts as none. A negative value must
    // not reach poll, which would then wait without limit.
    if (left <= 0) return;
    pollfd room{fd, POLLOUT, 0};
    ::poll(&room, 1, static_cast<int>(left));
  }
}

std::string AnswerText(const MachineControlServer::Reply& reply) {
  return std::string(reply.ok ? "ok\n" : "error\n") + reply.text;
}

}  // namespace

MachineControlServer::MachineControlServer(FolderEntry place, gid_t group, std::shared_ptr<IoService> io,
                                           Handler handler, Limits limits)
    : place_(std::move(place)), io_(std::move(io)), handler_(std::move(handler)), limits_(limits) {
  listener_ = ListenRestricted(place_, group, false);
  tickId_ = io_->AddTick([this] { Tick(); });
  if (!io_->Add(listener_.Get(), EPOLLIN, [this](std::uint32_t) { OnAcceptable(); }, listenToken_)) {
    const int error = errno;
    // The destructor does not run when the constructor throws, so the tick, which holds `this`,
    // has to be removed here.
    io_->RemoveTick(tickId_);
    RemoveSocket(place_);
    throw std::system_error(error, std::generic_category(), "epoll " + place_.Path().string());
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
      // The listener stays unarmed on this path. Re-arming it now would fire at once for the same
      // pending client and keep the pool spinning.
      acceptPaused_ = true;
      return;
    }
    auto session = std::make_shared<Session>();
    session->fd = std::move(client);
    session->since = std::chrono::steady_clock::now();
    bool refuse;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      // The bound is checked and the session entered under one lock; the refusal itself sends data
      // and therefore waits until the lock is released.
      refuse = sessions_.size() >= limits_.maxSessions;
      if (!refuse) sessions_.emplace(session.get(), session);
    }
    if (refuse) {
      Refuse(std::move(session->fd));
      continue;
    }
    // The map owns the session and the handler only observes it. An event that comes after Close
    // finds nothing, while one that gets hold of the session keeps its descriptor open until it
    // returns.
    const std::weak_ptr<Session> weak = session;
    const auto onReadable = [this, weak](std::uint32_t) {
      if (const auto alive = weak.lock()) OnReadable(alive);
    };
    // The session is already in the map here, because its handler may run on another thread before
    // Add returns.
    if (!io_->Add(session->fd.Get(), EPOLLIN | EPOLLRDHUP, onReadable, session->token)) Close(session);
  }
  io_->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}

void MachineControlServer::Refuse(OwnedFd client) {
  SendAnswer(client.Get(), AnswerText({false, "the host is serving as many control connections as it takes; try again\n"}),
             false);
  ::shutdown(client.Get(), SHUT_WR);
  // What the client sent already is read, so that closing does not reset the
  // connection under the answer.
  char buffer[4096];
  // The bound keeps a client that sends without pause from holding the accepting thread.
  for (std::size_t dropped = 0; dropped < kRefusedDrain;) {
    const ssize_t got = ::recv(client.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    dropped += static_cast<std::size_t>(got);
  }
}

void MachineControlServer::OnReadable(const std::shared_ptr<Session>& session) {
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(session->fd.Get(), buffer, sizeof buffer, 0);
    if (got == 0) {
      if (session->answered) return Close(session);
      // The client stopped sending: its line is what it sent.
      Answer(session, RunLine(session->request));
      // The next recv reports the end again, and with `answered` now set that closes the session.
      continue;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Close(session);
    }
    if (session->answered) continue;  // read and dropped
    session->request.append(buffer, static_cast<std::size_t>(got));
    const auto lineEnd = session->request.find('\n');
    if (lineEnd != std::string::npos) {
      // For "status\r\nabc" the newline is at 7, so RunLine gets "status\r" and strips the '\r'.
      // The "abc" behind it is discarded: a connection carries one command.
      Answer(session, RunLine(std::string_view(session->request).substr(0, lineEnd)));
    } else if (session->request.size() > kMaxLine + 1) {
      // 1024 characters and a '\r' make 1025 bytes that may still become a valid line; from 1026
      // bytes without a newline on, none can.
      Answer(session, TooLong());
    }
  }
  io_->Rearm(session->token, session->fd.Get(), EPOLLIN | EPOLLRDHUP);
}

MachineControlServer::Reply MachineControlServer::TooLong() {
  return {false, "error: a command is at most " + std::to_string(kMaxLine) + " characters\n"};
}

MachineControlServer::Reply MachineControlServer::RunLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.size() > kMaxLine) return TooLong();
  return handler_(line);
}

void MachineControlServer::Answer(const std::shared_ptr<Session>& session, const Reply& reply) {
  SendAnswer(session->fd.Get(), AnswerText(reply), true);
  // The client reads the answer to its end; the session ends when it closes.
  ::shutdown(session->fd.Get(), SHUT_WR);
  session->answered = true;
  // Swapping with an empty string gives the memory back, which clear() need not do, as the session
  // may linger until the client closes.
  std::string().swap(session->request);
}

// Runs inside the session's own handler as well as from the tick, so it must not wait for that
// handler. The descriptor closes when the last shared pointer goes, not necessarily here.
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
      // The clock starts at accept and the answer does not reset it: with 5000 ms, a client
      // answered after 4 s has about one second left to close.
      if (now - session->since > limits_.requestTime) late.push_back(session);
    }
    resume = std::exchange(acceptPaused_, false);
  }
  // Close takes the mutex and erases from the map, so it can run neither under the lock above nor
  // inside that loop.
  for (const auto& session : late) Close(session);
  if (resume) io_->Rearm(listenToken_, listener_.Get(), EPOLLIN);
}
void MachineControlServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  // Waits without holding the mutex, which a running accept handler may need in order to finish.
  // For the same reason Stop must not be called from one of this server's own handlers.
  io_->RemoveAndWait(listenToken_, listener_.Get());
  io_->RemoveTick(tickId_);
  RemoveSocket(place_);
  // Closed only now, since both the accept handler and the tick use the listener.
  listener_.Reset();
  std::map<Session*, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
  // The local map keeps each descriptor open until its handler has ended; a handler still running
  // can take the mutex in Close meanwhile.
  for (const auto& [key, session] : sessions) io_->RemoveAndWait(session->token, session->fd.Get());
}

}  // namespace host

// The control socket of the simulated machine: one command line per
// connection, answered "ok" or "error" and the command's text; a line that
// arrives in pieces, one whose client stops sending before its line end, a
// line too long; the socket's access; stopping removes it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "OwnedFd.h"
#include "TestRoot.h"
#include "UnixConnect.h"
#include "HostFixture.h"

namespace hosttest {
namespace {

// Connects, sends `pieces` one after the other (then stops sending when
// `endWrite`), and reads the answer until the host closes ("send failed"
// when the host ended the connection under the send without an answer, an
// error in brackets when the connection broke after the answer).
std::string Ask(const std::filesystem::path& path, const std::vector<std::string>& pieces, bool endWrite) {
  const host::OwnedFd client = testing_support::ConnectUnix(path);
  if (!client.Valid()) return "no connection";
  const timeval limit{30, 0};
  ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  bool sendFailed = false;
  for (const std::string& piece : pieces) {
    if (::send(client.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) {
      sendFailed = true;
      break;
    }
  }
  if (endWrite) ::shutdown(client.Get(), SHUT_WR);
  std::string answer;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::recv(client.Get(), buffer, sizeof buffer, 0);
    if (got < 0) answer += "[" + std::string(std::strerror(errno)) + "]";
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return sendFailed && answer.find('\n') == std::string::npos ? "send failed" : answer;
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

const std::string kTooLong = "error\nerror: a command is at most 1024 characters\n";

TEST(MachineControlSocket, AnswersOneCommandLinePerConnection) {
  testing_support::ScopedInstanceRoot root;
  host::DeviceHost host(root.Path());
  std::mutex mutex;
  std::vector<std::string> lines;
  host.ServeMachineControl([&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
    return host::MachineControlServer::Reply{line != "bad", "did " + std::string(line) + "\n"};
  });
  const std::filesystem::path path = root.Path() / "dev" / "vexoecat-sim";

  EXPECT_EQ(Ask(path, {"di 1 2 on\n"}, false), "ok\ndid di 1 2 on\n") << "the line end is enough";
  EXPECT_EQ(Ask(path, {"ba", "d\r\n"}, false), "error\ndid bad\n") << "in pieces, CR LF";
  EXPECT_EQ(Ask(path, {"axis 0"}, true), "ok\ndid axis 0\n") << "the client stopped sending";
  EXPECT_EQ(Ask(path, {"one\ntwo\n"}, true), "ok\ndid one\n") << "one line per connection";
  EXPECT_EQ(Ask(path, {std::string(host::MachineControlServer::kMaxLine + 10, 'x')}, false), kTooLong);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, (std::vector<std::string>{"di 1 2 on", "bad", "axis 0", "one"})) << "the long line ran nothing";
  }

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0660u) << "the host's user and group only";

  host.Stop();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Every line too long, however long and however it ends, gets the same
// answer, and the connection ends cleanly after it (the client reads it all).
TEST(MachineControlSocket, ALineTooLongIsAnsweredAsAnyMalformedCommand) {
  testing_support::ScopedInstanceRoot root;
  host::DeviceHost host(root.Path());
  int ran = 0;
  host.ServeMachineControl([&](std::string_view) {
    ++ran;
    return host::MachineControlServer::Reply{true, ""};
  });
  const std::filesystem::path path = root.Path() / "dev" / "vexoecat-sim";
  const std::size_t longest = host::MachineControlServer::kMaxLine;
  const struct {
    const char* what;
    std::string line;
    bool endWrite;
  } cases[] = {
      {"one character over", std::string(longest + 1, 'x') + "\n", false},
      {"one over, CR LF", std::string(longest + 1, 'x') + "\r\n", false},
      {"8 KiB", std::string(8192, 'x') + "\n", false},
      {"1 MiB, more than the socket holds", std::string(1 << 20, 'x') + "\n", false},
      {"8 KiB without a line end", std::string(8192, 'x'), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ask(path, {c.line}, c.endWrite), kTooLong) << c.what;
  }
  EXPECT_EQ(Ask(path, {std::string(longest, 'x') + "\r\n"}, false), "ok\n") << "the longest line";
  EXPECT_EQ(ran, 1) << "no line too long ran";
}

// Sessions are bounded in number as well as in time: a client beyond the
// bound is answered at once and closed, so that control clients never hold
// more than the bound of the host's descriptors.
TEST(MachineControlSocket, ClientsBeyondTheSessionBoundAreRefusedAtOnce) {
  testing_support::ScopedInstanceRoot root;
  host::DeviceHost host(root.Path());
  host::MachineControlLimits limits;
  limits.maxSessions = 4;
  limits.requestTime = std::chrono::seconds(120);  // the silent ones stay for the whole test
  host.ServeMachineControl([](std::string_view line) { return host::MachineControlServer::Reply{true, std::string(line) + "\n"}; },
                           limits);
  const std::filesystem::path path = root.Path() / "dev" / "vexoecat-sim";
  const std::size_t before = OpenDescriptors();

  // Silent clients: the first four are held, every other one is refused.
  constexpr std::size_t kClients = 100;
  struct Silent {
    host::OwnedFd fd;
    std::string answer;
    bool ended = false;
  };
  std::vector<Silent> clients(kClients);
  for (Silent& client : clients) {
    client.fd = testing_support::ConnectUnix(path, SOCK_NONBLOCK);
    ASSERT_TRUE(client.fd.Valid());
  }
  const auto endedCount = [&] {
    std::size_t ended = 0;
    for (Silent& client : clients) {
      char buffer[256];
      ssize_t got;
      while (!client.ended && (got = ::recv(client.fd.Get(), buffer, sizeof buffer, 0)) != -1) {
        if (got == 0) client.ended = true;
        client.answer.append(buffer, static_cast<std::size_t>(got));
      }
      ended += client.ended ? 1 : 0;
    }
    return ended;
  };
  ASSERT_TRUE(Eventually([&] { return endedCount() == kClients - limits.maxSessions; }, std::chrono::seconds(60)))
      << endedCount() << " of " << kClients << " refused";
  for (const Silent& client : clients) {
    if (client.ended) {
      EXPECT_EQ(client.answer, "error\nthe host is serving as many control connections as it takes; try again\n");
    }
  }
  EXPECT_LE(OpenDescriptors(), before + kClients + limits.maxSessions + 2) << "the host holds the held ones only";
  EXPECT_EQ(Ask(path, {"late\n"}, false).substr(0, 6), "error\n") << "refused while the four are held";

  // Once the held ones are gone, commands are served again.
  clients.clear();
  EXPECT_TRUE(Eventually([&] { return Ask(path, {"again\n"}, false) == "ok\nagain\n"; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace hosttest

// The control socket of the simulated machine: one command line per
// connection, answered "ok" or "error" and the command's text; a line that
// arrives in pieces, one whose client stops sending before its line end, a
// line too long; the socket's access; stopping removes it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "OwnedFd.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

// Connects, sends `pieces` one after the other (then stops sending when
// `endWrite`), and reads the answer until the host closes.
std::string Ask(const std::filesystem::path& path, const std::vector<std::string>& pieces, bool endWrite) {
  host::OwnedFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return "no connection";
  const timeval limit{30, 0};
  ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (const std::string& piece : pieces) {
    if (::send(client.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) {
      return "send failed";
    }
  }
  if (endWrite) ::shutdown(client.Get(), SHUT_WR);
  std::string answer;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::recv(client.Get(), buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  return answer;
}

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
  EXPECT_EQ(Ask(path, {std::string(host::MachineControlServer::kMaxLine + 10, 'x')}, false),
            "error\nerror: a command is at most 1024 characters\n");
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

}  // namespace
}  // namespace hosttest

// vexoecat-sim: changes the machine around a running host's simulated
// boards (inputs, drive alarms, following errors, links, error counters,
// state refusals) and shows what it does (outputs, machine positions), over
// the host's control socket in the instance root.
//
//   vexoecat-sim [--root DIR] [--board UNIT] [--net NET] COMMAND ARGUMENTS
//   vexoecat-sim help          lists the commands (asked of the host)
//
// Exit status: 0 done, 1 the host refused the command (its reason on
// stderr), 2 no host answered or the arguments are malformed.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "HostRoot.h"
#include "MachineControlServer.h"
#include "OwnedFd.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vexoecat-sim [--root DIR] [--board UNIT] [--net NET] COMMAND ARGUMENTS\n"
    "       vexoecat-sim help    lists the commands\n";
// How long the host may take to answer.
constexpr timeval kAnswerTime{10, 0};

int Fail(const std::string& what) {
  std::cerr << "vexoecat-sim: " << what << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--root" && line.empty()) {
      if (++i >= argc) return Fail("--root needs a folder");
      root = argv[i];
      continue;
    }
    if (argument.find_first_of("\n\r") != std::string_view::npos) return Fail("an argument holds a line break");
    if (!line.empty()) line += ' ';
    line += argument == "--help" || argument == "-h" ? std::string_view("help") : argument;
  }
  if (line.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (line.size() > host::MachineControlServer::kMaxLine) return Fail("the command is too long");
  if (root.empty()) root = host::DefaultInstanceRoot();
  const std::filesystem::path path = root / "dev" / std::string(host::kMachineControlSocketName);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path) return Fail("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
  host::OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return Fail(std::string("socket: ") + std::strerror(errno));
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Fail("no host answers at " + path.string() + ": " + std::strerror(errno));
  }
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerTime, sizeof kAnswerTime);
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &kAnswerTime, sizeof kAnswerTime);
  line += '\n';
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t done = ::send(socket.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return Fail(std::string("sending the command: ") + std::strerror(errno));
    sent += static_cast<std::size_t>(done);
  }
  ::shutdown(socket.Get(), SHUT_WR);

  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(std::string("reading the answer: ") + std::strerror(errno));
    if (got == 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  const auto lineEnd = answer.find('\n');
  const std::string_view status = std::string_view(answer).substr(0, lineEnd);
  const std::string_view text = lineEnd == std::string::npos ? std::string_view{} : std::string_view(answer).substr(lineEnd + 1);
  if (status == "ok") {
    std::cout << text;
    return 0;
  }
  if (status == "error") {
    std::cerr << text;
    return 1;
  }
  return Fail("the host's answer is not understood");
}

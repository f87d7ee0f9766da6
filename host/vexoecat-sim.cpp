// vexoecat-sim: changes the machine around a running host's simulated
// boards (inputs, drive alarms, following errors, links, error counters,
// state refusals) and shows what it does (outputs, machine positions), over
// the host's control socket in the instance root.
//
//   vexoecat-sim [--root DIR] [--board UNIT] [--net NET] COMMAND ARGUMENTS
//   vexoecat-sim help          lists the commands (no host needed)
//
// Exit status: 0 done; 1 the command is malformed or refused, by the tool
// itself (no command, a line break in an argument, a line longer than the
// host takes, a command or argument of the wrong form: checked before a host
// is looked for) or by the host, and nothing changed (what is wrong on
// stderr); 2 no host answered, or its socket is not open to this user.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "HostRoot.h"
#include "InstanceRootRule.h"
#include "MachineControl.h"
#include "MachineControlServer.h"
#include "OwnedFd.h"
#include "SocketInFolder.h"

namespace {

constexpr std::string_view kUsage =
    "usage: vexoecat-sim [--root DIR] [--board UNIT] [--net NET] COMMAND ARGUMENTS\n"
    "       vexoecat-sim help    lists the commands\n";
// How long the host may take to answer.
constexpr timeval kAnswerTime{10, 0};

constexpr int kDone = 0;
constexpr int kMalformedOrRefused = 1;
constexpr int kNoHost = 2;

// No host answered (or what it said cannot be read).
int Fail(const std::string& what) {
  std::cerr << "vexoecat-sim: " << what << '\n';
  return kNoHost;
}

// The command is not sent: it is malformed.
int Malformed(const std::string& what) {
  std::cerr << "error: " << what << '\n';
  return kMalformedOrRefused;
}

// Why the host's socket at `path` does not take the connection.
std::string WhyNotConnected(const std::filesystem::path& path, int error) {
  if (error == EACCES || error == EPERM) {
    return "the host's socket " + path.string() + " is not open to this user (" + std::strerror(error) +
           "): only the host's user and the members of its group may use it";
  }
  return "no host answers at " + path.string() + ": " + std::strerror(error);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root;
  std::string line;
  bool commandSeen = false;  // the words before it are options
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--root" && line.empty()) {
      if (++i >= argc) return Malformed("--root needs a folder");
      root = argv[i];
      continue;
    }
    if (argument.find_first_of("\n\r") != std::string_view::npos) return Malformed("an argument holds a line break");
    if (!commandSeen && (argument == "--board" || argument == "--net") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (value.find_first_of("\n\r") != std::string_view::npos) return Malformed("an argument holds a line break");
      line += (line.empty() ? "" : " ") + std::string(argument) + " " + std::string(value);
      continue;
    }
    // The command list is the tool's own: it needs no host.
    if (!commandSeen) help = argument == "help" || argument == "--help" || argument == "-h";
    commandSeen = true;
    if (!line.empty()) line += ' ';
    line += argument;
  }
  if (help) {
    std::cout << sim::kMachineControlHelp;
    return kDone;
  }
  if (line.empty()) {
    std::cerr << kUsage;
    return kMalformedOrRefused;
  }
  // As the host answers a longer line.
  if (line.size() > host::MachineControlServer::kMaxLine) {
    return Malformed("a command is at most " + std::to_string(host::MachineControlServer::kMaxLine) + " characters");
  }
  // A malformed command is told as such, whether or not a host runs.
  if (const sim::MachineControl::Reply form = sim::MachineControl::Check(line); !form.ok) {
    std::cerr << form.text;
    return kMalformedOrRefused;
  }
  // Without --root, the roots tried are named when no host answers.
  std::string rootsTried;
  if (root.empty()) {
    const vexo::RootChoice choice = vexo::ChooseInstanceRoot();
    root = choice.root;
    for (const vexo::PassedOverRoot& passed : choice.passedOver) {
      rootsTried += "\n  passed over " + passed.path.string() + ": " + passed.why;
    }
    if (!rootsTried.empty()) rootsTried = "\nroots tried:" + rootsTried + "\n  then " + root.string();
  }
  const std::filesystem::path path = root / "dev" / std::string(host::kMachineControlSocketName);

  // Reached beneath its folder, whatever the root's length.
  host::OwnedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return Fail(std::string("socket: ") + std::strerror(errno));
  const host::OwnedFd folder(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid() ||
      vexo::ConnectInFolder(socket.Get(), folder.Get(), path.filename().string(), /*followLink=*/true) != 0) {
    return Fail(WhyNotConnected(path, errno) + rootsTried);
  }
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerTime, sizeof kAnswerTime);
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &kAnswerTime, sizeof kAnswerTime);
  line += '\n';
  // A host that answers before taking the whole line (one that is busy)
  // may end the connection under the send: its answer is read all the same.
  std::string sendFailure;
  for (std::size_t sent = 0; sent < line.size();) {
    const ssize_t done = ::send(socket.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      sendFailure = std::string("sending the command: ") + std::strerror(errno);
      break;
    }
    sent += static_cast<std::size_t>(done);
  }
  ::shutdown(socket.Get(), SHUT_WR);

  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    // The host ends its answer by ending the connection; a reset after the
    // answer began ends it as well.
    if (got < 0 && errno == ECONNRESET && !answer.empty()) break;
    if (got < 0) return Fail(sendFailure.empty() ? std::string("reading the answer: ") + std::strerror(errno) : sendFailure);
    if (got == 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  if (answer.empty() && !sendFailure.empty()) return Fail(sendFailure);
  const auto lineEnd = answer.find('\n');
  const std::string_view status = std::string_view(answer).substr(0, lineEnd);
  const std::string_view text = lineEnd == std::string::npos ? std::string_view{} : std::string_view(answer).substr(lineEnd + 1);
  if (status == "ok") {
    std::cout << text;
    return kDone;
  }
  if (status == "error") {
    std::cerr << text;
    return kMalformedOrRefused;
  }
  return Fail("the host's answer is not understood");
}

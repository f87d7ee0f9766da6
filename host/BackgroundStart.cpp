/*
 * Forks the process and joins both halves by a pipe that carries one byte. Detach keeps the parent
 * blocked in WaitUntilServing while the child returns holding the write end, on which Serving
 * later sends the byte. A child that dies first closes that end, so the parent's read returns 0.
 */
#include "BackgroundStart.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr char kServing = 'S';

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "vexoecatd: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// The parent's part: returns the exit status the command gives.
int WaitUntilServing(pid_t child, OwnedFd fromChild) {
  char said = 0;
  ssize_t got;
  do {
    got = ::read(fromChild.Get(), &said, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1 && said == kServing) {
    std::printf("%d\n", static_cast<int>(child));
    return 0;
  }
  // It ended (or closed its end) without serving.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  // A child killed by a signal, or one that exits with 0 before serving, still gives 1.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  return 1;
}

}  // namespace

BackgroundStart BackgroundStart::Detach() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Fail("cannot start in the background");
  OwnedFd fromChild(ends[0]);
  OwnedFd toParent(ends[1]);
  // Output still buffered at the fork would be printed by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Fail("cannot start in the background");
  if (child > 0) {
    // While the parent holds its own write end, its read could not see end of file.
    toParent.Reset();
    std::exit(WaitUntilServing(child, std::move(fromChild)));
  }
  fromChild.Reset();
  const OwnedFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!nothing.Valid() || ::dup2(nothing.Get(), STDIN_FILENO) < 0 || ::dup2(nothing.Get(), STDOUT_FILENO) < 0) {
    Fail("cannot start in the background");
  }
  return BackgroundStart(std::move(toParent));
}

void BackgroundStart::Serving() {
  if (!toParent_.Valid()) return;
  const char serving = kServing;
  ssize_t done;
  do {
    done = ::write(toParent_.Get(), &serving, 1);
  } while (done < 0 && errno == EINTR);
  toParent_.Reset();
}

}  // namespace host

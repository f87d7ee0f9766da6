/*
 * Hides /proc by mounting an empty file system over it in a mount namespace private to the calling
 * process. Where that needs more privilege, a user namespace is made first and the ids are mapped
 * into it. A probe runs the same steps in a forked child and gets the outcome through a pipe, so
 * the caller's own view of /proc stays as it was.
 */
#include "ProcHidden.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ChildProcess.h"

namespace testing_support {
namespace {

// Writes "<id> <id> 1" into the map file `path`.
bool MapToItself(const char* path, unsigned id) {
  // Digits come out lowest first and are copied backwards, twice: id 1000 gives "1000 1000 1".
  char text[48];
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  int length = 0;
  for (int copy = 0; copy < 2; ++copy) {
    for (int i = count; i-- > 0;) text[length++] = digits[i];
    text[length++] = ' ';
  }
  text[length++] = '1';
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  return written;
}

// The kernel lets an unprivileged process write its gid_map only after setgroups is denied.
bool DenySetgroups() {
  const int fd = ::open("/proc/self/setgroups", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, "deny", 4) == 4;
  ::close(fd);
  return written;
}

}  // namespace

ProcHiding HideProc() {
  // Read before unshare, because inside a new user namespace the ids show as the overflow id until
  // they are mapped.
  const uid_t user = ::geteuid();
  const gid_t group = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (errno != EPERM) return {"a mount namespace of its own", errno};
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return {"a user namespace of its own", errno};
    if (!MapToItself("/proc/self/uid_map", user) || !DenySetgroups() || !MapToItself("/proc/self/gid_map", group)) {
      return {"its ids mapped in its user namespace", errno};
    }
  }
  // Nothing mounted here reaches the namespace it came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return {"its mounts made private", errno};
  // Comes last, since the id maps are written through /proc/self.
  if (::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,mode=555") != 0) {
    return {"an empty file system over /proc", errno};
  }
  return {};
}

std::string WhyProcCannotBeHidden() {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
  ChildProcess child([&] {
    const ProcHiding hiding = HideProc();
    const int words[2] = {hiding.failedStep == nullptr ? 0 : 1, hiding.error};
    [[maybe_unused]] const ssize_t written = ::write(report[1], words, sizeof words);
    if (hiding.failedStep == nullptr) return 0;
    [[maybe_unused]] const ssize_t named = ::write(report[1], hiding.failedStep, std::strlen(hiding.failedStep));
    return 1;
  });
  ::close(report[1]);
  // The report is small enough for the pipe's buffer, so the child can write it all and exit
  // before anything is read.
  child.Wait(std::chrono::seconds(30));
  // Stands for failure if the child ends without a report.
  int words[2] = {1, 0};
  std::string step;
  if (::read(report[0], words, sizeof words) == sizeof words) {
    char text[128];
    const ssize_t got = ::read(report[0], text, sizeof text);
    if (got > 0) step.assign(text, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  if (words[0] == 0) return {};
  return "a process cannot hide /proc from itself here: no " + step + " (" + std::strerror(words[1]) + ")";
}

}  // namespace testing_support

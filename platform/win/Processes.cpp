#include "Processes.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "OwnedFd.h"

namespace win {

bool HasProcessEnded(DWORD processId) {
  if (processId == 0 || processId > static_cast<DWORD>(INT32_MAX)) return false;
  const OwnedFd process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
  if (!process.Valid()) return errno == ESRCH;
  // A process that has ended makes its pidfd readable.
  pollfd watched{process.Get(), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1;
}

}  // namespace win

#pragma once
// vexoecatd --background: the host serves in a child process, and the
// command returns once it serves, so that the next command of a script
// finds the devices there. The parent prints the serving process's id on
// standard output and exits with 0; when the child ends before it serves,
// the parent exits with the child's status (the child said why on standard
// error, which both share).

#include "OwnedFd.h"

namespace host {

class BackgroundStart {
 public:
  // Forks before any thread starts. Returns in the child only, with its
  // standard input and output on /dev/null (a command substitution that
  // reads the id ends with the parent); the parent waits and exits.
  static BackgroundStart Detach();

  // In the child: every device is served; the parent may return.
  void Serving();

 private:
  explicit BackgroundStart(OwnedFd toParent) : toParent_(std::move(toParent)) {}
  OwnedFd toParent_;
};

}  // namespace host

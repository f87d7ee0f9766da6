#pragma once
// Hides /proc from a process, as on a machine where it is not mounted: for
// a child that then runs what is tested. The process gets a mount namespace
// of its own (in a user namespace of its own where it lacks the privilege
// for one, its user and group mapped to themselves) with an empty file
// system mounted over /proc.

#include <string>

namespace testing_support {

struct ProcHiding {
  const char* failedStep = nullptr;  // null once /proc is hidden
  int error = 0;
};

// System calls only: safe in the child of a threaded process.
ProcHiding HideProc();

// Empty when /proc can be hidden from a process here; otherwise why not.
std::string WhyProcCannotBeHidden();

}  // namespace testing_support

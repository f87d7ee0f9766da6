#pragma once
// Counts a process's library threads by their names ("vexo-housekeep",
// "vexo-queuefeed") in /proc.

#include <sys/types.h>
#include <unistd.h>

namespace load_test {

int CountLibThreads(pid_t pid = ::getpid());

}  // namespace load_test

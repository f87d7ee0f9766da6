/*
 * Starts a child process that sends its output streams to two files and becomes the program, then
 * reads both files back once the wait is over.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "TestRoot.h"

namespace hosttest {

ProgramRun RunProgram(std::vector<std::string> argv, const std::filesystem::path& folder, bool (*become)(),
                      std::chrono::seconds limit) {
  const std::filesystem::path out = folder / "program.out";
  const std::filesystem::path err = folder / "program.err";
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  // execv needs the closing null; the pointers lead into argv's own strings, which must stay
  // unchanged until then.
  args.push_back(nullptr);
  ProgramRun run;
  {
    testing_support::ChildProcess child([&] {
      const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (outFd < 0 || errFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) return 126;
      // Comes after the opens, so the new user needs no write access to the folder.
      if (become != nullptr && !become()) return 125;
      ::execv(args[0], args.data());
      // Reached only when execv fails.
      return 127;
    });
    run.status = child.Wait(limit);
  }
  run.out = testing_support::ReadFile(out);
  run.err = testing_support::ReadFile(err);
  return run;
}

}  // namespace hosttest

#pragma once
// Runs one of the host's programs (vexoecatd, vexoecat-sim) to its end, as
// a user would, with what it writes on each stream kept apart.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

struct ProgramRun {
  std::optional<int> status;  // nullopt: it did not end in time (it was killed)
  std::string out;
  std::string err;
};

// Runs `argv` (its first entry the program) with its standard output and
// error in files under `folder`; `become`, when given, runs in the child
// before the program starts (system calls only) and ends it with 125 when
// it returns false.
ProgramRun RunProgram(std::vector<std::string> argv, const std::filesystem::path& folder,
                      bool (*become)() = nullptr, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace hosttest

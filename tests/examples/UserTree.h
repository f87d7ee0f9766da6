#pragma once
// What the example tests share: the README's text, a folder laid out as the
// repository after `make` (the sources and build/, as a user has them), the
// first application built there with the README's compile line, and
// programs run in that folder with their output kept.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace examples_test {

// The first line of a fenced block in the README's section `section` that
// begins with `start`.
std::string ReadmeLine(const std::string& section, const std::string& start);
// The first fenced block of the README's section `section` that holds
// `word`, its lines joined.
std::string ReadmeBlock(const std::string& section, const std::string& word);

struct Outcome {
    std::optional<int> status;
    std::string out;
};

// Runs `argv` in `folder` with its output (both streams) in `log`.
Outcome RunIn(std::vector<std::string> argv, const std::filesystem::path& folder, const std::filesystem::path& log,
              std::chrono::seconds limit = std::chrono::seconds(120));

// "<base>/repo": the sources and the build tree, with firstapp built there
// by the README's compile line (empty, and the reason in `problem`, when
// it does not build).
std::filesystem::path RepositoryWithFirstApp(const std::filesystem::path& base, std::string& problem);

}  // namespace examples_test

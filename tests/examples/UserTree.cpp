/*
 * Takes command lines and code blocks out of the README and runs programs in a child process with
 * their output logged. ForBlockLines walks the fenced blocks of one section; ReadmeLine and
 * ReadmeBlock differ in the callbacks they hand it. RepositoryWithFirstApp joins the two halves:
 * it fetches the compile line, lays out a folder of symlinks and runs the line there through
 * RunIn. Trouble is reported in the return value: an empty string, an exit status, or an empty
 * path with `problem` filled.
 */
#include "UserTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "TestRoot.h"

namespace examples_test {

namespace fs = std::filesystem;

namespace {

// Calls `take(line)` for each line of the fenced blocks of `section`, and
// `end()` at each block's end, until one of them returns true.
template <class Take, class End>
void ForBlockLines(const std::string& section, Take take, End end) {
    std::ifstream in(README_PATH);
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        // The heading must match in full, and the next "## " heading ends the section; a "### "
        // heading fails the prefix test and leaves it open.
        if (line.starts_with("## ")) inSection = line == "## " + section;
        if (!inSection) continue;
        if (line.starts_with("```")) {
            if (inBlock && end()) return;
            inBlock = !inBlock;
        } else if (inBlock && take(line)) {
            return;
        }
    }
}

}  // namespace

std::string ReadmeLine(const std::string& section, const std::string& start) {
    std::string found;
    ForBlockLines(
        section,
        [&](const std::string& line) {
            if (line.starts_with(start)) found = line;
            return !found.empty();
        },
        [] { return false; });
    return found;
}

std::string ReadmeBlock(const std::string& section, const std::string& word) {
    std::string block;
    std::string found;
    ForBlockLines(
        section,
        [&](const std::string& line) {
            block += line + "\n";
            return false;
        },
        [&] {
            if (block.find(word) != std::string::npos) found = block;
            // Cleared at each closing fence, so `word` is looked for within one block at a time.
            block.clear();
            return !found.empty();
        });
    return found;
}

Outcome RunIn(std::vector<std::string> argv, const fs::path& folder, const fs::path& log, std::chrono::seconds limit) {
    testing_support::ChildProcess child([&] {
        // Opened before the chdir, so a relative `log` is resolved against the caller's folder and
        // not against `folder`.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(folder.c_str()) != 0) return 126;
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        // execv needs the closing null and does not search PATH, so argv[0] has to be a path.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        return 127;
    });
    Outcome outcome;
    outcome.status = child.Wait(limit);
    outcome.out = testing_support::ReadFile(log);
    return outcome;
}

fs::path RepositoryWithFirstApp(const fs::path& base, std::string& problem) {
    const std::string line = ReadmeLine("Writing an application", "cc ");
    if (line.find("examples/firstapp.c") == std::string::npos) {
        problem = "no compile line for it: " + line;
        return {};
    }
    const fs::path repo = base / "repo";
    fs::create_directories(repo);
    fs::create_directory_symlink(fs::path(VEXO_SOURCE_DIR) / "api", repo / "api");
    fs::create_directory_symlink(fs::path(VEXO_SOURCE_DIR) / "examples", repo / "examples");
    fs::create_directory_symlink(VEXO_BUILD_DIR, repo / "build");
    // A sanitized build's library needs its runtime in the program too.
    const std::string sanitize = VEXO_SANITIZE_FLAGS;
    const Outcome built = RunIn({"/bin/sh", "-c", line + (sanitize.empty() ? "" : " " + sanitize)}, repo, base / "cc.log");
    if (built.status != 0 || !fs::exists(repo / "firstapp")) {
        problem = line + "\n" + built.out;
        return {};
    }
    return repo;
}

}  // namespace examples_test

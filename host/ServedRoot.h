#pragma once
// One host per instance root: a host that finds its root served by another
// refuses to start before it changes anything there.

#include <filesystem>

namespace host {

// Throws Refusal when another host serves `root` now, naming that host's
// process where this user may ask it, and what to do.
void RefuseIfServed(const std::filesystem::path& root);

}  // namespace host

#pragma once
// Whether a path lies under the instance root, told by the paths' texts:
// compared as texts where both come whole and plain, else by their
// components once made absolute and normal.

#include <filesystem>
#include <string_view>

namespace win {

// Whether `text` is an absolute path without "." or ".." parts and without
// doubled or trailing separators: one that Normal leaves as it is.
bool IsNormalText(std::string_view text);

// The path without a trailing separator, so that paths compare by their
// components.
std::filesystem::path Normal(const std::filesystem::path& path);

// Whether `path` names the instance root or something under it (by its
// text, as the environment names the root).
bool LiesUnderInstanceRoot(std::string_view path, std::string_view root);

// The same for texts that both pass IsNormalText.
bool NormalTextLiesUnder(std::string_view path, std::string_view root);

}  // namespace win

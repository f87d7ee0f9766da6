// Whether a path lies under the instance root, by the paths' texts
// (PathUnderRoot.h).

#include "PathUnderRoot.h"

#include <algorithm>
#include <system_error>

namespace win {

namespace fs = std::filesystem;

bool IsNormalText(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  // Here `at` stands on a separator and `part` runs to the next one: "/a//b" gives "a", then an
  // empty part, which fails.
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = text.find('/', at + 1);
    const std::string_view part = text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

fs::path Normal(const fs::path& path) {
  if (IsNormalText(path.native())) return path;
  std::error_code ec;
  fs::path normal = fs::absolute(path, ec).lexically_normal();
  // Normalising "/a/b/" keeps the trailing separator, which would count as an extra empty
  // component; the parent path is "/a/b". The root itself stays as it is.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool NormalTextLiesUnder(std::string_view path, std::string_view root) {
  // The character after the root must be a separator, so "/data2" is not under "/data". A root of
  // size 1 is "/", which holds every absolute path.
  return path.starts_with(root) && (path.size() == root.size() || root.size() == 1 || path[root.size()] == '/');
}

bool LiesUnderInstanceRoot(std::string_view path, std::string_view root) {
  // Most paths come whole and plain, and compare as texts.
  if (IsNormalText(path) && IsNormalText(root)) return NormalTextLiesUnder(path, root);
  const fs::path normalRoot = Normal(root);
  const fs::path normalPath = Normal(path);
  // Reaching the root's end means that all its components matched; a path shorter than the root
  // stops before it.
  return std::mismatch(normalRoot.begin(), normalRoot.end(), normalPath.begin(), normalPath.end()).first ==
         normalRoot.end();
}

}  // namespace win

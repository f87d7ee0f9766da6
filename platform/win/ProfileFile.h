#pragma once
// Reading and atomically rewriting INI files for the private-profile
// functions. A writer holds an exclusive flock on the file's folder while it
// reads, edits and replaces the file, so writers in all processes take turns;
// the new text goes to a temporary file in the same folder that is renamed
// over the old one, so a reader sees either the old or the new file whole.

#include <functional>
#include <optional>
#include <string>

#include "ProfileDocument.h"

namespace win {

// Files above this size are treated as unreadable rather than loaded whole.
inline constexpr std::size_t kMaxProfileFileBytes = 16u << 20;

// The Linux path of a profile file name: a Windows or Linux path through
// TranslatePath; a bare file name lives in the Windows folder, as on Windows.
// Empty for a null or empty name.
std::string ProfileFilePath(const char* fileName);

// The whole file, or nullopt when it is missing, unreadable or too large.
std::optional<std::string> ReadProfileFile(const std::string& path);

// Runs `edit` on the current document (empty when the file is missing) under
// the folder lock and writes the result when it reports a change. The file is
// created when missing, the folder never. False when the folder cannot be
// locked, the file cannot be read or the new file cannot be written.
bool EditProfileFile(const std::string& path, const std::function<bool(ProfileDocument&)>& edit);

}  // namespace win

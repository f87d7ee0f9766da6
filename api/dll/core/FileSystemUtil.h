#pragma once
// File-system tests and folder creation on Windows path texts ('\' or '/'
// separated, "X:" drives), through the platform's path translation.

namespace vexo {

// True when a search for the path finds an entry: a file, a folder, or (with
// '*' or '?' in the last part) any matching entry.
bool _ecUtl_FileExists(const char* path);

// Creates every missing folder along the path, from the top down. A first
// part ending with ':' is a drive ("c:\a\b" makes c:\a, then c:\a\b; a bare
// "c:" makes nothing); otherwise the first part is relative to the current
// folder (or the root for a leading separator). Creation errors are ignored;
// returns whether the whole path is a folder afterwards.
bool _ecUtl_MakeDirTree(const char* path);

}  // namespace vexo

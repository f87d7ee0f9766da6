#pragma once
// Private-profile (INI file) functions with the Windows behaviour the library
// relies on. Every call opens the file anew; file names are Windows or Linux
// paths and go through TranslatePath.
//
// Reads: a missing file or key gives the default (trailing blanks of the
// default dropped); a read never creates the file; section and key names
// compare case-insensitively; blanks around keys and values are trimmed and a
// value in matching double or single quotes loses them; the first matching
// section and key win; lines before the first section and lines without '='
// are ignored when looking up a key; a ';' inside a value is part of the
// value (callers cut comments themselves). When the result does not fit, it is cut
// and the count returned is size - 1 (size - 2 for the double-terminated list
// forms), which is how callers detect truncation.
//
// File names: an empty or null name reads defaults and fails writes; a bare
// file name lives in the Windows folder (<root>/win), as on Windows.
//
// Writes: create the file (not the folder) when missing; replace a key's line
// in place, append a new key at the end of its section and a new section at
// the end of the file; a null key deletes the section, a null value deletes
// the key. Each write replaces the file atomically so that readers in other
// processes never see half a file. Files are written with LF line ends (CRLF
// files are read alike and converted when rewritten). Names or values that
// would break the file's structure (line breaks, '=' in a key, ']' in a
// section name) are refused.

#include "WinTypes.h"

namespace win {

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* returned, DWORD size, const char* fileName);
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);
// The key=value lines of a section, each terminated, the list ending with an
// empty item.
DWORD GetPrivateProfileSectionA(const char* section, char* returned, DWORD size,
                                const char* fileName);
// All section names as a list of terminated items ending with an empty item.
DWORD GetPrivateProfileSectionNamesA(char* returned, DWORD size, const char* fileName);
// Replaces the whole section by the given list of terminated lines.
BOOL WritePrivateProfileSectionA(const char* section, const char* lines, const char* fileName);

}  // namespace win

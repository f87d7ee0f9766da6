/*
 * Checks four path splitters that share one signature: they fill the caller's buffer and return
 * whether they did. One table drives them all through Expect, where a null expectation means the
 * splitter must refuse. The second case covers the limits, with buffers too small by one character
 * and null arguments.
 */
#include "PathText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace vexo;

using PathPart = bool (*)(const char*, char*, std::size_t);

// The null convention applies to ext, base and dir as well as to name.
struct Case {
  const char* path;
  const char* name;  // null: refused
  const char* ext;
  const char* base;
  const char* dir;
};

// One row per path: what each splitter gives (null where it refuses).
const Case kCases[] = {
    {"c:\\logs\\trace.txt", "trace.txt", "txt", "trace", "c:\\logs"},
    {"c:\\logs\\trace", "trace", "trace", nullptr, "c:\\logs"},
    {"c:\\logs\\", nullptr, nullptr, nullptr, "c:\\logs"},
    {"trace.txt", "trace.txt", "txt", "trace", nullptr},
    {"/var/log/a.b.c", "a.b.c", "c", "a.b", "/var/log"},
    {"c:\\x/y\\z.ini", "z.ini", "ini", "z", "c:\\x/y"},
    {"dir\\name.", "name.", nullptr, "name", "dir"},
    {"dir\\.hidden", ".hidden", "hidden", nullptr, "dir"},
    {"\\root.txt", "root.txt", "txt", "root", nullptr},
    {"", nullptr, nullptr, nullptr, nullptr},
};

void Expect(PathPart part, const char* what, const char* path, const char* expected) {
  char buffer[64];
  // Marks the buffer so that a refused call can be shown to have left its first byte alone.
  std::memset(buffer, '#', sizeof buffer);
  const bool ok = part(path, buffer, sizeof buffer);
  EXPECT_EQ(ok, expected != nullptr) << what << " of '" << path << "'";
  // Both conditions are needed: if a part is wrongly accepted, the mismatch is already reported
  // above and there is no text to compare.
  if (ok && expected != nullptr) {
    EXPECT_STREQ(buffer, expected) << what << " of '" << path << "'";
  }
  if (!ok) {
    EXPECT_EQ(buffer[0], '#') << what << " of '" << path << "' touched the buffer";
  }
}

TEST(PathText, SplitsPathsIntoParts) {
  // An empty part is refused and not returned as empty text: "dir\name." has no extension,
  // "dir\.hidden" no base name and "\root.txt" no folder. Both kinds of slash separate.
  for (const auto& c : kCases) {
    Expect(_ecUtl_GetFileName, "name", c.path, c.name);
    Expect(_ecUtl_GetFileExt, "extension", c.path, c.ext);
    Expect(_ecUtl_GetFileBaseName, "base name", c.path, c.base);
    Expect(_ecUtl_GetFileDir, "folder", c.path, c.dir);
  }
}

TEST(PathText, RefusesPartsThatDoNotFitAndNullArguments) {
  char buffer[10];
  EXPECT_TRUE(_ecUtl_GetFileName("d\\123456789", buffer, 10));  // 9 characters fit in 10
  EXPECT_FALSE(_ecUtl_GetFileName("d\\1234567890", buffer, 10));
  // Ten characters need 11 bytes with the terminator, so each of these parts misses by one and is
  // refused, not cut.
  EXPECT_FALSE(_ecUtl_GetFileDir("0123456789\\f", buffer, 10));
  EXPECT_FALSE(_ecUtl_GetFileExt("f.0123456789", buffer, 10));
  EXPECT_FALSE(_ecUtl_GetFileBaseName("0123456789.x", buffer, 10));
  EXPECT_FALSE(_ecUtl_GetFileName("a.txt", buffer, 0));
  const std::string longPath = "c:\\" + std::string(5000, 'd') + "\\f.txt";
  EXPECT_FALSE(_ecUtl_GetFileDir(longPath.c_str(), buffer, sizeof buffer));
  for (PathPart part : {_ecUtl_GetFileName, _ecUtl_GetFileExt, _ecUtl_GetFileBaseName,
                        _ecUtl_GetFileDir}) {
    EXPECT_FALSE(part(nullptr, buffer, sizeof buffer));
    EXPECT_FALSE(part("c:\\a\\b.c", nullptr, 10));
  }
}

}  // namespace

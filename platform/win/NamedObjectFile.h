#pragma once
// The file behind a named object (mutex, file mapping) under <root>/ipc, with
// the lifetime Windows gives named objects: the name exists while at least
// one holder has it open and vanishes with the last one.
//
// Every holder keeps a shared flock on its descriptor. The holder that closes
// last finds that an exclusive flock succeeds and removes the file; a file
// whose holders all died (and so could not remove it) is recognised the same
// way by the next opener and removed. A new object is prepared completely in
// a temporary file and then published under its name with link(), which fails
// when the name exists, so an opener never sees a half-made object and two
// creators never both win. A new object's file is read-write for its maker
// and, in a folder that passes its group on (as the host makes <root>/ipc),
// for that group, so that every member of the host's group shares it.
//
// The folder is reached beneath the held instance root (TrustedRoot.h) and
// kept open with the object: every later look at the name (is it still
// this file, remove it) goes through that folder. A folder <root>/ipc that
// this process made is taken away again once its last object is gone, so
// that a process leaves nothing of its own behind under the root.
//
// The object's file and its folder are held (HeldFd.h): a number the
// application closed, or took for a file of its own, is neither locked,
// mapped, unlinked through nor closed; the object's name is then left to
// the next opener, who finds its holders gone and removes it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "HeldFd.h"
#include "InstancePlace.h"
#include "OwnedFd.h"

namespace win {

class NamedObjectFile {
 public:
  NamedObjectFile() = default;
  ~NamedObjectFile() { Close(); }
  NamedObjectFile(NamedObjectFile&& other) noexcept;
  NamedObjectFile& operator=(NamedObjectFile&& other) noexcept;
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  // Prepares a new object's file (size, contents) before it is published.
  using Initialiser = std::function<std::error_code(int fd)>;

  // The file for object `name` of a kind (`suffix`, which carries the
  // layout version) in <root>/ipc. Rejects names that are empty, too long or
  // hold '/', '\\' or NUL, and the names "." and "..".
  static std::error_code PathFor(std::string_view name, std::string_view suffix,
                                 std::filesystem::path& path);

  // Opens the live object at path. Fails with ENOENT when no holder has it.
  std::error_code OpenExisting(const std::filesystem::path& path);
  // Opens the live object at path or, when there is none, publishes a new one
  // made by `initialise`. `existed` tells which happened.
  std::error_code CreateOrOpen(const std::filesystem::path& path, const Initialiser& initialise,
                               bool& existed);

  // The object's file while its number still names it (its status in
  // `info` when given); -1 otherwise.
  int Fd(struct stat* info = nullptr) const { return file_.Get(info); }
  bool IsOpen() const { return file_.Holds(); }

  // Gives up this hold; the last holder removes the name.
  void Close();
  // Keeps the descriptor (and so the hold) open for the rest of the process.
  void Leak() { file_.Release(); }

 private:
  enum class Attempt { Opened, Missing, Retry };
  Attempt TryOpenExisting(const InstancePlace& place, std::error_code& error);
  void Keep(OwnedFd fd, const InstancePlace& place);

  HeldFd file_;
  HeldFd folder_;  // the folder the name lies in
  std::string name_;
  std::shared_ptr<const TrustedRoot> root_;  // when the folder lies under the instance root
};

}  // namespace win

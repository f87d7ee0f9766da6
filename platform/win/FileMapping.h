#pragma once
// A named shared-memory object of the instance (the stand-in for a named,
// page-file-backed file mapping), with the Windows behaviour the library
// relies on: creating reports whether the name already existed, opening fails
// when no process holds it, a view covers the object's real size, and the
// name vanishes once the last handle and the last view are gone.
//
// It is a file under <root>/ipc whose space is reserved when it is made, so
// that using the memory can never fault for want of room.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

#include "MappedRegion.h"
#include "NamedObjectFile.h"

namespace win {

class MappedView;

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Close(); }
  FileMapping(FileMapping&&) noexcept = default;
  FileMapping& operator=(FileMapping&&) noexcept = default;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Creates the object with `size` zeroed bytes, or opens the existing one of
  // that name, whatever its size (AlreadyExisted() then tells so). Fails for
  // size 0, for a size the instance's file system has no room for, and for an
  // invalid name. Closes what this object had open first.
  std::error_code Create(std::string_view name, std::uint64_t size);
  // Opens the existing object; fails with ENOENT when no process holds it.
  std::error_code Open(std::string_view name);

  bool IsOpen() const { return holder_ != nullptr; }
  bool AlreadyExisted() const { return alreadyExisted_; }
  // The object's real size (0 when not open).
  std::uint64_t Size() const;

  // Maps the whole object for reading and writing. The view keeps the object
  // alive after this handle is closed.
  MappedView Map(std::error_code& error) const;

  // Gives up this handle; views made from it stay valid.
  void Close();

 private:
  std::shared_ptr<NamedObjectFile> holder_;
  bool alreadyExisted_ = false;
};

class MappedView {
 public:
  MappedView() = default;
  MappedView(MappedView&&) noexcept = default;
  MappedView& operator=(MappedView&&) noexcept = default;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView() { Unmap(); }

  bool IsMapped() const { return static_cast<bool>(region_); }
  std::byte* Data() const { return static_cast<std::byte*>(region_.Address()); }
  std::size_t Size() const { return region_.Size(); }

  void Unmap() {
    region_.Unmap();
    holder_.reset();
  }

 private:
  friend class FileMapping;
  MappedView(MappedRegion region, std::shared_ptr<NamedObjectFile> holder)
      : region_(std::move(region)), holder_(std::move(holder)) {}

  MappedRegion region_;
  std::shared_ptr<NamedObjectFile> holder_;
};

}  // namespace win

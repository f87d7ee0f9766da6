/*
 * Builds named shared memory on files kept by NamedObjectFile. Create and Open first close what
 * was open, turn the name into a path and store a new holder only on success, so a failed call
 * leaves the object closed. Map passes a share of that holder to the view, so handle and view may
 * end in either order.
 */
#include "FileMapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>

namespace win {
namespace {

constexpr std::string_view kFileSuffix = ".map";

std::error_code LastError() { return {errno, std::generic_category()}; }

// Reserves the object's space up front. A size the file system cannot hold is
// refused before anything is written, rather than filling it first.
std::error_code ReserveSpace(int fd, std::uint64_t size) {
  struct statvfs space {};
  // The division rounds down and equality refuses: with 4096-byte units and 100 available, 409,599
  // bytes give 99 and pass, while 409,600 give 100 and fail. If the figures can't be had,
  // posix_fallocate alone decides.
  if (::fstatvfs(fd, &space) == 0 && space.f_frsize != 0 &&
      size / space.f_frsize >= static_cast<std::uint64_t>(space.f_bavail)) {
    return std::make_error_code(std::errc::no_space_on_device);
  }
  const int result = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  // posix_fallocate returns its error number instead of setting errno, so LastError() would not do
  // here.
  if (result != 0) return {result, std::generic_category()};
  return {};
}

}  // namespace

std::error_code FileMapping::Create(std::string_view name, std::uint64_t size) {
  Close();
  // The size is later cast to off_t for reserving and to size_t for mapping; beyond either limit a
  // cast would change it.
  if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      size > std::numeric_limits<std::size_t>::max()) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  std::filesystem::path path;
  if (auto error = NamedObjectFile::PathFor(name, kFileSuffix, path)) return error;
  auto holder = std::make_shared<NamedObjectFile>();
  bool existed = false;
  auto initialise = [size](int fd) { return ReserveSpace(fd, size); };
  if (auto error = holder->CreateOrOpen(path, initialise, existed)) return error;
  holder_ = std::move(holder);
  alreadyExisted_ = existed;
  return {};
}

std::error_code FileMapping::Open(std::string_view name) {
  Close();
  std::filesystem::path path;
  if (auto error = NamedObjectFile::PathFor(name, kFileSuffix, path)) return error;
  auto holder = std::make_shared<NamedObjectFile>();
  if (auto error = holder->OpenExisting(path)) return error;
  holder_ = std::move(holder);
  alreadyExisted_ = true;
  return {};
}

std::uint64_t FileMapping::Size() const {
  struct stat info {};
  // Asked of the file each time: an object that existed already may differ in size from what
  // Create was given.
  if (!holder_ || holder_->Fd(&info) < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

MappedView FileMapping::Map(std::error_code& error) const {
  error.clear();
  struct stat info {};
  // Only the object's own file is mapped: a number no longer its is not.
  const int fd = holder_ ? holder_->Fd(&info) : -1;
  if (fd < 0) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return {};
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size == 0) {
    error = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  MappedRegion region = MappedRegion::MapShared(fd, static_cast<std::size_t>(size));
  if (!region) {
    error = LastError();
    return {};
  }
  return {std::move(region), holder_};
}

void FileMapping::Close() {
  holder_.reset();
  alreadyExisted_ = false;
}

}  // namespace win

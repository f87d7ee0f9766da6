#include "UserMemory.h"

#include "Level.h"

namespace wdm {
namespace {
// No caller buffer the driver reads or writes is near this size; a larger
// length is a corrupt request, refused before it reaches the process.
constexpr std::size_t kMaxCopy = 1u << 20;

bool Plausible(std::uint64_t userAddress, std::size_t length) {
  return userAddress != 0 && length <= kMaxCopy && userAddress + length >= userAddress;
}
}  // namespace

bool CopyFromUser(UserProcess& process, void* destination, std::uint64_t userAddress, std::size_t length) {
  AssertPassiveLevel("copy from user memory");
  if (length == 0) return true;
  if (!Plausible(userAddress, length)) return false;
  return process.CopyFromUser(destination, userAddress, length);
}

bool CopyToUser(UserProcess& process, std::uint64_t userAddress, const void* source, std::size_t length) {
  AssertPassiveLevel("copy to user memory");
  if (length == 0) return true;
  if (!Plausible(userAddress, length)) return false;
  return process.CopyToUser(userAddress, source, length);
}

}  // namespace wdm

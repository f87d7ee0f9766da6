#pragma once
// The control data that passes one descriptor along with a send on a Unix
// socket (SCM_RIGHTS); both ends of the device transport pass descriptors
// this way.

#include <sys/socket.h>

#include <cstring>

namespace vexo {

class DescriptorControl {
 public:
  // Makes `message` pass `fd` with its first bytes; this object must
  // outlive the send.
  void AttachTo(msghdr& message, int fd) {
    message.msg_control = bytes_;
    message.msg_controllen = sizeof bytes_;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof(int));
  }

 private:
  alignas(cmsghdr) char bytes_[CMSG_SPACE(sizeof(int))] = {};
};

}  // namespace vexo

#pragma once
// The messages between the device client in an application process and the
// driver host, on the Unix stream socket of one open handle. Both ends run
// on the same machine, so fields are in the machine's byte order.
//
// Every message is one MessageHeader followed by payloadLength bytes.
//
//   kind         direction        code               argument              payload
//   Hello        client -> host   view region size   view region address   none; three fds (SCM_RIGHTS):
//                                                                          the client's pidfd, its
//                                                                          /proc/self/mem, /proc/self/maps;
//                                                                          or the pidfd alone from a client
//                                                                          where /proc is not mounted (the
//                                                                          host opens the others in its own)
//   MapBlock     host -> client   block size         view address          none; one fd (SCM_RIGHTS)
//   OpenReply    host -> client   NTSTATUS of open   0                     none
//   DeviceControl client -> host  control code       output length         input bytes
//   DeviceControlCarrying         control code       output length         CarriedRange, input bytes,
//                client -> host                                            the carried bytes
//   DeviceControlPassing          control code       output length         PassedHandle, input bytes;
//                client -> host                                            one fd (SCM_RIGHTS)
//   Read         client -> host   0                  length                none
//   Write        client -> host   0                  0                     the bytes to write
//   Reply        host -> client   NTSTATUS           information           the output bytes
//
// The open handshake: the client connects, reserves an address range for
// the blocks the driver shares (the view region) and sends Hello with the
// handles through which the host reaches its memory. The host checks them
// against the kernel's account of the sender (SO_PASSCRED), runs the
// device's open, during which it places each shared block in the view
// region and sends a MapBlock (the client maps the block there before it
// reads on; nothing is answered), and ends the handshake with OpenReply.
// After a successful OpenReply the client sends requests with ids of its
// choosing, any number at once, and the host answers each with a Reply
// carrying the same id, in the order the requests complete. Requests are
// served only for the process that opened the handle, while it lives; a
// message from any other process ends the handle. Closing the socket closes
// the handle, and so does the end of the process that opened it.
//
// DeviceControlCarrying is a device-control request that brings along a
// small range of the sender's memory which its input refers to (a board
// command's header and data): the driver's reads within that range are
// served from the carried copy, which saves the host reaching into the
// process for them. The copy stands only for the sender's own memory and
// only for the one request; every other read and every write goes to the
// process as for DeviceControl.
//
// DeviceControlPassing is a device-control request whose input names one of
// the sender's handles that the driver references (an event it sets): the
// handle's descriptor goes with the message's first bytes, in a send that
// holds bytes of no other message, and PassedHandle says which handle
// number it stands for. The host
// cannot take a descriptor out of another user's process, so it is handed
// over; the driver reaches only the one passed, and only for this request.
// The descriptors a receive brings belong to the message its last byte
// belongs to (a receive ends with the send that passed descriptors). A
// descriptor with any other message, or this kind without exactly one,
// ends the handle.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace devproto {

inline constexpr std::uint16_t kProtocolVersion = 4;

// Bounds on every length taken from the socket.
inline constexpr std::uint32_t kMaxTransferLength = 64 * 1024;
inline constexpr std::uint64_t kMaxBlockSize = 64ull * 1024 * 1024;
inline constexpr std::uint32_t kMaxBlocksPerOpen = 64;
// The most memory one request may carry along.
inline constexpr std::uint32_t kMaxCarriedLength = 4096;
// The largest view region a client may offer; every block of one open must
// fit in it together.
inline constexpr std::uint64_t kMaxViewRegionSize = 256ull * 1024 * 1024;
// Descriptors that travel with Hello, in this order; or the first alone.
inline constexpr int kHelloFdCount = 3;
inline constexpr int kHelloPidFdOnly = 1;

// Folder of the device interface below "<instance root>/dev"; each device
// is a socket named after its device object ("VexoECATMaster<unit>").
inline constexpr std::string_view kInterfaceFolder = "{C83E84EC-FB48-4EA2-991C-7D27C9AC7FAD}";
inline constexpr std::string_view kDeviceNamePrefix = "VexoECATMaster";

enum class MessageKind : std::uint16_t {
  Hello = 1,
  MapBlock = 2,
  OpenReply = 4,
  DeviceControl = 5,
  Read = 6,
  Write = 7,
  Reply = 8,
  DeviceControlCarrying = 9,
  DeviceControlPassing = 10,
};

struct MessageHeader {
  std::uint16_t version;
  std::uint16_t kind;
  std::uint32_t requestId;
  std::uint32_t payloadLength;
  std::uint32_t code;
  std::uint64_t argument;
};
static_assert(sizeof(MessageHeader) == 24);
static_assert(offsetof(MessageHeader, version) == 0);
static_assert(offsetof(MessageHeader, kind) == 2);
static_assert(offsetof(MessageHeader, requestId) == 4);
static_assert(offsetof(MessageHeader, payloadLength) == 8);
static_assert(offsetof(MessageHeader, code) == 12);
static_assert(offsetof(MessageHeader, argument) == 16);

// Leads the payload of DeviceControlCarrying.
struct CarriedRange {
  std::uint64_t address;      // in the sender's address space
  std::uint32_t length;       // carried bytes, behind the input
  std::uint32_t inputLength;  // input bytes, right behind this record
};
static_assert(sizeof(CarriedRange) == 16);
static_assert(offsetof(CarriedRange, address) == 0);
static_assert(offsetof(CarriedRange, length) == 8);
static_assert(offsetof(CarriedRange, inputLength) == 12);

// Leads the payload of DeviceControlPassing.
struct PassedHandle {
  std::uint64_t handle;  // the number the sender knows the passed descriptor by
};
static_assert(sizeof(PassedHandle) == 8);
static_assert(offsetof(PassedHandle, handle) == 0);

constexpr MessageHeader MakeHeader(MessageKind kind, std::uint32_t requestId = 0, std::uint32_t payloadLength = 0,
                                   std::uint32_t code = 0, std::uint64_t argument = 0) {
  return MessageHeader{kProtocolVersion, static_cast<std::uint16_t>(kind), requestId, payloadLength, code, argument};
}

constexpr bool IsKind(const MessageHeader& header, MessageKind kind) {
  return header.kind == static_cast<std::uint16_t>(kind);
}

// A request header the host may act on: known kind, lengths within bounds
// and consistent with the kind.
constexpr bool IsValidRequest(const MessageHeader& header) {
  if (header.version != kProtocolVersion || header.payloadLength > kMaxTransferLength) return false;
  switch (static_cast<MessageKind>(header.kind)) {
    case MessageKind::DeviceControl:
      return header.argument <= kMaxTransferLength;
    case MessageKind::DeviceControlCarrying:
      return header.argument <= kMaxTransferLength && header.payloadLength >= sizeof(CarriedRange);
    case MessageKind::DeviceControlPassing:
      return header.argument <= kMaxTransferLength && header.payloadLength >= sizeof(PassedHandle);
    case MessageKind::Read:
      return header.payloadLength == 0 && header.argument <= kMaxTransferLength;
    case MessageKind::Write:
      return header.argument == 0;
    default:
      return false;
  }
}

// A carried range that fits the payload of `payloadLength` bytes it leads,
// within the bound, at an address the sender may have.
constexpr bool IsValidCarriedRange(const CarriedRange& range, std::uint32_t payloadLength) {
  return range.length > 0 && range.length <= kMaxCarriedLength && range.address != 0 &&
         range.address + range.length > range.address &&
         std::uint64_t{range.inputLength} + range.length + sizeof(CarriedRange) == payloadLength;
}

}  // namespace devproto

#pragma once
// How the board manager reaches the boards: the device-interface enumeration,
// opening a board's interface path, and the control call on an open board.
// The platform's device client provides the real one; tests give the manager
// a scripted stand-in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo {

enum class DevIoOutcome {
    Completed,         // the reply buffer holds what the driver wrote
    InvalidParameter,  // taken as completed with no data
    Failed,            // the call did not reach the driver or its answer was lost
};

// One open board handle; destroying it closes the handle, which ends the
// views the driver mapped into the process for it.
class WdmBoardDevice {
 public:
    virtual ~WdmBoardDevice() = default;
    // The control call; may be made from any number of threads at once and
    // waits, without time limit, until the request completes.
    virtual DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input,
                                         std::span<std::byte> output) = 0;
    // The same for a request whose input refers to `callerBytes`, memory of
    // this process the driver reads: a device may send a small range along
    // with the request instead of having the driver reach for it.
    virtual DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input,
                                         std::span<std::byte> output, std::span<const std::byte> callerBytes) {
        (void)callerBytes;
        return DeviceIoControl(code, input, output);
    }
    // The same for a request whose input names `eventHandle`, an event of
    // this process that the driver references: a device whose driver cannot
    // reach the process's handles sends the event along with the request.
    virtual DevIoOutcome DeviceIoControlNamingEvent(std::uint32_t code, std::span<const std::byte> input,
                                                    std::span<std::byte> output, std::intptr_t eventHandle) {
        (void)eventHandle;
        return DeviceIoControl(code, input, output);
    }
    // In a process forked from the one that opened the board: gives up this
    // process's copy of the handle, without waiting for anything of the
    // opener's (its requests, its threads) and without ending the handle.
    virtual void LetGoInForkedChild() {}
};

struct WdmOpenResult {
    std::unique_ptr<WdmBoardDevice> device;  // null when the open failed
    int systemError = 0;                     // the positive system error code of a failed open (the
                                             // board manager reports it as a library code)
    std::string refusal;                     // why the process serving the device was not trusted with
                                             // this process's memory (empty otherwise)
};

class WdmDeviceAccess {
 public:
    virtual ~WdmDeviceAccess() = default;
    // Paths of the present interfaces of the board's interface class, in
    // enumeration order; nullopt when the set cannot be had, with
    // `systemError` the positive system error code of why (0 when none) and
    // `refusal` saying why the place the interfaces are looked for may not
    // be used, when that is why (empty otherwise).
    virtual std::optional<std::vector<std::string>> EnumerateInterfaces(int& systemError, std::string& refusal) = 0;
    // Places the interfaces could lie that were passed over although they
    // are there (an instance root this user may not use), each named with
    // why; a load says so in its trace.
    virtual std::vector<std::string> PassedOver() { return {}; }
    // The instance root the interfaces are looked for in, as a load's trace
    // names it where no host serves there.
    virtual std::string InstanceRoot() { return {}; }
    // The folder beneath it the device sockets are looked for in.
    virtual std::string InterfaceFolder() { return {}; }
    virtual WdmOpenResult Open(const std::string& path) = 0;
};

// The platform's device access, one per process.
WdmDeviceAccess& PlatformDeviceAccess();

}  // namespace vexo

// The board manager's device access on the platform's device client.

#include <cerrno>
#include <limits>

#include "DeviceClient.h"
#include "DeviceEnum.h"
#include "RootTrust.h"
#include "WdmDeviceAccess.h"

namespace vexo {
namespace {

// The device client takes lengths as DWORD. A longer buffer would be cut by the casts below
// (4294967296 bytes would become 0), so such a call fails before anything is sent.
bool FitsDwords(std::span<const std::byte> input, std::span<std::byte> output) {
    constexpr std::size_t kMaxLength = std::numeric_limits<win::DWORD>::max();
    return input.size() <= kMaxLength && output.size() <= kMaxLength;
}

// An invalid-parameter answer keeps an outcome of its own because the manager's interface takes it
// as completed with no data; other errors merge into Failed, and their codes are not passed on.
DevIoOutcome OutcomeOf(const win::IoCompletion& done) {
    switch (done.error) {
        case win::IoError::kSuccess: return DevIoOutcome::Completed;
        case win::IoError::kInvalidParameter: return DevIoOutcome::InvalidParameter;
        default: return DevIoOutcome::Failed;
    }
}

class PlatformBoardDevice final : public WdmBoardDevice {
 public:
    explicit PlatformBoardDevice(std::unique_ptr<win::DeviceHandle> handle) : handle_(std::move(handle)) {}

    DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input,
                                 std::span<std::byte> output) override {
        // An empty callerBytes makes this the same call as the longer form, so the length check
        // and the mapping of the outcome stand in one place.
        return DeviceIoControl(code, input, output, {});
    }

    DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input, std::span<std::byte> output,
                                 std::span<const std::byte> callerBytes) override {
        if (!FitsDwords(input, output)) return DevIoOutcome::Failed;
        const win::IoCompletion done = handle_->IoControl(
            code, input.data(), static_cast<win::DWORD>(input.size()), output.data(),
            static_cast<win::DWORD>(output.size()),
            std::span(reinterpret_cast<const std::uint8_t*>(callerBytes.data()), callerBytes.size()));
        return OutcomeOf(done);
    }

    // The handle is range-checked before it is narrowed to int: on a 64-bit build 4294967301 would
    // otherwise turn into 5, the number of some other descriptor. A value outside the range goes
    // on as -1.
    DevIoOutcome DeviceIoControlNamingEvent(std::uint32_t code, std::span<const std::byte> input,
                                            std::span<std::byte> output, std::intptr_t eventHandle) override {
        if (!FitsDwords(input, output)) return DevIoOutcome::Failed;
        // An event handle is its descriptor's number.
        const int descriptor = eventHandle >= 0 && eventHandle <= std::numeric_limits<int>::max()
                                   ? static_cast<int>(eventHandle)
                                   : -1;
        return OutcomeOf(handle_->IoControlPassing(code, input.data(), static_cast<win::DWORD>(input.size()),
                                                   output.data(), static_cast<win::DWORD>(output.size()), descriptor));
    }

    void LetGoInForkedChild() override { handle_->Close(); }  // in a forked child it only lets go

 private:
    std::unique_ptr<win::DeviceHandle> handle_;
};

class PlatformAccess final : public WdmDeviceAccess {
 public:
    std::optional<std::vector<std::string>> EnumerateInterfaces(int& systemError, std::string& refusal) override {
        std::error_code why;
        const auto set = win::DeviceInterfaceSet::Present(devproto::kInterfaceFolder, &why, &refusal);
        // The code is stored before the set is tested, so that a caller who gets nullopt also gets
        // the reason; it is 0 when the client gave none.
        systemError = why.value();
        if (!set) return std::nullopt;
        // An empty list goes back as a success only if a host serves the root, which lets the
        // caller tell "no boards" from "no host".
        if (set->MemberCount() == 0 && !set->HostServes()) {
            // A root where no host runs, not a host without boards.
            systemError = ECONNREFUSED;
            return std::nullopt;
        }
        std::vector<std::string> paths;
        paths.reserve(set->MemberCount());
        for (std::size_t i = 0; i < set->MemberCount(); ++i) paths.push_back(*set->DevicePath(i));
        return paths;
    }

    std::vector<std::string> PassedOver() override {
        std::vector<std::string> passed;
        for (const vexo::PassedOverRoot& root : win::CheckInstanceRoot().passedOver) {
            // Roots that do not exist are left out, since passing over them hides no devices.
            if (root.exists) passed.push_back(root.path.string() + ": " + root.why);
        }
        return passed;
    }

    std::string InstanceRoot() override { return win::HeldRootPath().string(); }
    std::string InterfaceFolder() override {
        return (win::HeldRootPath() / "dev" / std::string(devproto::kInterfaceFolder)).string();
    }

    WdmOpenResult Open(const std::string& path) override {
        win::DWORD error = 0;
        std::string refusal;
        auto handle = win::DeviceHandle::Open(path, error, &refusal);
        // A failed open returns a null device with the system error and the refusal text; the
        // caller tests the device first and reads the other two only then.
        if (!handle) return {nullptr, static_cast<int>(error), std::move(refusal)};
        return {std::make_unique<PlatformBoardDevice>(std::move(handle)), 0, {}};
    }
};

}  // namespace

WdmDeviceAccess& PlatformDeviceAccess() {
    // Built on the first call and shared by later ones; the language makes that first construction
    // safe when several threads arrive together.
    static PlatformAccess access;
    return access;
}

}  // namespace vexo

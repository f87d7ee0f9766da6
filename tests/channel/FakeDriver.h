#pragma once
// A scripted stand-in for the driver behind the board manager's device
// access: boards with a number, a device id and per-network blocks; every
// request is recorded; results can be forced per request number and board
// commands answered by a script.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "DspCmdHdr.h"
#include "WdmDeviceAccess.h"
#include "WdmNetCtxt.h"
#include "WdmRequest.h"

namespace channel_test {

struct FakeNet {
    std::unique_ptr<WdmNetCtxt> ctxt = std::make_unique<WdmNetCtxt>();
    std::unique_ptr<PdoImage> in = std::make_unique<PdoImage>();
    std::unique_ptr<PdoImage> out = std::make_unique<PdoImage>();
    std::uint8_t alState = 1;
};

struct FakeBoardSpec {
    std::int16_t boardNum = 0;
    std::uint16_t devId = 0xA550;
};

// One request as the driver saw it.
struct SeenRequest {
    int board;  // position of the board in the fake's enumeration
    WdmReqBlock block;
    std::size_t inputSize;
    std::size_t outputSize;
    // Board commands (500): the header and the payload buffer as read, with
    // the 8 bytes behind the data.
    DspCmdHdr header{};
    std::vector<std::byte> payload;

    WdmReqCode Code() const { return block.ReqCode(); }
};

// The board's answer to a command: result (the sequence number when not
// negative is replaced by the driver's) and data written over the payload.
using DspScript = std::function<std::int32_t(const DspCmdHdr& header, std::span<std::byte> data)>;

class FakeBoard;

class FakeDriver final : public vexo::WdmDeviceAccess {
 public:
    explicit FakeDriver(std::vector<FakeBoardSpec> boards = {});
    ~FakeDriver() override;

    // Enumeration: the set cannot be had (for the reason `setErrno`) / a
    // member fails to open with errno.
    bool setUnavailable = false;
    int setErrno = 2;
    std::set<std::size_t> failOpen;
    int openErrno = 2;

    std::optional<std::vector<std::string>> EnumerateInterfaces(int& systemError, std::string& refusal) override;
    vexo::WdmOpenResult Open(const std::string& path) override;
    std::string InstanceRoot() override { return "/run/fake-root"; }
    std::string InterfaceFolder() override { return "/run/fake-root/dev/devices"; }

    FakeNet& Net(std::size_t board, int port) { return *nets_.at(board)[port]; }
    std::size_t BoardCount() const { return specs_.size(); }
    int OpenHandles() const { return openHandles_.load(); }
    int Opens() const { return opens_.load(); }

    // Every network of every board cycling (NetFlags 0x8) with its process
    // data running (0x2000: the tests move its images themselves), or not.
    void SetCycling(bool on);
    // Every network's process data running (NetFlags 0x2000) or not.
    void SetProcessData(bool on);

    // Results forced per request number (no data written).
    void ForceResult(WdmReqCode code, std::int32_t result);
    // The control call fails (the host went away).
    void FailCalls(bool on) { failCalls_ = on; }
    void SetDspScript(DspScript script);

    std::vector<SeenRequest> Seen() const;
    std::vector<SeenRequest> Seen(WdmReqCode code) const;
    void ClearSeen();

    // Board memory by region.
    std::array<std::vector<std::uint8_t>, 4> memory;

    vexo::DevIoOutcome Handle(std::size_t board, std::span<const std::byte> input, std::span<std::byte> output);

 private:
    std::vector<FakeBoardSpec> specs_;
    std::vector<std::array<std::unique_ptr<FakeNet>, 2>> nets_;
    std::atomic<int> openHandles_{0};
    std::atomic<int> opens_{0};
    std::atomic<bool> failCalls_{false};
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::int32_t> forced_;
    DspScript dspScript_;
    std::vector<SeenRequest> seen_;

    friend class FakeBoard;
};

}  // namespace channel_test

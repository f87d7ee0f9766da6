/*
 * Plays the driver in memory, so the board manager's request path can run without hardware. Open
 * turns an enumerated path into a FakeBoard, whose control call passes the raw request block to
 * FakeDriver::Handle. Handle records the request, lets a forced result win, and otherwise answers
 * from the board specs, the per-port contexts and the memory regions. Requests carry addresses of
 * the caller's own process, so the fake reads and writes through them directly. The mutex guards
 * the record, the forced results and the script, but not the contexts, images or memory, which the
 * tests touch themselves.
 */
#include "FakeDriver.h"

#include <algorithm>
#include <cstring>

#include "NetFlags.h"
#include "NetMarks.h"
#include "SharedWord.h"
#include "VexoEcatErrCode.h"
#include "VexoEcatRecords.h"

namespace channel_test {

namespace {

constexpr std::size_t kRegionSize = 64 * 1024;

template <class T>
T* At(std::uint64_t address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

void PutResult(std::span<std::byte> output, std::int32_t result) {
    if (output.size() >= sizeof result) std::memcpy(output.data(), &result, sizeof result);
}

// Places data behind the result and cuts it to the room left, so a short answer leaves the rest of
// the output as the caller passed it.
void PutData(std::span<std::byte> output, const void* data, std::size_t size) {
    if (output.size() <= vexo::kWdmReplyDataOffset) return;
    std::memcpy(output.data() + vexo::kWdmReplyDataOffset, data,
                std::min(size, output.size() - vexo::kWdmReplyDataOffset));
}

std::size_t WidthOf(WdmReqCode code) {
    switch (code) {
        case WdmReqCode::OutpW:
        case WdmReqCode::InpW:
        case WdmReqCode::RawWrite16:
        case WdmReqCode::RawRead16: return 2;
        case WdmReqCode::OutpD:
        case WdmReqCode::InpD:
        case WdmReqCode::RawWrite32:
        case WdmReqCode::RawRead32: return 4;
        default: return 1;
    }
}

}  // namespace

// Counts itself in openHandles_ for its lifetime, so the driver must outlive its boards; the
// fixture closes the devices before it replaces the driver.
class FakeBoard final : public vexo::WdmBoardDevice {
 public:
    FakeBoard(FakeDriver& driver, std::size_t index) : driver_(driver), index_(index) { ++driver_.openHandles_; }
    ~FakeBoard() override { --driver_.openHandles_; }

    vexo::DevIoOutcome DeviceIoControl(std::uint32_t code, std::span<const std::byte> input,
                                       std::span<std::byte> output) override {
        if (code != vexo::kWdmIoctlCode) return vexo::DevIoOutcome::Failed;
        return driver_.Handle(index_, input, output);
    }

 private:
    FakeDriver& driver_;
    std::size_t index_;
};

FakeDriver::FakeDriver(std::vector<FakeBoardSpec> boards) : specs_(std::move(boards)) {
    for (auto& region : memory) region.assign(kRegionSize, 0);
    for (const FakeBoardSpec& spec : specs_) {
        // Both ports are built even for a one-port board; Handle decides which of them answer. The
        // blocks live on the heap, so their addresses stay valid while nets_ grows.
        std::array<std::unique_ptr<FakeNet>, 2> nets;
        for (int port = 0; port < 2; ++port) {
            nets[port] = std::make_unique<FakeNet>();
            // The id is kept twice: GetBoardId answers from the spec, while code that reads the
            // mapped context sees this copy.
            nets[port]->ctxt->DevSubsysId = spec.devId;
        }
        nets_.push_back(std::move(nets));
    }
}

FakeDriver::~FakeDriver() = default;

std::optional<std::vector<std::string>> FakeDriver::EnumerateInterfaces(int& systemError, std::string& /*refusal*/) {
    systemError = setUnavailable ? setErrno : 0;
    // No value means the set could not be read, which differs from an empty list, meaning no
    // boards.
    if (setUnavailable) return std::nullopt;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < specs_.size(); ++i) paths.push_back("fake/VexoECATMaster" + std::to_string(i));
    return paths;
}

vexo::WdmOpenResult FakeDriver::Open(const std::string& path) {
    // The index follows "Master", six letters long: fake/VexoECATMaster1 gives 1. The attempt is
    // counted before failOpen is looked up, so failed opens count too.
    const std::size_t index = std::stoul(path.substr(path.find("Master") + 6));
    ++opens_;
    if (failOpen.contains(index)) return {nullptr, openErrno, {}};
    return {std::make_unique<FakeBoard>(*this, index), 0, {}};
}

void FakeDriver::SetCycling(bool on) {
    for (auto& nets : nets_)
        for (auto& net : nets) {
            if (on)
                vexo::SetBits(net->ctxt->NetFlags, vexo::NetFlags::Cycling);
            else
                vexo::ClearBits(net->ctxt->NetFlags, vexo::NetFlags::Cycling);
        }
    // Switching cycling off leaves the process data bit as it is.
    if (on) SetProcessData(true);
}

void FakeDriver::SetProcessData(bool on) {
    for (auto& nets : nets_)
        for (auto& net : nets) {
            if (on)
                vexo::SetBits(net->ctxt->NetFlags, vexo::NetFlags::ProcessData);
            else
                vexo::ClearBits(net->ctxt->NetFlags, vexo::NetFlags::ProcessData);
        }
}

// Stays in force for later requests with this number; ClearSeen does not lift it.
void FakeDriver::ForceResult(WdmReqCode code, std::int32_t result) {
    std::lock_guard lock(mutex_);
    forced_[static_cast<std::int32_t>(code)] = result;
}

void FakeDriver::SetDspScript(DspScript script) {
    std::lock_guard lock(mutex_);
    dspScript_ = std::move(script);
}

std::vector<SeenRequest> FakeDriver::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<SeenRequest> FakeDriver::Seen(WdmReqCode code) const {
    std::vector<SeenRequest> matching;
    // Seen() takes the lock and returns a copy, so this method must not lock the mutex itself,
    // which is not recursive.
    for (const SeenRequest& request : Seen())
        if (request.Code() == code) matching.push_back(request);
    return matching;
}

void FakeDriver::ClearSeen() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

vexo::DevIoOutcome FakeDriver::Handle(std::size_t board, std::span<const std::byte> input,
                                      std::span<std::byte> output) {
    if (failCalls_) return vexo::DevIoOutcome::Failed;
    SeenRequest seen{static_cast<int>(board), {}, input.size(), output.size(), {}, {}};
    // Short requests fill the front of a zeroed block, so slots past the input read as 0.
    std::copy_n(input.begin(), std::min(input.size(), sizeof seen.block), reinterpret_cast<std::byte*>(&seen.block));
    const WdmReqBlock& block = seen.block;
    const WdmReqCode code = block.ReqCode();
    const std::size_t numPorts = specs_[board].devId == vexo::kTwoPortDevSubsysId ? 2 : 1;

    std::unique_lock lock(mutex_);
    // The header and payload lie in the caller's memory and may be gone after the call, so they
    // are copied now. With DataLen 10, 18 payload bytes are read.
    if (code == WdmReqCode::CommandToDsp && block.Address(2) != 0) {
        std::memcpy(&seen.header, At<void>(block.Address(2)), sizeof seen.header);
        seen.payload.resize(seen.header.DataLen + 8u);
        std::memcpy(seen.payload.data(), At<void>(block.Address(3)), seen.payload.size());
    }
    seen_.push_back(seen);
    // Checked after recording, so a forced request still shows up in Seen().
    if (auto forced = forced_.find(static_cast<std::int32_t>(code)); forced != forced_.end()) {
        PutResult(output, forced->second);
        return vexo::DevIoOutcome::Completed;
    }
    // The script runs on a copy with the lock released, so it may call Seen() or ForceResult()
    // without deadlock.
    DspScript script = dspScript_;
    lock.unlock();

    const std::uint32_t port = block.Value(1);
    switch (code) {
        case WdmReqCode::GetBoardId:
            if (block.Address(1) != 0) *At<std::int16_t>(block.Address(1)) = specs_[board].boardNum;
            if (block.Address(2) != 0) *At<std::uint16_t>(block.Address(2)) = specs_[board].devId;
            break;
        case WdmReqCode::GetDebugData: {
            const std::uint32_t waiting = 7;
            PutData(output, &waiting, sizeof waiting);
            break;
        }
        case WdmReqCode::GetVersion: {
            const TEcVerInfo info{{2, 3, 1, 0}, {2, 3, 1, 0}, {2, 36, 0, 0}, 0, 0};
            PutData(output, &info, sizeof info);
            break;
        }
        case WdmReqCode::OutpB:
        case WdmReqCode::OutpW:
        case WdmReqCode::OutpD: {
            const std::size_t bytes = block.Value(3) * WidthOf(code);
            // Slot 4 holds the address of a pointer to the data, hence the extra dereference.
            const void* data = *At<const void*>(block.Address(4));
            auto& region = memory.at(block.Value(1));
            if (block.Value(2) + bytes <= region.size()) std::memcpy(&region[block.Value(2)], data, bytes);
            break;
        }
        case WdmReqCode::InpB:
        case WdmReqCode::InpW:
        case WdmReqCode::InpD: {
            // A 40-dword read asks for 160 bytes and gets 128.
            const std::size_t bytes = std::min<std::size_t>(block.Value(3) * WidthOf(code), 128);
            PutData(output, &memory.at(block.Value(1))[block.Value(2)], bytes);
            break;
        }
        case WdmReqCode::GetAlState: PutData(output, &nets_[board][port]->alState, 1); break;
        case WdmReqCode::GetNetCtxtAddr:
        case WdmReqCode::GetInPDOAddr:
        case WdmReqCode::GetOutPDOAddr: {
            // With flag 0 or a port the board lacks, the request succeeds but writes no address.
            if (block.Value(2) == 0 || port >= numPorts) break;
            FakeNet& net = *nets_[board][port];
            void* view = code == WdmReqCode::GetNetCtxtAddr ? static_cast<void*>(net.ctxt.get())
                         : code == WdmReqCode::GetInPDOAddr ? static_cast<void*>(net.in.get())
                                                            : static_cast<void*>(net.out.get());
            *At<void*>(block.Address(3)) = view;
            break;
        }
        case WdmReqCode::CommandToDsp: {
            if (port >= numPorts) {
                PutResult(output, ecErr_DrvBadPort);
                return vexo::DevIoOutcome::Completed;
            }
            WdmNetCtxt& ctxt = *nets_[board][port]->ctxt;
            const std::uint16_t seq = vexo::NextCounter16(ctxt.DspCmdSeq);
            ctxt.DspCmdSeq = seq;
            std::vector<std::byte> data(seen.payload.begin(), seen.payload.begin() + seen.header.DataLen);
            // The sequence number is the success result. A script answer replaces it only when
            // negative, and a command with NoWait never reaches the script.
            std::int32_t result = seq;
            if ((seen.header.Flags() & vexo::DspCmdFlag::NoWait) == 0 && script) {
                const std::int32_t answer = script(seen.header, data);
                if (answer < 0) result = answer;
            }
            PutResult(output, result);
            PutData(output, data.data(), data.size());
            return vexo::DevIoOutcome::Completed;
        }
        case WdmReqCode::NetMark_Take:
        case WdmReqCode::NetMark_Give: {
            // One holder per mark: the fake keeps no handles.
            if (port >= numPorts) break;
            std::uint32_t& flags = nets_[board][port]->ctxt->NetFlags;
            const std::uint32_t mark = block.Value(vexo::NetMarks::kSlotMark);
            if (code == WdmReqCode::NetMark_Give) {
                vexo::ClearBits(flags, mark);
                break;
            }
            // SetBits returns the earlier flags, so the take itself shows whether the mark was
            // set. From a clear mark, an exclusive take yields 1 and a second one 0; a take that
            // is not exclusive yields 1 either way.
            const bool wasSet = (vexo::SetBits(flags, mark) & mark) != 0;
            const std::uint32_t held = wasSet && block.Value(vexo::NetMarks::kSlotExclusive) != 0 ? 0 : 1;
            PutData(output, &held, sizeof held);
            break;
        }
        case WdmReqCode::OutPDO_GetInitValMode: {
            const std::uint32_t mode = 2;
            PutData(output, &mode, sizeof mode);
            break;
        }
        case WdmReqCode::OutPDO_GetInitVal: {
            const std::uint8_t value[] = {1, 2, 3};
            *At<std::int32_t>(block.Address(5)) = sizeof value;
            PutData(output, value, sizeof value);
            break;
        }
        case WdmReqCode::RawWrite8:
        case WdmReqCode::RawWrite16:
        case WdmReqCode::RawWrite32: {
            const std::uint32_t value = block.Value(3);
            std::memcpy(&memory.at(block.Value(1))[block.Value(2)], &value, WidthOf(code));
            // Raw requests have no result word, so they return before the PutResult at the end.
            return vexo::DevIoOutcome::Completed;
        }
        case WdmReqCode::RawRead8:
        case WdmReqCode::RawRead16:
        case WdmReqCode::RawRead32: {
            // A raw reply repeats slot 0 in its first 8 bytes and carries the value from offset 8.
            std::memcpy(output.data(), &block.Slot[0], 8);
            // Always four bytes: the library takes only the width it asked for.
            std::memcpy(output.data() + 8, &memory.at(block.Value(1))[block.Value(2)], 4);
            return vexo::DevIoOutcome::Completed;
        }
        default: break;
    }
    // Requests without a case of their own also end here and succeed with 0.
    PutResult(output, 0);
    return vexo::DevIoOutcome::Completed;
}

}  // namespace channel_test

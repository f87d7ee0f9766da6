#pragma once
// The library against the real driver on a simulated board served in this
// process, network 0 cycling; firmware files in the test's root; the board's
// download and upload commands observed or interrupted on their way into
// the flash.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EcFwPackets.h"
#include "EmbeddedHost.h"
#include "firmware/FlashCommands.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"

namespace firmware_test {

using Bytes = std::vector<std::uint8_t>;

// A firmware-like file: bytes of a fixed pseudo-random sequence.
inline Bytes Image(std::size_t size, std::uint32_t seed = 1) {
    Bytes bytes(size);
    std::uint32_t state = 0x9E3779B9u * (seed + 1);
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 8);
    }
    return bytes;
}

inline std::uint32_t Progress(const TEcFwStatus& status) { return status.Status >> 16; }
inline std::uint32_t State(const TEcFwStatus& status) { return (status.Status >> 8) & 0xF; }
inline std::uint32_t Operation(const TEcFwStatus& status) { return (status.Status >> 4) & 0xF; }
inline bool CancelBit(const TEcFwStatus& status) { return (status.Status & 1) != 0; }

inline TEcFwStatus Status(int net = 0) {
    TEcFwStatus status{};
    EXPECT_EQ(ecNet_FWDnld_GetSts(net, &status, nullptr), 1);
    return status;
}

class FirmwareTest : public ::testing::Test {
 protected:
    void SetUp() override {
        host_ = std::make_unique<fixtures::EmbeddedHost>();
        std::filesystem::create_directories(PathOf("x").parent_path());
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
        ASSERT_TRUE(fixtures::WaitUntil([&] { return Cycling(); })) << "network 0 never cycled";
        // The flash's own commands, for handlers that look at a command
        // before the flash takes it.
        sim::RegisterFlashCommands(flashCommands_, Board().Flash());
    }
    void TearDown() override {
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }

    sim::SimulatedBoard& Board() { return host_->Board(0); }
    bool Cycling() {
        const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(0, nullptr);
        return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
    }
    std::filesystem::path PathOf(const std::string& name) const { return host_->Root() / "fw" / name; }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const auto path = PathOf(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path.string();
    }
    Bytes Read(const std::string& name) const {
        Bytes bytes;
        FILE* file = std::fopen(PathOf(name).c_str(), "rb");
        if (file == nullptr) return bytes;
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(file);
        return bytes;
    }

  public:
    // `watch` sees every command `code` before the flash serves it.
    void Watch(std::uint16_t code, std::function<void(const sim::FirmwareCommand&)> watch) {
        Board().Commands().Register(code, [this, watch = std::move(watch)](const sim::FirmwareCommand& command) {
            watch(command);
            return *flashCommands_.Dispatch(command);
        });
    }
  protected:
    // The phases of the download commands the board took, in order.
    std::vector<int> DownloadPhases() {
        std::vector<int> phases;
        for (const sim::RecordedCommand& command : Board().Script().Commands())
            if (command.code == vexo::FwCmd::Download) phases.push_back(command.payload.at(0));
        return phases;
    }
    std::size_t CommandsOf(std::uint16_t code) {
        std::size_t count = 0;
        for (const sim::RecordedCommand& command : Board().Script().Commands()) count += command.code == code;
        return count;
    }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
    sim::CommandDispatch flashCommands_;
};

}  // namespace firmware_test

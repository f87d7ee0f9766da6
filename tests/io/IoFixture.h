#pragma once
// One board with one cycling network on the scripted driver: the network's
// context and images are test memory the cases fill with channel maps, slave
// entries and bits; the network's output mutex is open as device load opens
// it; the board's own input and output bytes are bytes of the driver's
// board memory, and command 62 writes the output byte there.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ChannelFixture.h"
#include "EcChanMapBits.h"
#include "EcSlvEntry.h"
#include "ExportPrecheck.h"
#include "LibRuntime.h"
#include "SharedWord.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"
#include "io/IoCmdCodes.h"

namespace io_test {

inline constexpr int kNet = 0;
inline constexpr std::uint32_t kBias = 10000;
inline constexpr std::uint32_t kOnboardWindow = 0x3800;

// A PDO unit descriptor: logical start (inputs biased), length, kind 1 in / 2 out.
inline std::uint32_t Unit(std::uint32_t start, std::uint32_t length, std::uint32_t kind, bool active = true) {
    using namespace vexo::PdoUnitDesc;
    return LogStart.with(0, start) | Length.with(0, length) | Kind.with(0, kind) | Active.with(0, active ? 1 : 0);
}

class IoTest : public channel_test::ChannelTest {
 protected:
    void SetUp() override {
        driver_ = &Open({{0, 0xA550}});
        vexo::_ecGn_App().DoMutexes().Create(kNet);
        driver_->SetDspScript([this](const DspCmdHdr& header, std::span<std::byte> data) -> std::int32_t {
            if (header.Code == vexo::IoCmd::kSetOnboardOutputs && !data.empty())
                OnboardOutputs() = static_cast<std::uint8_t>(data[0]);
            return dspResult_;
        });
    }
    void TearDown() override {
        vexo::g_bBuildingHostTables = false;
        vexo::_ecGn_App().DoMutexes().CloseAll();
        ChannelTest::TearDown();
    }

    channel_test::FakeDriver& Driver() { return *driver_; }
    WdmNetCtxt& Ctxt() { return *driver_->Net(0, 0).ctxt; }
    PdoImage& In() { return *driver_->Net(0, 0).in; }
    PdoImage& Out() { return *driver_->Net(0, 0).out; }
    TWdmNetEntry& Entry() { return *Mgr().GetNetEntry(kNet); }

    std::uint8_t& OnboardInputs() { return driver_->memory[1][kOnboardWindow + vexo::kOnboardInputsOffset]; }
    std::uint8_t& OnboardOutputs() { return driver_->memory[1][kOnboardWindow + vexo::kOnboardOutputsOffset]; }
    // The board's answer to command 62 from now on.
    void AnswerBoardCommands(std::int32_t result) { dspResult_ = result; }

    void DiMap(int index, std::uint16_t slvIdx, std::uint16_t firstChan, std::uint16_t logAddr, std::uint8_t logBit,
               std::uint8_t numChans) {
        Ctxt().DiChMap[index] = {slvIdx, firstChan, logAddr, logBit, numChans};
        Ctxt().NumDiChMap = std::max<std::uint16_t>(Ctxt().NumDiChMap, static_cast<std::uint16_t>(index + 1));
    }
    void DoMap(int index, std::uint16_t slvIdx, std::uint16_t firstChan, std::uint16_t logAddr, std::uint8_t logBit,
               std::uint8_t numChans) {
        Ctxt().DoChMap[index] = {slvIdx, firstChan, logAddr, logBit, numChans};
        Ctxt().NumDoChMap = std::max<std::uint16_t>(Ctxt().NumDoChMap, static_cast<std::uint16_t>(index + 1));
    }
    static TEcAioChanMap AioMap(std::uint16_t slvIdx, std::uint16_t logAddr, unsigned logBit, unsigned bits,
                                unsigned dataType, unsigned scaleType, float min, float max) {
        using namespace vexo::AioBits;
        const std::uint32_t fields = StaLogBit.with(0, logBit) | BitLength.with(0, bits) | DataType.with(0, dataType) |
                                     ScaleType.with(0, scaleType);
        return {slvIdx, logAddr, fields, min, max};
    }
    void AiMap(int index, const TEcAioChanMap& map) {
        Ctxt().AiChMap[index] = map;
        Ctxt().NumAiChMap = std::max<std::uint16_t>(Ctxt().NumAiChMap, static_cast<std::uint16_t>(index + 1));
    }
    void AoMap(int index, const TEcAioChanMap& map) {
        Ctxt().AoChMap[index] = map;
        Ctxt().NumAoChMap = std::max<std::uint16_t>(Ctxt().NumAoChMap, static_cast<std::uint16_t>(index + 1));
    }
    // Slave `index` with its station address and PDO unit descriptors.
    void Slave(int index, std::uint16_t staAddr, std::initializer_list<std::uint32_t> units) {
        TEcSlvEntry& entry = Ctxt().SlvTbl[index];
        entry = {};
        entry.Info = vexo::SlvInfo::StaAddr.with(0, staAddr);
        std::size_t n = 0;
        for (const std::uint32_t unit : units) entry.PdoUnit[n++] = unit;
        Ctxt().NumSlvs = std::max<std::uint16_t>(Ctxt().NumSlvs, static_cast<std::uint16_t>(index + 1));
    }

    // Little-endian bytes of the image from `offset`.
    static std::uint32_t Bytes32(const PdoImage& image, std::size_t offset) {
        std::uint32_t value = 0;
        std::memcpy(&value, image.Bytes + offset, 4);
        return value;
    }

 private:
    testing_support::ScopedInstanceRoot root_;
    channel_test::FakeDriver* driver_ = nullptr;
    std::int32_t dspResult_ = 0;
};

}  // namespace io_test

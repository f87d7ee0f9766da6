#pragma once
// One board on the scripted driver whose network 0 keeps its configuration
// in a CfgBoardScript, a private folder for configuration files, and a
// small sample network: a single-axis drive, an I/O module and a two-axis
// drive, with sections, maps of every kind and ESC data items.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CfgBoardScript.h"
#include "ChannelFixture.h"
#include "NetFlags.h"
#include "TestRoot.h"
#include "vxc/VxcFile.h"

namespace netcfg_test {

// Files are written by the simulated board's writer.
using sim::VxcBlock;
using sim::VxcEscdItem;
using sim::VxcImage;
using sim::VxcNetwork;

inline constexpr std::uint16_t kOnePort16Axes = 0xA550;
inline constexpr std::uint16_t kOnePort8Axes = 0xA55F;
inline constexpr std::uint16_t kTwoPort = 0xA552;

// A drive slave record: station address `physAddr`, its PDO assignments.
TEcSlaveCfg DriveSlave(std::uint16_t physAddr, std::initializer_list<std::uint16_t> pdoIndexes);
// A slave without axes.
TEcSlaveCfg IoSlave(std::uint16_t physAddr);
// The layout of a two-axis drive: sub-axis = bit 4 of the PDO index.
TEcSlvAxisLayout TwoAxisLayout();

// A file version 1.2 network.
VxcNetwork SampleNetwork();

// The first `size` bytes of a file (all of it when it is shorter).
std::vector<std::uint8_t> FileHead(const VxcImage& image, std::size_t size);

class NetCfgTest : public channel_test::ChannelTest {
 protected:
    // Opens a board with this device id, network 0 cycling, served by a
    // configuration-keeping board.
    void OpenBoard(std::uint16_t devId = kOnePort16Axes, bool boardNumbers = false, std::int16_t boardNum = 0);
    void SetUp() override { OpenBoard(); }

    WdmNetCtxt& Ctxt() { return *driver_->Net(0, 0).ctxt; }
    CfgBoardScript& Board() { return *board_; }
    std::uint32_t Flags() { return vexo::LoadShared(Ctxt().NetFlags); }

    // Writes the file into the test's folder; returns its path.
    std::string WriteVxc(const VxcNetwork& network, const std::string& name = "net.vxc");
    std::string WriteRaw(const std::vector<std::uint8_t>& bytes, const std::string& name = "raw.vxc");

    // Writes a network with the ecCfg_ exports, in the order a download uses,
    // and builds the host tables. Every call must succeed.
    void ConfigureByCalls(VxcNetwork network);
    // Gives the board the sample's axis layouts, record types and units.
    void AnswerSampleAxes();

    testing_support::ScopedInstanceRoot root_;
    std::unique_ptr<CfgBoardScript> board_;
};

}  // namespace netcfg_test

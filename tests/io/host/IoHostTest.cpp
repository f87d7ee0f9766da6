// The I/O channel exports through library, host, driver and firmware: the
// built-in board (and the built-in board with a module of every other I/O
// form behind its slaves) configured from its own saved configuration and
// in OP. Every digital and analog channel is read and written by its global
// and its slave-local form; inputs are set at the virtual slaves, outputs
// are seen at their terminals, analog values at both ends of each range.
// Latch channels count edges scripted at a slave in the very cycle they
// occur, on stepped cycles.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EcChanMapBits.h"
#include "EcSlvEntry.h"
#include "EmbeddedHost.h"
#include "IoFormsBoard.h"
#include "LibRuntime.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WaitUntil.h"
#include "WdmMgr.h"
#include "slaves/AlState.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace io_host_test {
namespace {

using fixtures::WaitUntil;
constexpr int kNet = 0;
constexpr std::uint16_t kOnboard = 0xFFFF;

// The I/O channels of one module as the board description gives them, with
// the numbers the network's channel maps should give them: digital channels
// numbered on over the digital modules in line order, analog channels one
// record each, also in line order.
struct Module {
  std::size_t slave;
  std::uint16_t station;
  int firstChannel;  // global channel (digital) or record (analog)
  int channels;
  sim::AnalogFormat format;
};

struct Board {
  std::string name;
  sim::BoardDescription description;
};

// A board prints as its name (gtest would dump its bytes).
void PrintTo(const Board& board, std::ostream* out) { *out << board.name; }

class IoHost : public ::testing::TestWithParam<Board> {
 protected:
  void SetUp() override {
    const sim::BoardDescription& description = GetParam().description;
    host_ = std::make_unique<fixtures::EmbeddedHost>(std::vector{description}, fixtures::Cycling::FreeRunning);
    CWdmMgr& mgr = vexo::WdmMgr();
    ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
    int err = 0, count = 0;
    ASSERT_TRUE(mgr.OpenDevices(&err, &count)) << err;
    // The network's output mutex, as device load opens it.
    vexo::_ecGn_App().DoMutexes().Create(kNet);
    ASSERT_TRUE(WaitUntil([&] { return Cycling(); }));
    const auto path = host_->Root() / "cfg" / "net0.vxc";
    sim::WriteVxcFile(path, sim::VxcImage(sim::DescribeVxc(description.networks[0])).Bytes());
    ASSERT_EQ(ecCfgFile_Download(path.c_str(), 0, 0, &err), 1) << err;
    ASSERT_NE(ecNet_SetAlState(kNet, sim::al::kOp, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([&] { return ecNet_GetAlState(kNet, nullptr) == sim::al::kOp; }));

    int digitalIn = 0, digitalOut = 0, analogIn = 0, analogOut = 0;
    const auto& slaves = description.networks[0].slaves;
    for (std::size_t slave = 0; slave < slaves.size(); ++slave) {
      const sim::IoChannels io = sim::IoChannelsOf(slaves[slave]);
      const auto add = [&](std::vector<Module>& modules, int& next, int channels) {
        if (channels == 0) return;
        modules.push_back({slave, Station(slave), next, channels, slaves[slave].analog});
        next += channels;
      };
      add(di_, digitalIn, io.digitalInputs);
      add(do_, digitalOut, io.digitalOutputs);
      add(ai_, analogIn, io.analogInputs);
      add(ao_, analogOut, io.analogOutputs);
    }
  }
  void TearDown() override {
    vexo::_ecGn_App().DoMutexes().CloseAll();
    vexo::WdmMgr().CloseDevices();
    host_.reset();
  }

  sim::NetworkEngine& Net() { return host_->Board(0).Network(kNet); }
  WdmNetCtxt& Ctxt() { return *vexo::WdmMgr().GetNetCtxt(kNet, nullptr); }
  bool Cycling() {
    const WdmNetCtxt* ctxt = vexo::WdmMgr().GetNetCtxt(kNet, nullptr);
    return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
  }
  std::uint16_t Station(std::size_t slave) {
    return static_cast<std::uint16_t>(vexo::LoadField(Ctxt().SlvTbl[slave].Info, vexo::SlvInfo::StaAddr));
  }

  // One stepped cycle, returned once the driver has done its input cycle.
  void Step() {
    const std::uint16_t before = vexo::LoadShared(Ctxt().LastPDOIdx);
    ASSERT_TRUE(host_->Board(0).CycleSourceOf(kNet).Step());
    ASSERT_TRUE(WaitUntil([&] { return vexo::LoadShared(Ctxt().LastPDOIdx) != before; }));
    // The cycle's services ran under the DPC lock: taking it waits for them.
    host_->Device(0).DpcForIsr(0, 0);
  }

  static std::uint32_t Mask(int channels) {
    return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u;
  }

  std::unique_ptr<fixtures::EmbeddedHost> host_;
  std::vector<Module> di_, do_, ai_, ao_;
};

TEST_P(IoHost, TheChannelMapsNumberTheModulesChannelsInLineOrder) {
  int err = -1;
  EXPECT_EQ(ecdiGetNumChannels(kNet, &err), static_cast<std::uint32_t>(di_.back().firstChannel + di_.back().channels));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ecdoGetNumChannels(kNet, &err), static_cast<std::uint32_t>(do_.back().firstChannel + do_.back().channels));
  EXPECT_EQ(ecaiGetNumChannels(kNet, &err), static_cast<std::uint32_t>(ai_.back().firstChannel + ai_.back().channels));
  EXPECT_EQ(ecaoGetNumChannels(kNet, &err), static_cast<std::uint32_t>(ao_.back().firstChannel + ao_.back().channels));
  for (const Module& m : di_) {
    const auto last = static_cast<std::uint32_t>(m.firstChannel + m.channels - 1);
    EXPECT_EQ(ecdiGetSlaveIndex(kNet, last, &err), m.slave);
    EXPECT_EQ(ecdiGetSlaveID(kNet, static_cast<std::uint32_t>(m.firstChannel), &err), m.station);
  }
  for (const Module& m : do_) EXPECT_EQ(ecdoGetSlaveID(kNet, static_cast<std::uint32_t>(m.firstChannel), &err), m.station);
  for (const Module& m : ai_) EXPECT_EQ(ecaiGetSlaveID(kNet, static_cast<std::uint32_t>(m.firstChannel), &err), m.station);
  for (const Module& m : ao_) EXPECT_EQ(ecaoGetSlaveIndex(kNet, static_cast<std::uint32_t>(m.firstChannel), &err), m.slave);
}

TEST_P(IoHost, EveryDigitalInputReadsWhatItsSlaveReports) {
  int err = -1;
  for (const Module& m : di_) {
    SCOPED_TRACE("slave " + std::to_string(m.slave));
    const auto first = static_cast<std::uint32_t>(m.firstChannel);
    const auto count = static_cast<std::uint8_t>(m.channels);
    // Each channel at 1 and at 0, its neighbours at the other level.
    for (const std::uint32_t pattern : {0xA5C3F00Fu & Mask(m.channels), ~0xA5C3F00Fu & Mask(m.channels)}) {
      ASSERT_TRUE(Net().SetDigitalInputs(m.slave, pattern));
      ASSERT_TRUE(WaitUntil([&] { return ecdiGetMulti(kNet, first, count, nullptr) == pattern; })) << pattern;
      EXPECT_EQ(ecdiGetMulti_L(kNet, m.station, 0, count, &err), pattern);
      EXPECT_EQ(err, 0);
      for (int k = 0; k < m.channels; ++k) {
        const std::uint8_t expected = (pattern >> k) & 1u;
        ASSERT_EQ(ecdiGetOne(kNet, first + static_cast<std::uint32_t>(k), &err), expected) << "channel " << k;
        ASSERT_EQ(ecdiGetOne_L(kNet, m.station, k, &err), expected) << "local channel " << k;
      }
    }
  }
  // The board's own inputs.
  Net().SetOnboardInputs(0x81);
  EXPECT_EQ(ecdiGetMulti_L(kNet, kOnboard, 0, 8, &err), 0x81u);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ecdiGetOne_L(kNet, kOnboard, 7, &err), 1);
  EXPECT_EQ(ecdiGetOne_L(kNet, kOnboard, 6, &err), 0);
}

TEST_P(IoHost, EveryDigitalOutputReachesItsTerminal) {
  int err = -1;
  for (const Module& m : do_) {
    SCOPED_TRACE("slave " + std::to_string(m.slave));
    const auto first = static_cast<std::uint32_t>(m.firstChannel);
    const auto count = static_cast<std::uint8_t>(m.channels);
    const std::uint32_t pattern = 0x3CA5960Fu & Mask(m.channels);
    const auto terminals = [&] { return Net().DigitalOutputs(m.slave).value_or(0xDEAD); };

    // One channel at a time: global channels, then local ones.
    for (int k = 0; k < m.channels; ++k)
      ASSERT_EQ(ecdoPutOne(kNet, first + static_cast<std::uint32_t>(k), (pattern >> k) & 1u, &err), 1) << err;
    ASSERT_TRUE(WaitUntil([&] { return terminals() == pattern; })) << std::hex << terminals();
    for (int k = 0; k < m.channels; ++k) ASSERT_EQ(ecdoGetOne_L(kNet, m.station, k, &err), (pattern >> k) & 1u);
    for (int k = 0; k < m.channels; ++k)
      ASSERT_EQ(ecdoPutOne_L(kNet, m.station, k, (~pattern >> k) & 1u, &err), 1) << err;
    ASSERT_TRUE(WaitUntil([&] { return terminals() == (~pattern & Mask(m.channels)); }));
    for (int k = 0; k < m.channels; ++k)
      ASSERT_EQ(ecdoGetOne(kNet, first + static_cast<std::uint32_t>(k), &err), (~pattern >> k) & 1u);

    // All at once, both forms.
    ASSERT_EQ(ecdoPutMulti(kNet, first, count, pattern, &err), 1);
    ASSERT_TRUE(WaitUntil([&] { return terminals() == pattern; }));
    EXPECT_EQ(ecdoGetMulti_L(kNet, m.station, 0, count, &err), pattern);
    ASSERT_EQ(ecdoPutMulti_L(kNet, m.station, 0, count, Mask(m.channels), &err), 1);
    ASSERT_TRUE(WaitUntil([&] { return terminals() == Mask(m.channels); }));
    EXPECT_EQ(ecdoGetMulti(kNet, first, count, &err), Mask(m.channels));
  }
  // The board's own outputs: written by command, read back from the board.
  ASSERT_EQ(ecdoPutMulti_L(kNet, kOnboard, 0, 8, 0x42, &err), 1) << err;
  EXPECT_EQ(Net().OnboardOutputs(), 0x42);
  ASSERT_EQ(ecdoPutOne_L(kNet, kOnboard, 7, 1, &err), 1) << err;
  EXPECT_EQ(Net().OnboardOutputs(), 0xC2);
  EXPECT_EQ(ecdoGetMulti_L(kNet, kOnboard, 0, 8, &err), 0xC2u);
  EXPECT_EQ(ecdoGetOne_L(kNet, kOnboard, 1, &err), 1);
}

TEST_P(IoHost, ASlaveLocalChannelPastTheSlavesOwnIsRefusedAndChangesNothing) {
  std::array<std::uint8_t, 2048> image{}, after{};
  int err = -1;
  ASSERT_EQ(ecNet_OutPDO_GetData(kNet, 0, image.size(), image.data(), &err), 1) << err;
  for (const Module& m : do_) {
    SCOPED_TRACE("slave " + std::to_string(m.slave));
    // The first channel past the module's, one that wrapped onto its
    // channel 3 (16384 bytes on), and the largest.
    for (const std::int32_t chan : {m.channels, 131072 + 3, std::numeric_limits<std::int32_t>::max()}) {
      SCOPED_TRACE(chan);
      EXPECT_EQ(ecdoPutOne_L(kNet, m.station, chan, 1, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
      EXPECT_EQ(ecdoGetOne_L(kNet, m.station, chan, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
    }
    // A run whose last channel passes the module's.
    EXPECT_EQ(ecdoPutMulti_L(kNet, m.station, m.channels - 1, 2, 0x3, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
  }
  // A drive's local channels start at its axis's status record, which lies
  // in the input image: it has no output channels of its own.
  int drives = 0;
  for (std::size_t slave = 0; slave < GetParam().description.networks[0].slaves.size(); ++slave) {
    if (vexo::LoadField(Ctxt().SlvTbl[slave].Info, vexo::SlvInfo::AxisType) == 0) continue;
    ++drives;
    SCOPED_TRACE("drive " + std::to_string(slave));
    for (const std::int32_t chan : {0, 100}) {
      SCOPED_TRACE(chan);
      EXPECT_EQ(ecdoPutOne_L(kNet, Station(slave), chan, 1, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
      EXPECT_EQ(ecdoPutMulti_L(kNet, Station(slave), chan, 8, 0xFF, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
      EXPECT_EQ(ecdoGetOne_L(kNet, Station(slave), chan, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
    }
  }
  EXPECT_GT(drives, 0);
  // An analog module's local channels are its own records.
  for (const Module& m : ao_) {
    SCOPED_TRACE("analog output slave " + std::to_string(m.slave));
    EXPECT_EQ(ecaoSetChanVal_I_L(kNet, m.station, m.channels, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecaoGetOutValue_I_L(kNet, m.station, m.channels, &err), 0u);
    EXPECT_EQ(err, ecErr_BadAxis);
  }
  for (const Module& m : ai_) {
    SCOPED_TRACE("analog input slave " + std::to_string(m.slave));
    EXPECT_EQ(ecaiGetChanVal_I_L(kNet, m.station, m.channels, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
  }
  ASSERT_EQ(ecNet_OutPDO_GetData(kNet, 0, after.size(), after.data(), &err), 1) << err;
  EXPECT_EQ(after, image) << "no output of any slave changed";

  for (const Module& m : di_) {
    SCOPED_TRACE("slave " + std::to_string(m.slave));
    for (const std::int32_t chan : {m.channels, 131072 + 3, std::numeric_limits<std::int32_t>::max()}) {
      SCOPED_TRACE(chan);
      EXPECT_EQ(ecdiGetOne_L(kNet, m.station, chan, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
      EXPECT_EQ(ecdiLtc_AddChannel_L(kNet, m.station, chan, &err), 0);
      EXPECT_EQ(err, ecErr_BadAxis);
    }
    EXPECT_EQ(ecdiGetMulti_L(kNet, m.station, m.channels - 4, 5, &err), 0u);
    EXPECT_EQ(err, ecErr_BadAxis);
    // The module's last channel is still its own.
    EXPECT_EQ(ecdiLtc_AddChannel_L(kNet, m.station, m.channels - 1, &err), 1) << err;
  }
}

// The lowest and highest raw values of a format's field.
std::int64_t LowestRaw(const sim::AnalogFormat& f) { return f.isSigned ? -(std::int64_t{1} << (f.bits - 1)) : 0; }
std::int64_t HighestRaw(const sim::AnalogFormat& f) {
  return f.isSigned ? (std::int64_t{1} << (f.bits - 1)) - 1 : (std::int64_t{1} << f.bits) - 1;
}

// What a raw value means in the format's scale: a range from min (lowest
// raw) to max (signed: highest raw; unsigned: one step past the highest),
// or a gain.
double Scaled(const sim::AnalogFormat& f, std::int64_t raw) {
  if (f.scale == sim::AnalogFormat::Scale::Gain) return double{f.min} * static_cast<double>(raw);
  const double span = static_cast<double>(f.max - f.min);
  const double steps = std::ldexp(1.0, f.bits) - (f.isSigned ? 1.0 : 0.0);
  return double{f.min} + span / steps * static_cast<double>(raw - LowestRaw(f));
}

TEST_P(IoHost, EveryAnalogInputIsReadAndScaledAtBothEndsOfItsRange) {
  int err = -1;
  for (const Module& m : ai_) {
    for (int k = 0; k < m.channels; ++k) {
      SCOPED_TRACE("slave " + std::to_string(m.slave) + " channel " + std::to_string(k));
      const auto chan = static_cast<std::uint32_t>(m.firstChannel + k);
      for (const std::int64_t raw : {LowestRaw(m.format), HighestRaw(m.format), std::int64_t{5}}) {
        ASSERT_TRUE(Net().SetAnalogInput(m.slave, k, static_cast<std::int32_t>(raw)));
        ASSERT_TRUE(WaitUntil([&] { return ecaiGetChanVal_I(kNet, chan, nullptr) == raw; })) << raw;
        EXPECT_EQ(ecaiGetChanVal_I_L(kNet, m.station, k, &err), raw);
        EXPECT_EQ(err, 0);
        const double value = ecaiGetChanVal_F(kNet, chan, &err);
        EXPECT_EQ(err, 0);
        EXPECT_NEAR(value, Scaled(m.format, raw), 1e-6 * (1.0 + std::abs(value))) << raw;
      }
    }
  }
}

TEST_P(IoHost, EveryAnalogOutputIsWrittenAtBothEndsOfItsRangeAndReadBack) {
  int err = -1;
  for (const Module& m : ao_) {
    for (int k = 0; k < m.channels; ++k) {
      SCOPED_TRACE("slave " + std::to_string(m.slave) + " channel " + std::to_string(k));
      const auto chan = static_cast<std::uint32_t>(m.firstChannel + k);
      const auto terminal = [&] { return std::int64_t{Net().AnalogOutput(m.slave, k).value_or(0x7EADBEEF)}; };
      const sim::AnalogFormat& f = m.format;
      const bool gain = f.scale == sim::AnalogFormat::Scale::Gain;
      const double lowest = gain ? 0.0 : double{f.min};
      const double highest = gain ? Scaled(f, HighestRaw(f)) : double{f.max};
      const std::int64_t lowestRaw = gain ? 0 : LowestRaw(f);
      struct End {
        double value;
        std::int64_t raw;
      };
      // The top of the range drives the highest raw value; so does a value beyond it.
      for (const End end : {End{lowest, lowestRaw}, End{highest, HighestRaw(f)}, End{highest * 2 + 1, HighestRaw(f)}}) {
        ASSERT_EQ(ecaoSetChanVal_F(kNet, chan, end.value, &err), 1) << err;
        ASSERT_TRUE(WaitUntil([&] { return terminal() == end.raw; })) << end.value << " drove " << terminal();
        const auto field = static_cast<std::uint32_t>(end.raw) & Mask(f.bits);
        EXPECT_EQ(ecaoGetOutValue_I(kNet, chan, &err), field);
        EXPECT_EQ(ecaoGetOutValue_I_L(kNet, m.station, k, &err), field);
        EXPECT_NEAR(ecaoGetOutValue_F(kNet, chan, &err), Scaled(f, end.raw), 1e-6 * (1.0 + std::abs(end.value)));
      }
      ASSERT_EQ(ecaoSetChanVal_F(kNet, chan, lowest, &err), 1);
      EXPECT_EQ(ecaoGetOutValue_F(kNet, chan, &err), lowest) << "the bottom of the range reads back exactly";

      // Raw values through the slave-local form.
      ASSERT_EQ(ecaoSetChanVal_I_L(kNet, m.station, k, 0x123, &err), 1) << err;
      ASSERT_TRUE(WaitUntil([&] { return terminal() == 0x123; }));
      EXPECT_EQ(ecaoGetOutValue_I(kNet, chan, &err), 0x123u);
    }
  }
}

TEST_P(IoHost, LatchChannelsCountEdgesInTheCycleTheyOccur) {
  const Module& m = di_.front();
  const auto global5 = static_cast<std::uint16_t>(m.firstChannel + 5);
  int err = -1;
  ASSERT_EQ(ecdiLtc_AddChannel(kNet, global5, &err), 1) << err;
  ASSERT_EQ(ecdiLtc_AddChannel_L(kNet, m.station, 6, &err), 1) << err;
  ASSERT_EQ(ecdiLtc_SetFilter_L(kNet, m.station, 6, 1, &err), 1) << err;
  ASSERT_EQ(ecdiLtc_GetFilter_L(kNet, m.station, 6, &err), 1u);
  EXPECT_EQ(ecdiLtc_SetFilter_L(kNet, m.station, 6, 65537, &err), 0) << "a filter beyond 16 bits is not cut";
  EXPECT_EQ(err, ecErr_OutOfRange);
  EXPECT_EQ(ecdiLtc_GetFilter_L(kNet, m.station, 6, &err), 1u);
  ASSERT_TRUE(Net().SetDigitalInputs(m.slave, 0));
  host_->Board(0).CycleSourceOf(kNet).Stop();
  Step();
  ASSERT_EQ(ecdiLtc_GetOnCount(kNet, global5, 1, &err), 0u) << "nothing yet";
  ASSERT_EQ(ecdiLtc_GetOnCount_L(kNet, m.station, 6, 1, &err), 0u);

  // Channel 5 counts an edge in its first active cycle; channel 6 needs
  // two active cycles, so a one-cycle pulse passes it by.
  struct Cycle {
    std::uint32_t inputs;
    std::uint32_t count5;
    std::uint32_t count6;
  };
  const Cycle cycles[] = {{0x60, 1, 0}, {0x60, 1, 1}, {0x00, 1, 1}, {0x60, 2, 1},
                          {0x00, 2, 1}, {0x20, 3, 1}, {0x40, 3, 1}, {0x40, 3, 2}};
  std::vector<std::uint32_t> script;
  for (const Cycle& c : cycles) script.push_back(c.inputs);
  ASSERT_TRUE(Net().ScriptDigitalInputs(m.slave, script));
  for (std::size_t i = 0; i < std::size(cycles); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    Step();
    EXPECT_EQ(ecdiLtc_GetOnCount(kNet, global5, 0, &err), cycles[i].count5);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecdiLtc_GetOnCount_L(kNet, m.station, 6, 0, &err), cycles[i].count6);
  }
  EXPECT_EQ(ecdiLtc_ResetOnCount(kNet, global5, &err), 1);
  EXPECT_EQ(ecdiLtc_DelChannel_L(kNet, m.station, 6, &err), 1);
  EXPECT_EQ(ecdiLtc_GetOnCount_L(kNet, m.station, 6, 0, &err), 0u);
  EXPECT_EQ(err, ecErr_BadAxis) << "removed";
}

INSTANTIATE_TEST_SUITE_P(Boards, IoHost,
                         ::testing::Values(Board{"BuiltIn", sim::DefaultBoardDescription()},
                                           Board{"EveryIoForm", testing_support::IoFormsBoardDescription()}),
                         [](const ::testing::TestParamInfo<Board>& info) { return info.param.name; });

}  // namespace
}  // namespace io_host_test

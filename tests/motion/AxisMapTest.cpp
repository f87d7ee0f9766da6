// The axis-to-slave maps of a network with a two-axis drive, a one-axis
// drive and I/O modules, against the host tables and the board's own
// assignment of the axes.

#include "EcSlvEntry.h"
#include "MotionFixture.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace motion_test {
namespace {

using AxisMaps = MotionTest;

// Each map is checked against two independent sources inside one Inspect call: the board's
// assignment of the axis gives the slave and sub-axis, and the host's slave table gives the
// station address. The refusals follow outside it.
TEST_F(AxisMaps, TheAxisListAndMapsAgreeWithTheHostTablesAndTheBoard) {
    Start();
    int err = -1;
    // The 0xEE fill matches no axis number expected here, so an entry the call left alone can be
    // told from one it wrote.
    std::uint8_t list[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // The result is the number of axes, not of entries written: a two-entry buffer still yields 3,
    // which tells the caller that the list was cut short.
    EXPECT_EQ(ecmGn_GetAxisList(0, list, 2, &err), 3) << "all configured axes are counted";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 0xEE) << "no more than the buffer's size";
    EXPECT_EQ(ecmGn_GetAxisList(0, nullptr, 8, &err), 3);

    const WdmNetCtxt& ctxt = *vexo::WdmMgr().GetNetCtxt(0, nullptr);
    Engine().Inspect([&](sim::NetworkView view) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(axis);
            const auto assignment = view.axes.AssignmentOf(axis);
            ASSERT_TRUE(assignment);
            EXPECT_EQ(ecmGn_AxisToSlaveIndex(0, axis, &err), static_cast<int>(assignment->slave));
            const auto address = static_cast<int>(vexo::LoadField(ctxt.SlvTbl[assignment->slave].Info,
                                                                  vexo::SlvInfo::StaAddr));
            EXPECT_EQ(ecmGn_AxisToSlaveID(0, axis, &err), address);
            // Subtracting the sub-axis gives the drive's first axis: if axis 1 is sub-axis 1 of
            // its drive, both axes of that drive expect 0.
            EXPECT_EQ(ecmGn_SlaveIndexToAxis(0, static_cast<int>(assignment->slave), &err), axis - assignment->subAxis)
                << "a slave maps to its first axis";
            EXPECT_EQ(ecmGn_SlaveIDToAxis(0, address, &err), axis - assignment->subAxis);
            EXPECT_EQ(err, 0);
        }
    });

    // Three of the maps fail with -1, but ecmGn_SlaveIndexToAxis fails with 0, which is also a
    // valid axis, so its caller has to look at the error code.
    EXPECT_EQ(ecmGn_AxisToSlaveIndex(0, 3, &err), -1);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmGn_AxisToSlaveID(0, 64, &err), -1);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmGn_SlaveIndexToAxis(0, 6, &err), 0) << "six slaves: index 6 is none";
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecmGn_SlaveIDToAxis(0, 0x4321, &err), -1);
    EXPECT_EQ(err, ecErr_BadSlave);
    // An I/O module maps to the axis of its station address all the same.
    const int ioAddress = static_cast<int>(vexo::LoadField(ctxt.SlvTbl[3].Info, vexo::SlvInfo::StaAddr));
    // The axis is the low byte of the station address less one: an address ending in 0x04 gives 3,
    // whether or not the slave drives an axis.
    EXPECT_EQ(ecmGn_SlaveIndexToAxis(0, 3, &err), (ioAddress & 0xFF) - 1);

    const auto* header = reinterpret_cast<const std::uint8_t*>(ecmGn_GetInPDOHeader(0, &err));
    const auto* image = vexo::WdmMgr().GetInPdoImage(0, nullptr)->Bytes;
    EXPECT_EQ(header - image, 40) << "the motion section behind the slaves' inputs";
    EXPECT_EQ(ecmGn_GetInPDOHeader(5, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadNet);
}

}  // namespace
}  // namespace motion_test

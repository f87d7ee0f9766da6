// The example files an application starts from load as they stand: the
// correction tables of examples/ shift where a move really ends.

#include <cmath>
#include <string>

#include "MotionFixture.h"

namespace motion_test {
namespace {

std::string Example(const char* name) { return std::string(VEXO_EXAMPLES_DIR) + "/" + name; }

// Both tests run a move through a correction table loaded from the examples and compare the
// drive's position with the uncorrected target.
class ExampleFiles : public MotionTest {
 protected:
    void Ready(int axis) {
        int err = -1;
        // At 1000 counts per unit, positions read back in steps of 0.001.
        ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 1000.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 1000.0, &err), 1) << err;
        Pattern(axis, 500.0, 5000.0, 5000.0);
        ServoOn(axis);
    }
    // Polls because the drive may still be settling when a move returns; 1e-9 is far below one
    // count, so it only absorbs floating-point error.
    bool DriveAt(int axis, double position) {
        return fixtures::WaitUntil(
            [&] { return std::fabs(ecmSxSt_GetPosition(0, axis, 1, nullptr) - position) < 1e-9; });
    }
};

TEST_F(ExampleFiles, CorrectionTablesMoveTheDriveWhereTheyMeasured) {
    Start();
    Ready(0);
    Ready(1);
    int err = -1;
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, Example("position-correction.txt").c_str(), &err), 6);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(ecmSxCfg_PosCorr_SetEnable(0, 0, 1, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 250.0, &err), 1) << err;
    // Halfway between 200.031 and 300.027, on the drive's thousandth-unit counts.
    EXPECT_TRUE(DriveAt(0, 250.029)) << ecmSxSt_GetPosition(0, 0, 1, nullptr);
    // Switched off so that the shift at 300 comes from the 2D table alone: 0.015, where the first
    // table gives 0.027.
    ASSERT_EQ(ecmSxCfg_PosCorr_SetEnable(0, 0, 0, &err), 1) << err;

    ASSERT_EQ(ecmSxCfg_PosCorr2D_SetTableFromFile(0, 0, Example("position-correction-2d.xml").c_str(), &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_PosCorr2D_SetEnable(0, 0, 1, &err), 1) << err;
    // Axis 1 goes first, since its position selects the table row for axis 0's correction.
    ASSERT_EQ(ecmSxMot_MoveTo(0, 1, 50.0, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 300.0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 300.015)) << "row 1, column 3: " << ecmSxSt_GetPosition(0, 0, 1, nullptr);
}

TEST_F(ExampleFiles, ACorrectedMoveWithAnInPositionWindowEnds) {
    Start();
    Ready(0);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, Example("position-correction.txt").c_str(), &err), 6) << err;
    ASSERT_EQ(ecmSxCfg_PosCorr_SetEnable(0, 0, 1, &err), 1) << err;
    // The window of 0.005 is narrower than the 0.029 correction, so a drive position compared with
    // the bare 250.0 would never fall inside it.
    ASSERT_EQ(ecmSxCfg_SetMastInp(0, 0, 1, 0.005, &err), 1) << err;
    ASSERT_GT(ecmSxMot_MoveToStart(0, 0, 250.0, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; }, std::chrono::seconds(30)))
        << "state " << ecmSxSt_GetMotState(0, 0, nullptr);
    EXPECT_TRUE(DriveAt(0, 250.029)) << ecmSxSt_GetPosition(0, 0, 1, nullptr);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 250.0);
    // The blocking form returns once the drive stands inside the window.
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 120.0, &err), 1) << err;
    // A fifth of the way from 100 to 200, the correction is 0.012 + 0.2 * (0.031 - 0.012) =
    // 0.0158; the tolerance is the window's width.
    EXPECT_NEAR(ecmSxSt_GetPosition(0, 0, 1, &err), 120.0 + 0.012 + 0.2 * 0.019, 0.005);
}

}  // namespace
}  // namespace motion_test

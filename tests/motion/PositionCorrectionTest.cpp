// Position correction: the board's tables shift the position each axis's
// drive is sent (interpolated between the rows of the one-dimensional
// table, and over the grid of the two-dimensional one), the tables are
// filled and read by calls, and the two loaders send what their files hold.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "MotionFixture.h"
#include "motion/PositionCorrection.h"

namespace motion_test {
namespace {

using sim::motion::PositionCorrection;

TEST(CorrectionTables, RowsInterpolateAndHoldTheirEndsBeyondTheTable) {
    PositionCorrection table;
    ASSERT_TRUE(table.SetRowCount(3));
    ASSERT_TRUE(table.SetRow(0, {0.0, 0.0}));
    ASSERT_TRUE(table.SetRow(1, {10.0, 10.05}));
    ASSERT_TRUE(table.SetRow(2, {20.0, 20.1}));
    EXPECT_EQ(table.Corrected(5.0, 0.0), 5.0) << "nothing while off";
    table.SetEnabled(true);
    // The first number is the position asked for, the second the motor position expected. 5.0 lies
    // halfway between the rows at 0 and 10, so it becomes half of 10.05, which is 5.025; 15.0
    // becomes 10.05 plus half of 10.05, 15.075. Outside the table the shift of the end row is
    // held, not its position: 25.0 keeps the last row's 0.1 and gives 25.1, and -4.0 keeps the
    // first row's zero.
    const struct {
        double position, corrected;
    } cases[] = {{0.0, 0.0}, {5.0, 5.025}, {10.0, 10.05}, {15.0, 15.075}, {25.0, 25.1}, {-4.0, -4.0}};
    for (const auto& c : cases) EXPECT_NEAR(table.Corrected(c.position, 0.0), c.corrected, 1e-9) << c.position;

    // The row is accepted although the references now run 0, 10, 5; the order only counts when a
    // position is corrected. One bad row switches off the whole table: 7.0 still lies between rows
    // 0 and 1, which would give 7.035, yet it comes back unchanged.
    ASSERT_TRUE(table.SetRow(2, {5.0, 5.5}));
    EXPECT_EQ(table.Corrected(7.0, 0.0), 7.0) << "reference positions that do not ascend correct nothing";
    EXPECT_FALSE(table.SetRow(3, {30.0, 30.0}));
    EXPECT_FALSE(table.SetRowCount(0));
    EXPECT_FALSE(table.SetRowCount(PositionCorrection::kMaxRows + 1));
}

TEST(CorrectionTables, GridInterpolatesOverBothAxesAndHoldsItsEdges) {
    PositionCorrection table;
    // Columns at 0, 10, 20 of this axis; rows at 100 and 200 of axis 1.
    ASSERT_TRUE(table.SetGrid({0.0, 10.0f, 3, 1, 100.0, 100.0f, 2}));
    // Each value is ten times its row plus its column, so a case's correction can be checked by
    // hand. Position 15 is 1.5 columns in and reference 175 is 0.75 rows in, which gives 7.5 + 1.5
    // = 9.0.
    const float values[2][3] = {{0.0f, 1.0f, 2.0f}, {10.0f, 11.0f, 12.0f}};
    for (std::uint32_t row = 0; row < 2; ++row)
        for (std::uint32_t column = 0; column < 3; ++column) ASSERT_TRUE(table.SetGridValue(row, column, values[row][column]));
    EXPECT_FALSE(table.ReferenceAxis()) << "off until enabled";
    table.SetGridEnabled(true);
    EXPECT_EQ(table.ReferenceAxis(), 1);
    const struct {
        double position, reference, correction;
    } cases[] = {
        {10.0, 100.0, 1.0},   // a grid point
        {15.0, 100.0, 1.5},   // between columns
        {10.0, 150.0, 6.0},   // between rows
        {15.0, 175.0, 9.0},   // inside a cell
        {-5.0, 50.0, 0.0},    // before both first points
        {30.0, 250.0, 12.0},  // beyond both last points
    };
    // Grid values are offsets added to the position, whereas the rows of the one-dimensional table
    // hold whole motor positions, so the position is subtracted before comparing.
    for (const auto& c : cases) {
        EXPECT_NEAR(table.Corrected(c.position, c.reference) - c.position, c.correction, 1e-9)
            << c.position << ", " << c.reference;
    }
    EXPECT_FALSE(table.SetGridValue(2, 0, 1.0f)) << "a row beyond the grid";
    EXPECT_FALSE(table.SetGrid({0.0, 10.0f, 3, 64, 0.0, 1.0f, 2})) << "no axis 64";
    EXPECT_FALSE(table.SetGrid({0.0, 0.0f, 3, 1, 0.0, 1.0f, 2})) << "points need a spacing";
}

// Gives each test a scratch folder for its table files. SetUp does not start the board: a test
// calls Start() first, and Ready() for each axis it means to move.
class Correction : public MotionTest {
 protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        folder_ = std::filesystem::temp_directory_path() / ("pos-corr-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        MotionTest::TearDown();
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument, so teardown does
        // not throw for it.
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        // Binary mode keeps line endings exactly as the test spells them. The temporary stream is
        // closed at the end of this statement, so the text is on disk before the path is handed to
        // a loader.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Axis in counts of a thousandth user unit, a quick pattern.
    void Ready(int axis) {
        int err = -1;
        ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 1000.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 1000.0, &err), 1) << err;
        Pattern(axis, 50.0, 500.0, 500.0);
        ServoOn(axis);
    }
    // The drive's own position, user units.
    double DrivePosition(int axis) { return ecmSxSt_GetPosition(0, axis, 1, nullptr); }
    // Polls, because the drive reaches its position some time after the call returns. One count is
    // 0.001 user units, so a tolerance of 1e-9 accepts only the exact count.
    bool DriveAt(int axis, double position) {
        return fixtures::WaitUntil([&] { return std::fabs(DrivePosition(axis) - position) < 1e-9; });
    }
    // Copies no more than the shorter of record and payload, so a short payload leaves the
    // remaining fields zero instead of reading past its end. Record must be trivially copyable.
    template <class Record>
    static Record RecordOf(const std::vector<std::uint8_t>& payload) {
        Record record{};
        std::memcpy(&record, payload.data(), std::min(sizeof record, payload.size()));
        return record;
    }

    std::filesystem::path folder_;
};

#pragma pack(push, 1)
// Payload of command 117, one table row: 24 bytes, with ref at offset 8 and act at 16. The fields
// must stay in this order and size, since payload bytes are copied straight over them.
struct RowRecord {
    std::uint16_t axis;
    std::uint8_t subOp, reserved;
    std::uint16_t row;
    std::uint8_t reserved2[2];
    double ref, act;
};
// Payload of command 126, one grid value: 12 bytes, with the value at offset 8.
struct ValueRecord {
    std::uint16_t axis;
    std::uint8_t subOp, reserved;
    std::uint16_t row, column;
    float value;
};
#pragma pack(pop)

TEST_F(Correction, TableFromFileMovesTheDriveToTheInterpolatedMotorPosition) {
    Start();
    Ready(0);
    // Three rows among the variations the loader accepts: both kinds of line ending, spaces around
    // the comma, a blank line, a line starting with #, and a last line without an ending.
    const std::string path = File("table.txt", "0, 0\r\n10 , 10.05\n\n# measured 2026\n20,20.1");
    int err = -1;
    Board().Script().ClearRecord();
    // Success returns the number of rows sent, not 1 as the setters do.
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, path.c_str(), &err), 3);
    EXPECT_EQ(err, 0);
    // The row count goes out before the first row, so the loader has to know how many valid rows
    // the file holds before it sends any.
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{116, 117, 117, 117}));
    ASSERT_EQ(Payloads(116).size(), 1u);
    EXPECT_EQ(Payloads(116)[0][4], 3) << "the row count";
    const RowRecord second = RecordOf<RowRecord>(Payloads(117)[1]);
    EXPECT_EQ(second.row, 1);
    EXPECT_EQ(second.ref, 10.0);
    EXPECT_EQ(second.act, 10.05);

    double ref = 0, act = 0;
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableSize(0, 0, &err), 3);
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableData(0, 0, 2, &ref, &act, &err), 1);
    EXPECT_EQ(ref, 20.0);
    EXPECT_EQ(act, 20.1);

    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 5.0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 5.0)) << "nothing corrected while the table is off";
    // No move is commanded between this call and the check below: enabling the table shifts a
    // standing axis by itself, here by 0.025.
    ASSERT_EQ(ecmSxCfg_PosCorr_SetEnable(0, 0, 1, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_PosCorr_GetEnable(0, 0, &err), 1);
    EXPECT_TRUE(DriveAt(0, 5.025)) << DrivePosition(0);
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 15.0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 15.075)) << DrivePosition(0);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 15.0) << "the command position stays the uncorrected one";

    // The table is still enabled here, so clearing it takes the drive from 15.075 back to 15.0
    // without a move.
    ASSERT_EQ(ecmSxCfg_PosCorr_ClearTable(0, 0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 15.0)) << "a cleared table corrects nothing";
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableSize(0, 0, &err), 0);
}

TEST_F(Correction, OneDimensionalCallsAndFilesRefuseWhatTheyCannotSend) {
    Start();
    int err = 0;
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableSize(0, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadSize);
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableSize(0, 0, 10001, &err), 0);
    EXPECT_EQ(err, ecErr_BadSize);
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_FileNotFound);
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, (folder_ / "none.txt").c_str(), &err), 0);
    EXPECT_EQ(err, ecErr_NoEsiFile);
    // Preset to a nonzero value to show that the call itself writes 0. A file without rows is not
    // an error, so a caller has to look at the returned count to notice it.
    err = -1;
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, File("empty.txt", "").c_str(), &err), 0);
    EXPECT_EQ(err, 0);
    // Each line misses being a row in its own way: one value, an empty first or second value, an
    // exponent, three values, two decimal points. Such lines are skipped without an error.
    const std::string noRows = "5\n,5\n5,\n1e2,3\n1,2,3\n1.2.3,4\n";
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, File("norows.txt", noRows).c_str(), &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(CommandCodes().empty()) << "nothing sent for any of these";

    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableSize(0, 0, 2, &err), 1);
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableSize(0, 0, 10000, &err), 1);
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableSize(0, 0, &err), 10000);
    // Replaces the size of 10000 set above with 1, a count that ecmSxCfg_PosCorr_SetTableSize
    // itself refuses.
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableFromFile(0, 0, File("one.txt", noRows + "-1.5, -1.25\n").c_str(), &err), 1)
        << "one row is sent as it is";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableSize(0, 0, &err), 1);
    double ref = 0, act = 0;
    EXPECT_EQ(ecmSxCfg_PosCorr_GetTableData(0, 0, 1, &ref, &act, &err), 0) << "no row 1";
    EXPECT_NE(err, 0);
    EXPECT_EQ(ecmSxCfg_PosCorr_SetTableSize(0, 64, 2, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

TEST_F(Correction, GridFromFileCorrectsByTheReferenceAxis) {
    Start();
    Ready(0);
    Ready(1);
    // The step count 2.9 is cut to 2, so 99 falls outside the columns and the line of sevens
    // outside the rows. The blank line takes no row and the empty cell no column, so 1.25e-1 lands
    // in row 1, column 1. Exponents are read here, unlike in the one-dimensional file.
    const std::string grid = File("grid.xml",
                                  "<PC-2D><Header>"
                                  "<TargetAxis StartPos=\"0\" StepSize=\"10\" StepCount=\"2.9\"/>"
                                  "<ReferAxis StartPos=\"0\" StepSize=\"20\" StepCount=\"2\">1</ReferAxis>"
                                  "</Header><Table>\n"
                                  "  0, 0.25, 99\n"
                                  "\n"
                                  "0.5,,1.25e-1\n"
                                  "7, 7\n"
                                  "</Table></PC-2D>");
    int err = -1;
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxCfg_PosCorr2D_SetTableFromFile(0, 0, grid.c_str(), &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{125, 126, 126, 126, 126}))
        << "a third column and a third row lie beyond the grid";
    const struct {
        std::uint16_t row, column;
        float value;
    } sent[] = {{0, 0, 0.0f}, {0, 1, 0.25f}, {1, 0, 0.5f}, {1, 1, 0.125f}};
    const auto values = Payloads(126);
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        const ValueRecord record = RecordOf<ValueRecord>(values[i]);
        EXPECT_EQ(record.row, sent[i].row) << i;
        EXPECT_EQ(record.column, sent[i].column) << i;
        EXPECT_FLOAT_EQ(record.value, sent[i].value) << i;
    }
    TPosCorr2DHeader header{};
    EXPECT_EQ(ecmSxCfg_PosCorr2D_GetTableHeader(0, 0, &header, &err), 1);
    EXPECT_EQ(header.TargetStepCount, 2) << "a step count is cut to an integer";
    EXPECT_EQ(header.ReferAxis, 1);
    EXPECT_EQ(header.ReferStepSize, 20.0f);
    EXPECT_EQ(header.ReferStepCount, 2);
    EXPECT_FLOAT_EQ(ecmSxCfg_PosCorr2D_GetTableData(0, 0, 1, 0, &err), 0.5f);

    ASSERT_EQ(ecmSxCfg_PosCorr2D_SetEnable(0, 0, 1, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_PosCorr2D_GetEnable(0, 0, &err), 1);
    ASSERT_EQ(ecmSxMot_MoveTo(0, 1, 10.0, &err), 1) << err;  // halfway between the rows
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 2.5, &err), 1) << err;   // a quarter of the first column step
    // Row 0 gives 0.0625 there, row 1 0.40625: 0.234375 between them.
    EXPECT_TRUE(DriveAt(0, 2.734)) << DrivePosition(0);
    EXPECT_TRUE(DriveAt(1, 10.0)) << "the reference axis itself is not corrected";
    // The last row lies at 20, so at 40 row 1 counts alone: 2.5 + 0.40625 is 2.90625, or 2.906 in
    // whole counts.
    ASSERT_EQ(ecmSxMot_MoveTo(0, 1, 40.0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 2.906)) << "beyond the last row, the last row holds";
    // Reset also switches the correction off, as the last check shows, so a grid loaded afterwards
    // has to be enabled again.
    ASSERT_EQ(ecmSxCfg_PosCorr2D_Reset(0, 0, &err), 1) << err;
    EXPECT_TRUE(DriveAt(0, 2.5));
    EXPECT_EQ(ecmSxCfg_PosCorr2D_GetEnable(0, 0, &err), 0);
}

TEST_F(Correction, GridFileWithoutItsElementsSendsNothing) {
    Start();
    // A complete header, so that the cases using it fail only for what is wrong around it.
    const std::string header =
        "<TargetAxis StartPos=\"0\" StepSize=\"1\" StepCount=\"2\"/>"
        "<ReferAxis StartPos=\"0\" StepSize=\"1\" StepCount=\"2\">1</ReferAxis>";
    // The header is sent before the table element is looked for. A file without a table therefore
    // fails after one command has already gone to the board, while the other cases fail before
    // anything is sent.
    const struct {
        const char* name;
        std::string text;
        std::size_t commands;  // sent before the failure
    } cases[] = {
        {"no reference axis", "<PC-2D><Header><TargetAxis StepCount=\"2\"/></Header><Table>1,2</Table></PC-2D>", 0},
        {"other root", "<PC-3D><Header>" + header + "</Header><Table>1,2</Table></PC-3D>", 0},
        {"not XML", "<PC-2D><Header>", 0},
        {"no table", "<PC-2D><Header>" + header + "</Header></PC-2D>", 1},
    };
    for (const auto& c : cases) {
        Board().Script().ClearRecord();
        int err = 0;
        EXPECT_EQ(ecmSxCfg_PosCorr2D_SetTableFromFile(0, 0, File("bad.xml", c.text).c_str(), &err), 0) << c.name;
        EXPECT_EQ(err, ecErr_FileRead) << c.name;
        EXPECT_EQ(CommandCodes().size(), c.commands) << c.name;
    }
    int err = 0;
    // A null path gives the same error as an unreadable grid file, whereas the one-dimensional
    // loader reports ecErr_FileNotFound for it.
    EXPECT_EQ(ecmSxCfg_PosCorr2D_SetTableFromFile(0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_FileRead);
    EXPECT_EQ(ecmSxCfg_PosCorr2D_SetTableHeader(0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

}  // namespace
}  // namespace motion_test

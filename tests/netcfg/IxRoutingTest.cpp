// The interpolation families' frame, payloads and routing against a
// scripted board: the checks and their order, the bytes each command
// carries, answers read back, and commands of a map under list motion
// queued instead of sent.

#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

#include "Clock.h"
#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"

namespace netcfg_test {
namespace {

namespace AxisFlags = vexo::AxisFlags;

// Runs the ecmIx calls against axis, map and channel tables that the fixture writes straight into
// the driver's context. A call that passes its checks ends either in the scripted board's log or,
// when an axis of its map belongs to a list motion channel, in that channel's command list. The
// tests then compare codes and payload bytes at fixed offsets in whichever place applies. Scripted
// answers must be set before the call that reads them, and the log keeps growing within a test, so
// its last entry is the latest command.
constexpr int kLmChan = 3;

// Copies instead of casting because payload fields are packed, with doubles at offset 4 for
// instance. A field that does not fit in the bytes reads as T{}, so it is the size checks that
// prove a field is present.
template <class T>
T At(const std::vector<std::byte>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class IxRoutingTest : public NetCfgTest {
 protected:
    void SetUp() override {
        NetCfgTest::SetUp();
        for (int a = 0; a < 4; ++a) {
            TEcmAxisInfo& axis = Ctxt().AxisTbl[a];
            // Assigns the whole word, with the list motion index set to none, so commands go to
            // the board until PutUnderListMotion replaces the index.
            axis.Flags = AxisFlags::kConfigured | (AxisFlags::kLmIdxNone << 24);
            axis.StsOfs = static_cast<std::uint16_t>(4 + 24 * a);
            // With units of 1.0 a conversion by them changes no number, so payloads can be
            // compared with the caller's own values.
            axis.UnitDist = 1.0;
            axis.UnitSpeed = 1.0;
        }
        Ctxt().LmCtl[kLmChan].OwnerPid = win::GetCurrentProcessId();
        // Deep enough that the few commands a test queues never meet a full queue.
        Ctxt().LmCtl[kLmChan].HostQueDepth = 100;
        for (std::uint16_t code : {220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236,
                                   237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 255, 800, 801, 802, 820,
                                   821})
            Board().taken.insert(code);
        Map(1, {2, 0, 1});  // the driver's mirror of a posted map command
    }
    // Writes the map entry directly, without sending a map command. The order of the list is kept,
    // and it must fit entry.Axes because the copy takes its length from the list.
    void Map(int map, const std::vector<std::uint8_t>& axes) {
        TEcmIxMap& entry = Ctxt().IxMapTbl[map];
        entry.Mapped = 1;
        entry.AxisCount = static_cast<std::uint8_t>(axes.size());
        std::copy(axes.begin(), axes.end(), entry.Axes);
    }
    void PutUnderListMotion(int axis) { vexo::StoreField(Ctxt().AxisTbl[axis].Flags, AxisFlags::LmIdx, kLmChan); }
    std::deque<TEcmQueCmd>& Queue() { return Mgr().GetNetEntry(0)->LmSlots[kLmChan].CmdList; }
    // Scripts the bytes of value at the given offset of the answer to a code. A second call for
    // the same code replaces the first; longer answers are made by enlarging the stored bytes
    // afterwards.
    template <class T>
    void Answer(std::uint16_t code, std::size_t offset, T value) {
        std::vector<std::byte> bytes(sizeof(T));
        std::memcpy(bytes.data(), &value, sizeof(T));
        Board().answerAt[code] = {offset, bytes};
    }
};

TEST_F(IxRoutingTest, ChecksComeInOrderAndRefuseBeforeAnythingIsSent) {
    // Shorter than some of the counts passed below: 9 spline points or 33 axes must be refused
    // before the list is read, or the call would run past its end.
    const double list[3] = {1, 2, 3};
    const int axes[2] = {0, 1};
    struct Case {
        const char* what;
        std::function<int(int*)> call;
        int error;
    };
    // The jerk case also fixes an order: 1.0000001 would round to 1.0 at six decimals, so the
    // range check has to see the value before it is rounded.
    const std::vector<Case> cases = {
        {"bad network", [&](int* e) { return ecmIxMot_LineStart(3, 0, list, e); }, ecErr_BadNet},
        {"map 32", [&](int* e) { return ecmIxMot_LineStart(0, 32, list, e); }, ecErr_BadIxMap},
        {"map -1", [&](int* e) { return ecmIxCfg_SetJerkRatio(0, -1, 0.5, e); }, ecErr_BadIxMap},
        {"map 32 of 16 bits", [&](int* e) { return ecmIxMot_MoveVia2X_Start(0, 32, list, list, 0, 0, 0, 0, e); },
         ecErr_BadIxMap},
        {"one axis", [&](int* e) { return ecmIxCfg_MapAxes(0, 0, 1, axes, e); }, ecErr_OutOfRange},
        {"33 axes", [&](int* e) { return ecmIxCfg_MapAxes(0, 0, 33, axes, e); }, ecErr_OutOfRange},
        {"null axis list", [&](int* e) { return ecmIxCfg_MapAxes(0, 0, 2, nullptr, e); }, ecErr_NullData},
        {"unconfigured axis", [&](int* e) { const int bad[2] = {0, 9}; return ecmIxCfg_MapAxes(0, 0, 2, bad, e); },
         ecErr_BadAxis},
        {"speed kind 3", [&](int* e) { return ecmIxCfg_SetSpeedPatt(0, 1, 3, 0, 0, 0, 1, 1, 1, e); }, ecErr_OutOfRange},
        {"speed mode 3", [&](int* e) { return ecmIxCfg_SetSpeedPatt_Time(0, 1, 0, 3, 0, 0, 1, 1, 1, e); },
         ecErr_OutOfRange},
        {"jerk above 1", [&](int* e) { return ecmIxCfg_SetJerkRatio(0, 1, 1.0000001, e); }, ecErr_OutOfRange},
        {"9 spline points", [&](int* e) { return int{ecmIxCfg_Spline_SetRefPoint(0, 1, 7, 0, list, 9, e)}; },
         ecErr_OutOfRange},
        {"-1 spline points", [&](int* e) { return int{ecmIxCfg_Spline_SetRefPoint(0, 1, 7, 0, list, -1, e)}; },
         ecErr_OutOfRange},
        {"null spline points", [&](int* e) { return int{ecmIxCfg_Spline_SetRefPoint(0, 1, 7, 0, nullptr, 2, e)}; },
         ecErr_NullData},
        {"corner mode 3", [&](int* e) { return int{ecmIxCfg_MPRLin2X_SetRefPoint(0, 1, 7, 0, list, 1, 3, e)}; },
         ecErr_OutOfRange},
        {"corner mode -1", [&](int* e) { return int{ecmIxCfg_MPRLin2X_SetRefPoint(0, 1, 7, 0, list, 1, -1, e)}; },
         ecErr_OutOfRange},
        {"null line", [&](int* e) { return ecmIxMot_LineStart(0, 1, nullptr, e); }, ecErr_NullData},
        {"null helix", [&](int* e) { return ecmIxMot_Helical_Start(0, 1, nullptr, 1.0, e); }, ecErr_NullData},
        {"null passing point", [&](int* e) { return ecmIxMot_MoveVia2X_Start(0, 1, nullptr, list, 0, 0, 0, 0, e); },
         ecErr_NullData},
        {"null new point", [&](int* e) { return ecmIxMot_MoveVia2X_OverrideTP(0, 1, nullptr, 0, nullptr, e); },
         ecErr_NullData},
        {"arc on an unmapped map", [&](int* e) { return ecmIxMot_ArcAng_R_Start(0, 5, 1, 1, 90, e); },
         ecErr_IxMapTooFewAxes},
        {"fast arc on an unmapped map", [&](int* e) { return ecmIxMot_ArcPos_A_Start_FF(0, 5, 1, 1, 1, 1, 0, e); },
         ecErr_IxMapTooFewAxes},
        {"blocking arc on an unmapped map", [&](int* e) { return int{ecmIxMot_Arc3P_R(0, 5, 1, 1, 2, 0, 0, e)}; },
         ecErr_IxMapTooFewAxes},
        {"pumped arc on an unmapped map", [&](int* e) { return int{ecmIxMot_ArcAng_A_NB(0, 5, 1, 1, 9, e)}; },
         ecErr_IxMapTooFewAxes},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the code compared below comes from this call and not from the
        // one before.
        int err = 0;
        EXPECT_EQ(c.call(&err), 0) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }
    EXPECT_TRUE(Board().Log().empty());

    // Map 5 above had no axes at all; this one is mapped but holds a single axis, which shows that
    // arcs check the axis count and not just whether the map is in use.
    Map(6, {3});
    int err = 0;
    EXPECT_EQ(ecmIxMot_ArcAng_A_Start(0, 6, 1, 1, 9, &err), 0) << "a map of one axis";
    EXPECT_EQ(err, ecErr_IxMapTooFewAxes);
    EXPECT_TRUE(Board().Log().empty());
}

// Sends one command per call and then takes the payloads apart. All sends come first, so the log
// stands still while the references into it are in use.
TEST_F(IxRoutingTest, PayloadsCarryTheMapsAxesInMappingOrder) {
    int err = -1;
    const int axes[2] = {3, 1};
    EXPECT_GT(ecmIxCfg_MapAxes(0, 4, 2, axes, &err), 0);
    EXPECT_EQ(err, 0);
    const double values[4] = {1.5, -2.5, 3.5, 99};
    EXPECT_GT(ecmIxMot_LineStart(0, 1, values, &err), 0);
    EXPECT_GT(ecmIxMot_LineToStart(0, 9, values, &err), 0) << "an unmapped map still sends its index";
    EXPECT_GT(ecmIxMot_Helical_Start(0, 1, values, 0.1, &err), 0);
    EXPECT_GT(ecmIxMot_ArcAng_R_Start(0, 1, 1.0, 2.0, 0.1, &err), 0);
    EXPECT_GT(ecmIxMot_ArcPos_A_Start(0, 1, 1, 2, 3, 4, -7, &err), 0);
    EXPECT_GT(ecmIxMot_MoveVia2X_Start(0, 5, values, values + 2, 1, 2, 0.5, 0.25, &err), 0);
    // One entry per call, which is what lets the indexes below follow the order of the calls.
    ASSERT_EQ(Board().Log().size(), 7u);

    // Two 32-bit numbers and one byte per axis: 4 + 4 + 2 = 10. The axes stay in the caller's
    // order, 3 before 1, and are not sorted.
    const auto& map = Board().Log()[0].payload;
    EXPECT_EQ(map.size(), 10u);
    EXPECT_EQ(At<std::int32_t>(map, 0), 4);
    EXPECT_EQ(At<std::int32_t>(map, 4), 2);
    EXPECT_EQ(At<std::uint8_t>(map, 8), 3);
    EXPECT_EQ(At<std::uint8_t>(map, 9), 1);
    // The map index and one double per axis: 4 + 3 * 8 = 28. The fourth value, 99, is left out
    // because map 1 has three axes.
    const auto& line = Board().Log()[1].payload;
    EXPECT_EQ(line.size(), 28u) << "three map axes";
    EXPECT_EQ(At<double>(line, 4), 1.5);
    EXPECT_EQ(At<double>(line, 20), 3.5);
    EXPECT_EQ(Board().Log()[2].payload.size(), 4u);
    EXPECT_EQ(Board().Log()[2].code, 231);
    // The float sits between the index and the three doubles: 4 + 4 + 24 = 32.
    const auto& helix = Board().Log()[3].payload;
    EXPECT_EQ(helix.size(), 32u);
    EXPECT_EQ(At<float>(helix, 4), 0.1f);
    const auto& arc = Board().Log()[4].payload;
    EXPECT_EQ(arc.size(), 24u);
    EXPECT_EQ(At<double>(arc, 4), 1.0);
    EXPECT_EQ(At<double>(arc, 12), 2.0);
    EXPECT_EQ(At<float>(arc, 20), 0.1f) << "the nearest 32-bit float";
    // Behind the index and four doubles, 4 + 4 * 8 = 36, and still negative after the trip.
    EXPECT_EQ(At<std::int32_t>(Board().Log()[5].payload, 36), -7);
    // This command carries two points of two coordinates whatever the map holds, so the unmapped
    // map 5 still gives a full payload. The fields end at 4 + 6 * 8 + 2 = 54 and the size is 56.
    const auto& via = Board().Log()[6].payload;
    EXPECT_EQ(via.size(), 56u);
    EXPECT_EQ(At<std::uint32_t>(via, 0), 5u);
    EXPECT_EQ((std::vector<double>{At<double>(via, 4), At<double>(via, 12), At<double>(via, 20), At<double>(via, 28)}),
              (std::vector<double>{1.5, -2.5, 3.5, 99}));
    EXPECT_EQ(At<double>(via, 36), 0.5);
    EXPECT_EQ(At<double>(via, 44), 0.25);
    // The two small numbers come before 0.5 and 0.25 in the argument list but behind them in the
    // payload.
    EXPECT_EQ(At<std::uint8_t>(via, 52), 1);
    EXPECT_EQ(At<std::uint8_t>(via, 53), 2);
}

TEST_F(IxRoutingTest, AnswersComeBackFromTheBoard) {
    int err = -1;
    Answer<std::int32_t>(227, 12, 7);
    EXPECT_EQ(ecmIxCfg_Spline_AddNewObj(0, 1, 0, 0, &err), 7);
    EXPECT_EQ(ecmIxCfg_Spline_BuildObj(0, 1, 7, &err), 1);
    EXPECT_EQ(At<std::int32_t>(Board().Log().back().payload, 4), 7);
    // A 16-bit answer read as signed: 0xFFFF comes back as -1, not 65535.
    Answer<std::uint16_t>(800, 10, 0xFFFF);
    EXPECT_EQ(ecmIxCfg_Spline_GetJsType(0, 1, 7, &err), -1);
    Answer<double>(243, 8, 12.5);
    double answer[2] = {-1, -1};
    EXPECT_EQ(ecmIxCfg_MPRLin2X_BuildObj(0, 1, 2, answer, &err), 1);
    EXPECT_EQ(answer[0], 12.5);
    Answer<std::uint8_t>(246, 28, 1);
    std::uint8_t ignored = 0;
    const double point[2] = {10, 20};
    EXPECT_GT(ecmIxMot_MoveVia2X_OverrideTP(0, 1, point, 0, &ignored, &err), 0);
    EXPECT_EQ(ignored, 1);
    EXPECT_GT(ecmIxMot_MoveVia2X_OverrideTP(0, 1, point, 0, nullptr, &err), 0) << "no answer pointer";
    EXPECT_EQ(At<double>(Board().Log().back().payload, 4), 10.0);
    EXPECT_EQ(At<double>(Board().Log().back().payload, 12), 20.0);

    // Spline points: 16 bytes and eight at most.
    const double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ecmIxCfg_Spline_SetRefPoint(0, 1, 7, 2, eight, 8, &err), 1);
    EXPECT_EQ(Board().Log().back().payload.size(), 80u);
    // A null list is accepted when the count is 0, and only the 16 leading bytes go out; eight
    // points make 16 + 8 * 8 = 80.
    EXPECT_EQ(ecmIxCfg_Spline_SetRefPoint(0, 1, 7, 2, nullptr, 0, &err), 1);
    EXPECT_EQ(Board().Log().back().payload.size(), 16u);
    const double corner[2] = {1.5, -2.5};
    EXPECT_EQ(ecmIxCfg_MPRLin2X_SetRefPoint(0, 1, 7, 3, corner, 0.5, 2, &err), 1);
    const auto& mpr = Board().Log().back().payload;
    EXPECT_EQ(At<double>(mpr, 12), 1.5);
    EXPECT_EQ(At<double>(mpr, 20), -2.5);
    // The coordinates end at 28 and the corner mode follows eight bytes later. 2 is the highest
    // mode accepted.
    EXPECT_EQ(At<std::uint8_t>(mpr, 36), 2);

    // Speed pattern by times and read back as times.
    EXPECT_GT(ecmIxCfg_SetSpeedPatt_Time(0, 1, 1, 0, 0, 0, 100, -0.5, 0.00005, &err), 0);
    const auto& pattern = Board().Log().back().payload;
    // Times become rates, and the sign of the time is dropped: 100 / 0.5 = 200.
    EXPECT_EQ(At<float>(pattern, 20), 200.0f);
    // A time as short as 0.00005 is sent as rate 0 instead of 100 / 0.00005 = 2000000.
    EXPECT_EQ(At<float>(pattern, 24), 0.0f);
    Answer<float>(223, 12, 150.0f);
    // Extends the scripted answer from one float to four, so offsets 12 to 24 hold the end speed
    // 150, work speed 100, and the rates 10 and 25.
    Board().answerAt[223].second.resize(16);
    const float work = 100.0f, acc = 10.0f, dec = 25.0f;
    std::memcpy(Board().answerAt[223].second.data() + 4, &work, 4);
    std::memcpy(Board().answerAt[223].second.data() + 8, &acc, 4);
    std::memcpy(Board().answerAt[223].second.data() + 12, &dec, 4);
    double accTime = 0, decTime = 0;
    EXPECT_EQ(ecmIxCfg_GetSpeedPatt_Time(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &accTime, &decTime, &err), 1);
    // From a start speed of 0, (100 - 0) / 10 = 10. The other time is (100 - 150) / 25 = -2, its
    // sign kept. The five null outputs are skipped.
    EXPECT_DOUBLE_EQ(accTime, 10.0);
    EXPECT_DOUBLE_EQ(decTime, -2.0) << "an end speed above the work speed";

    // Jerk ratio rounded to six decimals; weights raised to 1e-7 on their
    // way to the board, the caller's list only read.
    EXPECT_GT(ecmIxCfg_SetJerkRatio(0, 1, 0.1234567, &err), 0);
    EXPECT_EQ(At<float>(Board().Log().back().payload, 4), static_cast<float>(0.123457));
    double weights[3] = {0, 2, -1};
    EXPECT_GT(ecmIxCfg_SetMastWeight(0, 1, weights, &err), 0);
    // The payload has room for 32 weights, 8 + 32 * 8 = 264, although the map has three axes.
    // Weights that are zero or negative go out as 1e-7.
    EXPECT_EQ(Board().Log().back().payload.size(), 264u);
    EXPECT_EQ(At<double>(Board().Log().back().payload, 8), 1e-7);
    EXPECT_EQ(At<double>(Board().Log().back().payload, 16), 2.0);
    EXPECT_EQ(At<double>(Board().Log().back().payload, 24), 1e-7);
    EXPECT_EQ(weights[0], 0.0);
    EXPECT_EQ(weights[2], -1.0);
    const auto sent = Board().Log().size();
    // Raising to a minimum cannot repair values that are not finite, so one of them refuses the
    // whole list. isnan is compared below because a NaN never equals itself.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        double withBad[3] = {1.0, bad, 3.0};
        err = 0;
        EXPECT_EQ(ecmIxCfg_SetMastWeight(0, 1, withBad, &err), 0) << bad;
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_EQ(withBad[0], 1.0);
        EXPECT_EQ(std::isnan(withBad[1]), std::isnan(bad)) << "the caller's list stays as it is";
    }
    EXPECT_EQ(Board().Log().size(), sent) << "nothing sent";
    // A marker value: an unmapped map also returns 0, but unlike the refused weights it writes no
    // error code.
    err = 55;
    EXPECT_EQ(ecmIxCfg_SetMastWeight(0, 9, weights, &err), 0) << "unmapped";
    EXPECT_EQ(err, 55) << "error untouched";
    EXPECT_EQ(Board().Log().size(), sent);
}

// One axis under list motion is enough to divert the commands of the whole map. Stop and the jerk
// ratio read still reach the board at once, past what is waiting in the queue.
TEST_F(IxRoutingTest, AMapWithAnAxisUnderListMotionQueuesItsCommandsButNotItsStopOrReads) {
    PutUnderListMotion(0);  // the map's third axis
    Ctxt().LmCtl[kLmChan].Flags = vexo::QueCtlFlags::kActive;
    int err = -1;
    const double values[3] = {1, 2, 3};
    EXPECT_EQ(ecmIxMot_LineStart(0, 1, values, &err), 1);
    EXPECT_EQ(ecmIxMot_Line(0, 1, values, &err), 1) << "blocking form returns once queued";
    EXPECT_EQ(ecmIxMot_ArcAng_A(0, 1, 0, 0, 90, &err), 1);
    EXPECT_EQ(ecmIxCfg_SetSpeedPatt(0, 1, 1, 0, 0, 0, 5, 5, 5, &err), 1);
    EXPECT_EQ(ecmIxCfg_Spline_ClearPool(0, 1, &err), 1);
    // The object number would come from the board's answer, and a queued command has none yet, so
    // 0 here does not mean refused: the command is among the seven counted below.
    EXPECT_EQ(ecmIxCfg_Spline_AddNewObj(0, 1, 0, 0, &err), 0) << "nothing answered";
    EXPECT_EQ(ecmIxMot_Spline_Start(0, 1, 7, 0, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(Queue().size(), 7u);
    EXPECT_EQ(Queue()[0].Code, 230);
    // The same 28 bytes that a direct send carries, so the payload is built before the route is
    // chosen.
    EXPECT_EQ(Queue()[0].Payload.size(), 28u);
    EXPECT_TRUE(Board().Log().empty());

    EXPECT_GT(ecmIxMot_Stop(0, 1, 0, 0, &err), 0);
    EXPECT_EQ(ecmIxCfg_GetJerkRatio(0, 1, &err), 0.0);
    EXPECT_EQ(Board().Codes(), (std::vector<std::uint16_t>{239, 225}));
    EXPECT_EQ(Queue().size(), 7u);
}

}  // namespace
}  // namespace netcfg_test

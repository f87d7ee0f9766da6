// The motion-parameter file: the example file sets every value it names on
// every axis it names, through the setters that own them; files that lack
// an element, name another network or axis, or are no document stop with
// their error, keeping what was applied before.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MotionFixture.h"

namespace motion_test {
namespace {

// The value elements of one axis, in the file's order.
const std::vector<std::pair<std::string, std::string>> kAxisValues = {
    {"UnitDistance", "1000"},       {"UnitSpeed", "1000"},          {"Speed_Mode", "0"},
    {"Speed_Work", "80"},           {"Speed_Accel", "800"},         {"Speed_Decel", "400"},
    {"Speed_Init", "0"},            {"Speed_End", "0"},             {"Speed_Jerk", "0.25"},
    {"HomeSpeed_Mode", "0"},        {"HomeSpeed_Work", "10"},       {"HomeSpeed_Accel", "100"},
    {"HomeSpeed_Decel", "100"},     {"HomeSpeed_Reverse", "2"},     {"Home_Mode", "35"},
    {"Home_Offset", "0.5"},         {"TouchProbe_Edge", "1.9"},     {"RingCounter_Enable", "0"},
    {"RingCounter_Direction", "0"}, {"RingCounter_Max", "360"},     {"Mode_Control", "0"},
    {"SoftLimit_Enable", "1"},      {"SoftLimit_N", "-100"},        {"SoftLimit_P", "100"},
    {"SoftLimit_StopMode", "0"},    {"MasterSlave_Enable", "0"},    {"Inposition_Enable", "0"},
    {"Alarm_StopMode", "1"},        {"EL_StopMode", "0"},           {"EL_N_Ignore", "0"},
    {"EL_P_Ignore", "0"},           {"EL_N_SignalType", "0"},       {"EL_P_SignalType", "0"},
    {"MasterInposition_Enable", "1"}, {"MasterInposition_Range", "0.02"},
};

// Describes one Axis element by how it differs from kAxisValues, so a case names only what matters
// to it. An empty id still writes the attribute, as ID="".
struct AxisText {
    std::string id;
    std::map<std::string, std::string> changed;  // element -> value; "" leaves it out
    std::string extra;                           // written before the values
};

// Walks kAxisValues and so keeps the file's element order whatever the order in changed. With
// {"UnitDistance", "200"} the element carries 200 instead of 1000. A name in changed that
// kAxisValues lacks is never looked up and has no effect, so new elements must be added to that
// table first.
std::string AxisXml(const AxisText& axis) {
    std::string text = "<Axis ID=\"" + axis.id + "\">" + axis.extra;
    for (const auto& [name, value] : kAxisValues) {
        const auto change = axis.changed.find(name);
        // An empty replacement drops the whole element, so this helper cannot write an element
        // with empty content.
        if (change != axis.changed.end() && change->second.empty()) continue;
        text += "<" + name + ">" + (change != axis.changed.end() ? change->second : value) + "</" + name + ">";
    }
    return text + "</Axis>";
}

// The device argument is an opening tag only; its closing tag is added here. The Profibus device
// in front makes each load pass over a device of another type before it reaches the one under
// test.
std::string Document(const std::string& device, const std::string& axes) {
    return "<Devices><Device Type=\"Profibus\"/>" + device + "<Motions><Motion><AxisInfo>" + axes +
           "</AxisInfo></Motion></Motions></Device></Devices>";
}

class MotionParamFile : public MotionTest {
 protected:
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("motion-params-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        MotionTest::TearDown();
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string File(const std::string& text) {
        // The counter gives every call its own name, params0.xml, then params1.xml, so a file
        // written earlier in a test stays as it was and can be loaded again.
        const std::filesystem::path path = folder_ / ("params" + std::to_string(files_++) + ".xml");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed to Load.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Returns the error and checks that the result agrees with it: 1 goes with err 0, and 0 with
    // anything else. The odd start value exposes a successful load that leaves err unwritten,
    // since it would then not be 0.
    int Load(const std::string& path) {
        int err = 12345;
        const std::uint8_t ok = ecmGn_InitFromFile(0, path.c_str(), &err);
        EXPECT_EQ(ok, err == 0 ? 1 : 0);
        return err;
    }

    std::filesystem::path folder_;
    int files_ = 0;
};

TEST_F(MotionParamFile, TheExampleSetsEveryValueOnEveryAxis) {
    Start();
    int err = -1;
    EXPECT_EQ(ecmGn_InitFromFile(0, VEXO_EXAMPLES_DIR "/motion-parameters.xml", &err), 1);
    ASSERT_EQ(err, 0);
    // Only what differs between the axes is listed. The rest follows from it or is the same for
    // all three: acceleration is ten times the work speed, 1000 for axis 0, and the positive limit
    // mirrors the negative one, 500 against -500.
    const struct {
        int axis;
        double unitDist, work, negLimit, inpRange;
        int homeMode;
    } expected[] = {{0, 1000, 100, -500, 0.01, 19}, {1, 1000, 50, -250, 0.02, 21}, {2, 100, 20, -100, 0.05, 3}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.axis);
        EXPECT_EQ(ecmSxCfg_GetUnitDist(0, e.axis, &err), e.unitDist);
        std::uint32_t mode = 9;
        double vIni = -1, vEnd = -1, vWork = 0, acc = 0, dec = 0;
        EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, e.axis, &mode, &vIni, &vEnd, &vWork, &acc, &dec, &err), 1) << err;
        EXPECT_EQ(vWork, e.work);
        EXPECT_EQ(acc, e.work * 10);
        EXPECT_DOUBLE_EQ(ecmSxCfg_GetJerkRatio(0, e.axis, &err), 0.5);
        EXPECT_EQ(ecmHomeCfg_GetMode(0, e.axis, &err), e.homeMode);
        EXPECT_EQ(ecmHomeCfg_GetOffset(0, e.axis, &err), 1.5);
        EXPECT_EQ(ecmHomeCfg_GetOption(0, e.axis, 0, &err), 1) << "1.9 cut to 1";
        std::uint32_t enable = 0, stop = 9;
        std::uint8_t inpEnable = 0;
        double negLimit = 0, posLimit = 0, inpRange = 0;
        EXPECT_EQ(ecmSxCfg_GetSoftLimit(0, e.axis, &enable, &negLimit, &posLimit, &stop, &err), 1) << err;
        EXPECT_EQ(enable, 1);
        EXPECT_EQ(negLimit, e.negLimit);
        EXPECT_EQ(posLimit, -e.negLimit);
        EXPECT_EQ(ecmSxCfg_GetMastInp(0, e.axis, &inpEnable, &inpRange, &err), 1) << err;
        EXPECT_EQ(inpEnable, 1);
        EXPECT_NEAR(inpRange, e.inpRange, 1e-9);
        EXPECT_EQ(ecmSxCfg_GetMioProp(0, e.axis, 20, &err), 1) << "Alarm_StopMode";
        EXPECT_EQ(ecmSxCfg_Ring_GetPosRange(0, e.axis, &err), 360.0);
    }
}

// Values that differ from the defaults.
const std::map<std::string, std::string> kChangedValues = {
    {"UnitSpeed", "500"},        {"HomeSpeed_Mode", "1"},        {"HomeSpeed_Work", "12"},
    {"HomeSpeed_Accel", "120"},  {"HomeSpeed_Decel", "130"},     {"HomeSpeed_Reverse", "3"},
    {"RingCounter_Enable", "1"}, {"RingCounter_Direction", "1"}, {"RingCounter_Max", "720"},
    {"Inposition_Enable", "1"},  {"EL_StopMode", "1"},           {"EL_N_Ignore", "1"},
    {"EL_P_Ignore", "1"},        {"EL_N_SignalType", "1"},       {"EL_P_SignalType", "1"},
};

// Axes 0 and 1 with the changed values; axis 1 follows axis 0 at half its travel.
std::string CouplingDocument() {
    // Both axes get the same changed values; only this copy, used for axis 1, also turns the
    // coupling on.
    std::map<std::string, std::string> slave = kChangedValues;
    slave["MasterSlave_Enable"] = "1";
    const std::string coupling = "<MasterSlave_MasterAxisID>0</MasterSlave_MasterAxisID>"
                                 "<MasterSlave_Ratio>0.5</MasterSlave_Ratio>";
    // The coupling's two elements stand right after its enable.
    std::string slaveAxis = AxisXml({"1", slave, ""});
    // This must be exactly what AxisXml writes for the value set above, because the place it is
    // found at decides where the two coupling elements go.
    const std::string enable = "<MasterSlave_Enable>1</MasterSlave_Enable>";
    slaveAxis.insert(slaveAxis.find(enable) + enable.size(), coupling);
    return Document("<Device Type=\"EtherCAT\" ID=\"0\">", AxisXml({"0", kChangedValues, ""}) + slaveAxis);
}

// Every element reaches its own setter: the changed values read back one
// by one, and the coupling.
TEST_F(MotionParamFile, EveryElementReachesItsSetter) {
    Start();
    ServoOn(0);
    ServoOn(1);  // a slave axis starts following with its servo on
    ASSERT_EQ(Load(File(CouplingDocument())), 0);

    int err = 0;
    for (int axis : {0, 1}) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(ecmSxCfg_GetUnitSpeed(0, axis, &err), 500.0);
        int mode = 0;
        double vel = 0, acc = 0, dec = 0, reverse = 0;
        EXPECT_EQ(ecmHomeCfg_GetSpeedPatt(0, axis, &mode, &vel, &acc, &dec, &reverse, &err), 1) << err;
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(vel, 12.0);
        EXPECT_EQ(acc, 120.0);
        EXPECT_EQ(dec, 130.0);
        EXPECT_EQ(reverse, 3.0);
        EXPECT_EQ(ecmSxCfg_Ring_GetEnable(0, axis, &err), 1);
        EXPECT_EQ(ecmSxCfg_Ring_GetDirMode(0, axis, &err), 1);
        EXPECT_EQ(ecmSxCfg_Ring_GetPosRange(0, axis, &err), 720.0);
        EXPECT_EQ(ecmSxCfg_GetOperMode(0, axis, &err), 8) << "Mode_Control 0 plus 8";
        // The six switches from Inposition_Enable to EL_P_SignalType are read back as numbered
        // properties. They are 0 in kAxisValues and 1 in kChangedValues, so a 1 shows that the
        // changed value arrived.
        for (const int property : {30, 0, 70, 71, 72, 73}) {
            EXPECT_EQ(ecmSxCfg_GetMioProp(0, axis, property, &err), 1) << "property " << property;
        }
    }
    int master = -1;
    double ratio = 0;
    EXPECT_EQ(ecmMsCfg_GetSlvEnv(0, 1, &master, &ratio, &err), 1) << err;
    EXPECT_EQ(master, 0);
    EXPECT_EQ(ratio, 0.5);
    // The host image shows the coupling a cycle or more after the board took it.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmMsSt_IsSlvStarted(0, 1, &err) == 1; }));
    // Axis 0 is the master, and being followed does not make it count as a started slave.
    EXPECT_EQ(ecmMsSt_IsSlvStarted(0, 0, &err), 0);
}

// A file loads again from whatever state it left, a coupling it made
// included, and another file takes over from it.
TEST_F(MotionParamFile, AFileLoadsAgainOverTheCouplingItMade) {
    Start();
    ServoOn(0);
    ServoOn(1);
    const std::string coupled = File(CouplingDocument());
    const std::string example = VEXO_EXAMPLES_DIR "/motion-parameters.xml";
    int err = 0;
    ASSERT_EQ(Load(coupled), 0);
    // There is deliberately no wait before this load; waiting first would turn it into the case of
    // the slave already following, which comes next.
    EXPECT_EQ(Load(coupled), 0) << "at once, while the slave has just begun to follow";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 1, nullptr) == 1; }));
    EXPECT_EQ(Load(coupled), 0) << "with the slave following";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 1, nullptr) == 1; }));
    EXPECT_EQ(ecmSxCfg_GetOperMode(0, 1, &err), 8);

    EXPECT_EQ(Load(example), 0) << "the example's MasterSlave_Enable 0 ends the coupling";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 1, nullptr) == 0; }));
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 1000.0);
    // Taken after the coupling has ended. At the old ratio of 0.5 the master's move of 2.0 would
    // carry axis 1 along by 1.0, so an unchanged position shows that it is released.
    const double slave = Position(1);
    ASSERT_EQ(ecmSxMot_Move(0, 0, 2.0, &err), 1) << err;
    EXPECT_EQ(Position(1), slave) << "axis 1 no longer follows";
}

// All loads here go to one board and nothing is reset between them, so values left by one load are
// still there for the next. The checks on values therefore use numbers that the load just before
// them wrote.
TEST_F(MotionParamFile, ProblemsStopTheLoadWithTheirErrorKeepingWhatWasApplied) {
    Start();
    const std::string device = "<Device Type=\"EtherCAT\" ID=\"0\">";
    // Three complete axes, so that the cases using them can fail only because of the device around
    // them.
    const std::string good = AxisXml({"0", {}, ""}) + AxisXml({"1", {}, ""}) + AxisXml({"2", {}, ""});
    // Each text has one thing wrong. In the out-of-order case both unit elements are present but
    // swapped, so presence alone is not enough. The coupling case turns MasterSlave_Enable on
    // without the master and ratio elements that must then follow. The refused value is
    // well-formed XML, and its error comes from the setter instead of the document.
    const struct {
        const char* name;
        std::string text;
        int err;
    } cases[] = {
        {"not a document", "<Devices><Device", ecErr_FileOpen},
        {"type in another case", Document("<Device Type=\"Ethercat\">", good), ecErr_XmlPathNotFound},
        {"another network", Document("<Device Type=\"EtherCAT\" ID=\"1\">", good), ecErr_XmlPathNotFound},
        {"no AxisInfo", "<Devices>" + device + "<Motions><Motion/></Motions></Device></Devices>", ecErr_XmlPathNotFound},
        {"an element out of order", Document(device, AxisXml({"0", {{"UnitDistance", ""}, {"UnitSpeed", ""}}, "<UnitSpeed>5</UnitSpeed><UnitDistance>5</UnitDistance>"})),
         ecErr_XmlPathNotFound},
        {"an axis beyond the one it should describe", Document(device, AxisXml({"1", {}, ""})), ecErr_XmlPathNotFound},
        {"coupling to a master", Document(device, AxisXml({"0", {{"MasterSlave_Enable", "1"}}, ""})),
         ecErr_XmlPathNotFound},
        {"a value a setter refuses", Document(device, AxisXml({"0", {{"Speed_Mode", "7"}}, ""})), ecErr_OutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(File(c.text)), c.err) << c.name;
    }
    EXPECT_EQ(Load((folder_ / "none.xml").string()), ecErr_FileNotFound);
    int err = 0;
    // A null path gives the same error as a path where no file exists.
    EXPECT_EQ(ecmGn_InitFromFile(0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_FileNotFound);

    // Axis 1 lacks its jerk ratio: axis 0 is done, axis 1 has its units and
    // speed pattern, axis 2 is untouched.
    const std::string partial = AxisXml({"0", {{"UnitDistance", "200"}}, ""}) +
                                AxisXml({"1", {{"UnitDistance", "300"}, {"Speed_Work", "33"}, {"Speed_Jerk", ""}}, ""}) +
                                AxisXml({"2", {{"UnitDistance", "400"}}, ""});
    EXPECT_EQ(Load(File(Document("<Device Type=\"EtherCAT\">", partial))), ecErr_XmlPathNotFound);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 0, &err), 200.0);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 300.0);
    std::uint32_t mode = 0;
    double vIni = 0, vEnd = 0, work = 0, acc = 0, dec = 0;
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, 1, &mode, &vIni, &vEnd, &work, &acc, &dec, &err), 1);
    // Speed_Work stands before the missing Speed_Jerk in the file's order, and the pattern is
    // applied before the gap stops the load.
    EXPECT_EQ(work, 33.0);
    // What axis 2 held before this load is not fixed by the test, so the check is only that the
    // file's 400 never arrived.
    EXPECT_NE(ecmSxCfg_GetUnitDist(0, 2, &err), 400.0);

    // A device without ID serves every network; an Axis without ID, or of an
    // axis before the one in turn, is passed over.
    const std::string skipping = AxisXml({"", {{"UnitDistance", "1"}}, ""}) + AxisXml({"0", {{"UnitDistance", "250"}}, ""}) +
                                 AxisXml({"1", {{"UnitDistance", "350"}}, ""}) +
                                 AxisXml({"1", {{"UnitDistance", "999"}}, ""}) +
                                 AxisXml({"2", {{"UnitDistance", "450"}}, ""});
    // Traced in order: the empty ID is passed over, axis 0 takes 250 and axis 1 takes 350. Axis 2
    // is then in turn, so the second element for axis 1 is passed over and its 999 goes nowhere,
    // and axis 2 takes 450.
    EXPECT_EQ(Load(File(Document("<Device Type=\"EtherCAT\" ID=\"\">", skipping))), 0);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 0, &err), 250.0);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 350.0);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 2, &err), 450.0);
    // Axes without an Axis element keep their values.
    EXPECT_EQ(Load(File(Document(device, AxisXml({"0", {{"UnitDistance", "260"}}, ""})))), 0);
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 0, &err), 260.0);
    // The 350 is left from the load before; this file describes axis 0 alone.
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 350.0);
    // An empty AxisInfo loads without error, unlike the missing AxisInfo among the cases above.
    EXPECT_EQ(Load(File(Document(device, ""))), 0) << "no Axis at all";
}

}  // namespace
}  // namespace motion_test

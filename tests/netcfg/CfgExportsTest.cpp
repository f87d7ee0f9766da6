// The ecCfg_ exports: argument checks, record normalisation, flags of the
// configuration sequence, channel maps and the staging of large ESC items.

#include <cstring>
#include <functional>

#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"
#include "network/SlaveCfgRecord.h"

namespace netcfg_test {
namespace {

using CfgExportsTest = NetCfgTest;

// Each case breaks exactly one argument, so the expected code can only come from that argument's
// check. The cases fall into three kinds of refusal: a bad network, a slave index outside the
// accepted header, and null pointers, sizes or counts out of range.
TEST_F(CfgExportsTest, RefusedCallsReportTheirCodeAndSendNothing) {
    TEcNetCfgHeader header{};
    header.NumSlvs = 2;
    int err = 0;
    // A header with two slaves has to be accepted first, because slave indexes are checked against
    // it: index 1 is then the last valid one and 2 the first refused. Clearing the log afterwards
    // makes the empty-log check below cover the refused calls alone.
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1);
    Board().ClearLog();

    TEcPdoLogicSect sect{};
    TEcSlaveCfg slave{};
    TEcEscdItem item{};
    TEcDioChanMap dio{};
    TEcNetCfgHeader tooManyIn{}, tooManyOut{}, tooManySlaves{};
    tooManyIn.NumISects = 17;
    tooManyOut.NumOSects = 17;
    tooManySlaves.NumSlvs = 1001;
    struct Case {
        const char* what;
        std::function<std::uint8_t(int*)> call;
        int code;
    };
    // The limits are tested one past the end: 17 sections, 1001 slaves, section 16, map type 4.
    // Slave 65536 would become 0 if it were narrowed to 16 bits before the check, and would then
    // pass as a valid slave. A DO map takes 8 bytes, so 16 is refused even though the type is
    // valid.
    const Case cases[] = {
        {"bad network", [&](int* e) { return ecCfg_Start(5, 0, e); }, ecErr_BadNet},
        {"null header", [&](int* e) { return ecCfg_SetNetConfig(0, nullptr, e); }, ecErr_OutOfRange},
        {"17 input sections", [&](int* e) { return ecCfg_SetNetConfig(0, &tooManyIn, e); }, ecErr_OutOfRange},
        {"17 output sections", [&](int* e) { return ecCfg_SetNetConfig(0, &tooManyOut, e); }, ecErr_OutOfRange},
        {"1001 slaves", [&](int* e) { return ecCfg_SetNetConfig(0, &tooManySlaves, e); }, ecErr_OutOfRange},
        {"null header read", [&](int* e) { return ecCfg_GetNetConfig(0, nullptr, e); }, ecErr_OutOfRange},
        {"section 16", [&](int* e) { return ecCfg_SetOutPDOLogicSect(0, 16, &sect, e); }, ecErr_OutOfRange},
        {"section -1", [&](int* e) { return ecCfg_GetInPDOLogicSect(0, -1, &sect, e); }, ecErr_OutOfRange},
        {"null section", [&](int* e) { return ecCfg_SetInPDOLogicSect(0, 0, nullptr, e); }, ecErr_OutOfRange},
        {"slave 2 of 2", [&](int* e) { return ecCfg_SetSlaveConfig(0, 2, &slave, e); }, ecErr_BadSlave},
        {"slave 65536", [&](int* e) { return ecCfg_GetSlaveConfig(0, 65536, &slave, e); }, ecErr_BadSlave},
        {"null slave", [&](int* e) { return ecCfg_SetSlaveConfig(0, 1, nullptr, e); }, ecErr_OutOfRange},
        {"map type 4", [&](int* e) { return ecCfg_SetChanMap(0, 4, 0, &dio, 8, e); }, ecErr_OutOfRange},
        {"DO map of 16 bytes", [&](int* e) { return ecCfg_SetChanMap(0, 1, 0, &dio, 16, e); }, ecErr_OutOfRange},
        {"null map", [&](int* e) { return ecCfg_SetChanMap(0, 0, 0, nullptr, 8, e); }, ecErr_OutOfRange},
        {"ESC item of slave 2", [&](int* e) { return ecCfg_SetEscdItem(0, 2, &item, e); }, ecErr_BadSlave},
        {"null ESC item", [&](int* e) { return ecCfg_SetEscdItem(0, 0, nullptr, e); }, ecErr_OutOfRange},
    };
    for (const Case& c : cases) {
        // Preset to 1 so that an export which returns 0 without writing its error shows up as a
        // wrong code.
        int code = 1;
        EXPECT_EQ(c.call(&code), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    EXPECT_TRUE(Board().Log().empty());

    // This comes after the empty-log check because it is about another condition: the arguments
    // are valid, and the read fails just because the network is not cycling.
    driver_->SetCycling(false);
    int code = 0;
    EXPECT_EQ(ecCfg_GetNetConfig(0, &header, &code), 0);
    EXPECT_EQ(code, ecErr_NetNotCycling);
}

// With no header set, even slave 0 is out of range. The rest of the test uses the largest values
// accepted, 1000 slaves and 16 sections each way, with the last index of each: slave 999 and
// section 15.
TEST_F(CfgExportsTest, SlaveRecordsNeedTheHeaderFirst) {
    TEcSlaveCfg slave = IoSlave(1);
    int err = 0;
    EXPECT_EQ(ecCfg_SetSlaveConfig(0, 0, &slave, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave);

    TEcNetCfgHeader header{};
    header.NumSlvs = 1000;
    header.NumISects = 16;
    header.NumOSects = 16;
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1);
    EXPECT_EQ(ecCfg_SetSlaveConfig(0, 999, &slave, &err), 1);
    TEcPdoLogicSect sect{};
    EXPECT_EQ(ecCfg_SetOutPDOLogicSect(0, 15, &sect, &err), 1);
    // Command 5 carries the section index in its target field, not in the payload.
    EXPECT_EQ(Board().Log(5).back().target, 15);
}

// The cycle time is replaced before the section counts are checked, so the caller's header changes
// even when the call fails and nothing is stored.
TEST_F(CfgExportsTest, HeaderCycleTimeZeroBecomes1000EvenWhenRefused) {
    TEcNetCfgHeader header{};
    header.NumISects = 17;
    int err = 0;
    EXPECT_EQ(ecCfg_SetNetConfig(0, &header, &err), 0);
    EXPECT_EQ(header.CycTime, 1000u);

    // The refused call has already written 1000 into this header, so the cycle time goes back to 0
    // to make the accepted call do the replacement again.
    header.NumISects = 16;
    header.CycTime = 0;
    header.DcSysDelay = 777;
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1);
    EXPECT_EQ(Board().header.CycTime, 1000u);
    EXPECT_EQ(Ctxt().DcSysDelay, 777u);

    TEcNetCfgHeader read{};
    ASSERT_EQ(ecCfg_GetNetConfig(0, &read, &err), 1);
    // The comparison is with the caller's header, which by now holds 1000 as well. It matches only
    // if the caller's copy and the board's copy were changed alike.
    EXPECT_EQ(std::memcmp(&read, &header, sizeof read), 0);
}

TEST_F(CfgExportsTest, StartAndEndMarkTheNetwork) {
    int err = 0;
    ASSERT_EQ(ecCfg_Start(0, 0, &err), 1);
    EXPECT_TRUE(Flags() & vexo::NetFlags::CfgStarted);
    EXPECT_NE(Ctxt().CfgStartTime, 0u);

    // No tables are built in this test, so the flag is set by hand to give the end command
    // something to keep or clear.
    vexo::SetBits(Ctxt().NetFlags, vexo::NetFlags::HostTablesBuilt);
    Board().failCode[2] = -21150;
    EXPECT_EQ(ecCfg_End(0, 1, &err), 0);
    EXPECT_EQ(err, -21150);
    // The two flags follow different rules when the end is refused: CfgStarted is dropped whatever
    // the board answers, while HostTablesBuilt goes only after the board has accepted the end.
    EXPECT_FALSE(Flags() & vexo::NetFlags::CfgStarted);
    EXPECT_TRUE(Flags() & vexo::NetFlags::HostTablesBuilt) << "a refused end keeps the tables";

    Board().failCode.clear();
    ASSERT_EQ(ecCfg_End(0, 1, &err), 1);
    EXPECT_FALSE(Flags() & vexo::NetFlags::HostTablesBuilt);

    // A refused start must leave CfgStarted clear. The count of two below shows that the second
    // start did reach the board and that the refusal came from there.
    Board().failCode[1] = -21150;
    EXPECT_EQ(ecCfg_Start(0, 0, &err), 0);
    EXPECT_EQ(err, -21150);
    EXPECT_FALSE(Flags() & vexo::NetFlags::CfgStarted);
    const auto starts = Board().Log(1);
    ASSERT_EQ(starts.size(), 2u);
}

TEST_F(CfgExportsTest, SlaveRecordIsNormalisedBeforeSending) {
    TEcNetCfgHeader header{};
    header.NumSlvs = 2;
    int err = 0;
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1);

    TEcSlaveCfg plain = IoSlave(1);
    // The alias mode sits in bits 20-21 and the alias size starts at bit 22, so this mask clears
    // both. Mode 0 is then rewritten as mode 1 with size 2 and register 0x0012, which replaces the
    // 0x99 set below.
    plain.SlvCfgBits &= ~(0xFu << 20);  // alias mode 0
    plain.AliasReg = 0x99;
    // Sync manager 3 and FMMU 2 are marked active but are otherwise empty in their second field.
    // Both must come back inactive, while SM[2] and FMMU[0], which are filled in, keep their
    // activation.
    plain.SM[3] = {0x1200, 0, 0x20, 1, {}};
    plain.FMMU[2] = {0, 0, 0, 0, 0, 0, 1, 1, {}};
    TEcSlaveCfg kept = IoSlave(2);
    // Mode 2 with size 1 is a choice made by the caller, so the register 0x134 and both bit fields
    // must pass through unchanged.
    kept.SlvCfgBits = (kept.SlvCfgBits & ~(0xFu << 20)) | (2u << 20) | (1u << 22);
    kept.AliasReg = 0x134;
    kept.AliasVal = 7;
    ASSERT_EQ(ecCfg_SetSlaveConfig(0, 0, &plain, &err), 1);
    ASSERT_EQ(ecCfg_SetSlaveConfig(0, 1, &kept, &err), 1);

    TEcSlaveCfg read{};
    ASSERT_EQ(ecCfg_GetSlaveConfig(0, 0, &read, &err), 1);
    EXPECT_EQ(vexo::SlvCfgBits::AliasMode.get(read.SlvCfgBits), 1u);
    EXPECT_EQ(vexo::SlvCfgBits::AliasSize.get(read.SlvCfgBits), 2u);
    EXPECT_EQ(read.AliasReg, 0x0012);
    EXPECT_EQ(read.SM[3].ActByte, 0);
    EXPECT_EQ(read.SM[2].ActByte, 1);
    EXPECT_EQ(read.FMMU[2].Activate, 0);
    EXPECT_EQ(read.FMMU[0].Activate, 1);
    EXPECT_EQ(std::memcmp(&read, &plain, sizeof read), 0) << "the caller's record is normalised in place";

    ASSERT_EQ(ecCfg_GetSlaveConfig(0, 1, &read, &err), 1);
    EXPECT_EQ(vexo::SlvCfgBits::AliasMode.get(read.SlvCfgBits), 2u);
    EXPECT_EQ(vexo::SlvCfgBits::AliasSize.get(read.SlvCfgBits), 1u);
    EXPECT_EQ(read.AliasReg, 0x134);
    // The driver's copy: axis type and station address in word 0.
    EXPECT_EQ(vexo::LoadField(Ctxt().SlvTbl[1].Info, vexo::SlvInfo::StaAddr), 2u);
}

TEST_F(CfgExportsTest, ChanMapReadChecksTheSizeAfterTheCommand) {
    int err = 0;
    const TEcAioChanMap ai{3, 10020, 0x123, -1.0f, 1.0f};
    ASSERT_EQ(ecCfg_SetChanMap(0, 2, 5, &ai, 16, &err), 1);
    const auto sent = Board().Log(11).back().payload;
    // The command has the full TEcChanMapCmd size whatever the map type. Byte 0 holds the type and
    // byte 2 the channel.
    EXPECT_EQ(sent.size(), sizeof(TEcChanMapCmd));
    EXPECT_EQ(sent[0], std::byte{2});
    EXPECT_EQ(sent[2], std::byte{5});

    std::array<std::uint8_t, 16> buffer;
    // The fill pattern makes a write into the caller's buffer visible. A size of 8 is wrong for an
    // AI map, which takes 16, so the call must fail and leave the buffer as it was.
    buffer.fill(0xEE);
    Board().ClearLog();
    EXPECT_EQ(ecCfg_GetChanMap(0, 2, 5, buffer.data(), 8, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(Board().Log(12).size(), 1u) << "the map is read before the size is checked";
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(Ctxt().AiChMap[5].StaLogAddr, 10020) << "the read refreshed the driver's copy";

    ASSERT_EQ(ecCfg_GetChanMap(0, 2, 5, buffer.data(), 16, &err), 1);
    EXPECT_EQ(std::memcmp(buffer.data(), &ai, sizeof ai), 0);
}

// Items up to 492 bytes go in the command; longer ones are staged word by
// word at 0x3000 and the board takes the data from there.
TEST_F(CfgExportsTest, LargeEscItemsAreStagedInBoardMemory) {
    TEcNetCfgHeader header{};
    header.NumSlvs = 1;
    int err = 0;
    ASSERT_EQ(ecCfg_SetNetConfig(0, &header, &err), 1);

    struct Case {
        std::uint16_t dataSize;
        std::size_t sentLength;
        std::size_t stagedWords;
    };
    // The command length is the 4-byte head plus the data, capped at 2044. Up to 492 nothing is
    // staged. With 489 data bytes the length is 493, and the staged words are counted from that
    // length, rounded up: 493 / 4 gives 124. With 2040 and 2044 data bytes the length is 2044 both
    // times, which gives 511 words.
    const Case cases[] = {{0, 4, 0}, {488, 492, 0}, {489, 493, 124}, {2040, 2044, 511}, {2044, 2044, 511}};
    for (const Case& c : cases) {
        auto item = std::make_unique<TEcEscdItem>();
        item->DataType = 9;
        item->DataSize = c.dataSize;
        // The pattern also fills the array beyond DataSize. For 489 data bytes the next byte is
        // 489 * 7 + 489, which is 72 modulo 256, so the zero expected there later can only come
        // from clearing and not from the item itself.
        for (std::size_t i = 0; i < VEXO_ESCD_MAX_DATA; ++i) item->Data[i] = static_cast<std::uint8_t>(i * 7 + c.dataSize);
        driver_->ClearSeen();
        Board().escdItems.clear();
        ASSERT_EQ(ecCfg_SetEscdItem(0, 0, item.get(), &err), 1) << c.dataSize;

        const auto writes = driver_->Seen(WdmReqCode::RawWrite32);
        ASSERT_EQ(writes.size(), c.stagedWords) << c.dataSize;
        if (!writes.empty()) {
            EXPECT_EQ(writes.front().block.Value(1), 1u);
            EXPECT_EQ(writes.front().block.Value(2), 0x3000u);
            // Words are written in ascending order, 4 bytes apart: the last of 124 words lands at
            // 0x3000 + 492, which is 0x31EC.
            EXPECT_EQ(writes.back().block.Value(2), 0x3000u + 4 * (c.stagedWords - 1));
        }
        const auto cmd = driver_->Seen(WdmReqCode::CommandToDsp).back().header;
        EXPECT_EQ(cmd.DataLen, c.sentLength) << c.dataSize;

        // What the board stored: the head unchanged and the data that fit the command.
        const std::vector<std::byte>& stored = Board().escdItems.at(0).at(0);
        ASSERT_GE(stored.size(), c.sentLength);
        // For the 2044-byte item this compares the head and 2040 data bytes. DataSize still reads
        // 2044, because the head is not adjusted to what the command carries.
        EXPECT_EQ(std::memcmp(stored.data(), item.get(), c.sentLength), 0) << c.dataSize;
        // Staged bytes past the item's data are zeros.
        if (c.stagedWords != 0 && c.dataSize < c.sentLength) {
            EXPECT_EQ(driver_->memory[1][0x3000 + c.dataSize], 0) << c.dataSize;
        }
    }
}

TEST(PdoAssignWalk, NeverReadsPastTheAssignmentArea) {
    TEcSlaveCfg cfg{};
    cfg.NumPdoAssObjs = 255;
    std::memset(cfg.PdoAssign, 0xFF, sizeof cfg.PdoAssign);  // every object claims 255 values
    cfg.AliasReg = 0x1234;
    std::size_t objects = 0, values = 0;
    vexo::ForEachPdoAssignObj(cfg, [&](const vexo::PdoAssignObj& obj) {
        ++objects;
        for (std::size_t v = 0; v < obj.ValueCount(); ++v) EXPECT_EQ(obj.Value(v), 0xFFFF);
        values += obj.ValueCount();
    });
    // The first object's values run to the end of the area, so the walk stops there although the
    // record claims 255 objects. Its value count is the area less the 2-byte object head, divided
    // by 2 bytes per value.
    EXPECT_EQ(objects, 1u);
    EXPECT_EQ(values, (sizeof cfg.PdoAssign - 2) / 2);

    // Two well-formed objects.
    const std::uint8_t two[] = {2, 1, 0x00, 0x16, 3, 2, 0x00, 0x1A, 0x10, 0x1A};
    TEcSlaveCfg ok{};
    ok.NumPdoAssObjs = 2;
    std::memcpy(ok.PdoAssign, two, sizeof two);
    std::vector<std::uint16_t> seen;
    vexo::ForEachPdoAssignObj(ok, [&](const vexo::PdoAssignObj& obj) {
        for (std::size_t v = 0; v < obj.ValueCount(); ++v) seen.push_back(obj.Value(v));
    });
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0x1600, 0x1A00, 0x1A10}));
}

}  // namespace
}  // namespace netcfg_test

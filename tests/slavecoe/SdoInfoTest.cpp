// SDO Information through library, driver and board: the whole dictionary
// of the two-axis drive browsed with the exports and compared with what the
// virtual slave holds, entry for entry; the limits (list length, text
// length, no name) and the release of the records; lists that do not come
// back whole, and two processes fetching from one slave.

#include "SlaveNetFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "ListRounds.h"

#include "EcCoePacket.h"
#include "firmware/FirmwareAnswer.h"
#include "slaves/CoeDictionary.h"

namespace slavecoe_test {
namespace {

using SdoInfo = SlaveNetTest;
using namespace std::chrono_literals;

constexpr std::uint8_t kDefaultValue = 0x10;

std::vector<std::uint16_t> ListOf(const TEcSdoInfoResult& result) {
    return {result.pList, result.pList + result.Count};
}

TEST_F(SdoInfo, TheWholeDictionaryOfTheLargeSlaveMatchesEntryForEntry) {
    Start();
    const sim::CoeDictionary dictionary = Board().Network(0).Inspect(
        [](sim::NetworkView view) { return view.network.Slave(kDrive2).Coe().Dictionary(); });
    ASSERT_GT(dictionary.Size(), 300u);
    const std::uint16_t address = StationAddress(kDrive2);
    int err = -1;

    TEcSdoInfoResult* lengths = ecSlv_SdoInfo_GetODList(0, address, 0, &err);
    ASSERT_NE(lengths, nullptr) << err;
    ASSERT_EQ(lengths->Count, 5);
    for (std::uint16_t type = 1; type <= 5; ++type) {
        EXPECT_EQ(lengths->pList[type - 1], dictionary.List(type)->size()) << "list " << type;
        TEcSdoInfoResult* list = ecSlv_SdoInfo_GetODList_A(0, kDrive2, type, &err);
        ASSERT_NE(list, nullptr) << err;
        EXPECT_EQ(list->Kind, 0);
        EXPECT_EQ(list->ListType, type);
        EXPECT_EQ(ListOf(*list), *dictionary.List(type)) << "list " << type;
        EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, list, &err), 1);
    }
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, lengths, &err), 1);

    Board().Script().ClearRecord();
    TEcSdoInfoResult* all = ecSlv_SdoInfo_GetODList_A(0, kDrive2, 1, &err);
    ASSERT_NE(all, nullptr) << err;
    EXPECT_EQ(Sent(vexo::CoeCmd::SdoInfo).size(), 1 + (2 + 2 * dictionary.Size() + 383) / 384)
        << "the lengths, then one command per fragment";

    std::size_t entries = 0;
    for (const std::uint16_t index : ListOf(*all)) {
        SCOPED_TRACE(index);
        const sim::coe::Object& object = *dictionary.Find(index);
        TEcSdoObjDesc* desc = ecSlv_SdoInfo_GetObjDesc_A(0, kDrive2, index, &err);
        ASSERT_NE(desc, nullptr) << err;
        EXPECT_EQ(desc->Kind, 1);
        EXPECT_EQ(desc->ObjIndex, index);
        EXPECT_EQ(desc->DataType, object.dataType);
        EXPECT_EQ(desc->MaxSubIndex, object.MaxSubIndex());
        EXPECT_EQ(desc->ObjCode, object.objectCode);
        ASSERT_NE(desc->pName, nullptr);
        EXPECT_EQ(std::string(desc->pName), object.name);
        EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, desc, &err), 1);

        for (std::uint8_t sub = 0; sub <= object.MaxSubIndex(); ++sub, ++entries) {
            const sim::coe::Entry& entry = object.entries[sub];
            TEcSdoEntryDesc* described = ecSlv_SdoInfo_GetEntryDesc(0, address, index, sub, kDefaultValue, &err);
            ASSERT_NE(described, nullptr) << err;
            EXPECT_EQ(described->Kind, 2);
            EXPECT_EQ(described->ObjIndex, index);
            EXPECT_EQ(described->SubIndex, sub);
            EXPECT_EQ(described->ValueInfo, kDefaultValue);
            EXPECT_EQ(described->DataType, entry.dataType);
            EXPECT_EQ(described->BitLength, entry.bitLength);
            EXPECT_EQ(described->ObjAccess, entry.access);
            // The default value, then the name; the text stops at 1024 bytes.
            Bytes expected = entry.defaultValue;
            expected.insert(expected.end(), entry.name.begin(), entry.name.end());
            expected.resize(std::min<std::size_t>(expected.size(), 1024));
            ASSERT_NE(described->pData, nullptr);
            EXPECT_EQ(Bytes(described->pData, described->pData + expected.size()), expected);
            EXPECT_EQ(described->pData[expected.size()], 0);
            EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, described, &err), 1);
        }
    }
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, all, &err), 1);
    EXPECT_GT(entries, dictionary.Size());
}

TEST_F(SdoInfo, LimitsOfListsAndTexts) {
    Start();
    const auto add = [&](std::size_t slave, sim::coe::Object object) {
        OnSlave(slave, [&](sim::VirtualSlave& s) {
            s.Coe().Dictionary().Add(std::move(object));
            return 0;
        });
    };
    const auto var = [](std::uint16_t index, std::string name) {
        sim::coe::Object object{index, sim::coe::code::kVar, sim::coe::type::kUnsigned8, name, {}};
        object.entries.push_back({sim::coe::type::kUnsigned8, 8, sim::coe::access::kReadOnly, name, {0}, {}});
        return object;
    };
    int err = -1;

    // An object without name: the answer's six fixed bytes and nothing else.
    add(kInputs, var(0x5000, ""));
    TEcSdoObjDesc* unnamed = ecSlv_SdoInfo_GetObjDesc_A(0, kInputs, 0x5000, &err);
    ASSERT_NE(unnamed, nullptr) << err;
    EXPECT_EQ(unnamed->pName, nullptr);
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kInputs, unnamed, &err), 1);

    // A name of 1500 bytes keeps its first 1024.
    const std::string longName(1500, 'L');
    add(kInputs, var(0x5001, longName));
    TEcSdoObjDesc* named = ecSlv_SdoInfo_GetObjDesc_A(0, kInputs, 0x5001, &err);
    ASSERT_NE(named, nullptr) << err;
    EXPECT_EQ(std::string(named->pName), longName.substr(0, 1024));
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kInputs, named, &err), 1);

    // No such object: the slave's abort, no record.
    EXPECT_EQ(ecSlv_SdoInfo_GetObjDesc_A(0, kInputs, 0x5002, &err), nullptr);
    EXPECT_EQ(err, -0x06020000);
    EXPECT_EQ(ecSlv_SdoInfo_GetEntryDesc_A(0, kInputs, 0x5001, 1, 0, &err), nullptr);
    EXPECT_EQ(err, -0x06090011);

    // A list of 5001 objects is refused after the lengths request alone.
    for (std::uint16_t index = 0; index < 5001; ++index) add(kOutputs, var(static_cast<std::uint16_t>(0x9000 + index), "x"));
    Board().Script().ClearRecord();
    EXPECT_EQ(ecSlv_SdoInfo_GetODList(0, StationAddress(kOutputs), 1, &err), nullptr);
    EXPECT_EQ(err, ecErr_OdListTooLong);
    EXPECT_EQ(Sent(vexo::CoeCmd::SdoInfo).size(), 1u);
    // Lists 2 and 3 stay short and come whole.
    TEcSdoInfoResult* rx = ecSlv_SdoInfo_GetODList(0, StationAddress(kOutputs), 2, &err);
    ASSERT_NE(rx, nullptr) << err;
    EXPECT_EQ(ListOf(*rx), std::vector<std::uint16_t>{0x7000});
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kOutputs, rx, &err), 1);
}

// A board that keeps saying more fragments follow, and claims more data
// than a fragment holds, gets a bounded number of requests.
TEST_F(SdoInfo, AnEndlessAnswerIsFetchedABoundedNumberOfTimes) {
    Start();
    vexo::TEcSdoInfoPacket endless{};
    endless.DataCount = 0xFFFF;
    endless.Header = 0x80 | 4;
    std::fill(std::begin(endless.Data), std::end(endless.Data), 'e');
    const auto reply = [](const vexo::TEcSdoInfoPacket& packet) {
        return sim::CommandReply::AtOnce(sim::Answer::Completed(
            0, std::span(reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet)));
    };
    Board().Script().ScriptReply(vexo::CoeCmd::SdoInfo, reply(endless));
    int err = -1;
    TEcSdoObjDesc* desc = ecSlv_SdoInfo_GetObjDesc_A(0, kDrive2, 0x1018, &err);
    ASSERT_NE(desc, nullptr) << err;
    EXPECT_EQ(std::string(desc->pName), std::string(1024, 'e'));
    EXPECT_LE(Sent(vexo::CoeCmd::SdoInfo).size(), 64u);
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, desc, &err), 1);

    // Lengths that promise 100 objects, and fragments of five words that never
    // end: not the list asked for, and no list is returned.
    vexo::TEcSdoInfoPacket list{};
    list.DataCount = 12;
    list.Header = 0x80 | 2;
    list.Data[2] = 100;
    Board().Script().ScriptReply(vexo::CoeCmd::SdoInfo, reply(list));
    Board().Script().ClearRecord();
    EXPECT_EQ(ecSlv_SdoInfo_GetODList_A(0, kDrive2, 1, &err), nullptr);
    EXPECT_EQ(err, ecErr_OdListIncomplete);
    EXPECT_LE(Sent(vexo::CoeCmd::SdoInfo).size(), 4u);
}

// The answer of list type 1 with 400 objects (0x1000 up): the list-type
// word and 800 bytes of indexes, in fragments of 384, 384 and 34 bytes.
class ListAnswers {
 public:
    static constexpr std::uint16_t kCount = 400;

    ListAnswers() {
        std::vector<std::uint8_t> bytes{1, 0};
        for (std::uint16_t k = 0; k < kCount; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(0x1000 + k));
            bytes.push_back(static_cast<std::uint8_t>((0x1000 + k) >> 8));
        }
        for (std::size_t at = 0; at < bytes.size(); at += vexo::kSdoInfoDataBytes)
            fragments_.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min(bytes.size(), at + vexo::kSdoInfoDataBytes)));
    }

    static vexo::TEcSdoInfoPacket Lengths() {
        vexo::TEcSdoInfoPacket packet{};
        packet.DataCount = 12;
        packet.Header = 2;
        packet.Data[2] = static_cast<std::uint8_t>(kCount);
        packet.Data[3] = static_cast<std::uint8_t>(kCount >> 8);
        return packet;
    }
    // Fragment `k` (0-2) as the board answers it; `cut` keeps only its first bytes.
    vexo::TEcSdoInfoPacket Fragment(std::size_t k, std::size_t cut = vexo::kSdoInfoDataBytes) const {
        vexo::TEcSdoInfoPacket packet{};
        const std::vector<std::uint8_t>& data = fragments_.at(k);
        packet.DataCount = static_cast<std::uint16_t>(std::min(data.size(), cut));
        packet.FragmentsLeft = static_cast<std::uint16_t>(fragments_.size() - 1 - k);
        packet.Header = static_cast<std::uint8_t>(2 | (packet.FragmentsLeft != 0 ? 0x80 : 0));
        std::copy_n(data.begin(), packet.DataCount, packet.Data);
        return packet;
    }
    static std::vector<std::uint16_t> Held() {
        std::vector<std::uint16_t> held(kCount);
        for (std::uint16_t k = 0; k < kCount; ++k) held[k] = static_cast<std::uint16_t>(0x1000 + k);
        return held;
    }

 private:
    std::vector<std::vector<std::uint8_t>> fragments_;
};

// Answers command 49 with `answers` in turn (the last one again when they run out).
void AnswerInTurn(sim::SimulatedBoard& board, std::vector<vexo::TEcSdoInfoPacket> answers) {
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    board.Commands().Register(vexo::CoeCmd::SdoInfo, [answers = std::move(answers), next](const sim::FirmwareCommand&) {
        const vexo::TEcSdoInfoPacket& packet = answers[std::min(next->fetch_add(1), answers.size() - 1)];
        return sim::CommandReply::AtOnce(
            sim::Answer::Completed(0, std::span(reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet)));
    });
}

// What a list fetch finds when another exchange with the slave comes between
// its fragments (the board hands the fragments of whichever exchange it has
// in progress) or the answer otherwise does not carry the list announced.
TEST_F(SdoInfo, AListThatDoesNotComeBackWholeIsNoSuccess) {
    Start();
    const ListAnswers list;
    struct Case {
        const char* what;
        std::vector<vexo::TEcSdoInfoPacket> fragments;
        bool whole;
    };
    vexo::TEcSdoInfoPacket otherList = list.Fragment(0);
    otherList.Data[0] = 3;
    const Case cases[] = {
        {"all three fragments", {list.Fragment(0), list.Fragment(1), list.Fragment(2)}, true},
        {"the second fragment went to another caller", {list.Fragment(0), list.Fragment(2)}, false},
        {"the second fragment twice", {list.Fragment(0), list.Fragment(1), list.Fragment(1)}, false},
        {"the first fragment of another list", {otherList, list.Fragment(1), list.Fragment(2)}, false},
        {"the last fragment ends short", {list.Fragment(0), list.Fragment(1), list.Fragment(2, 10)}, false},
        {"the first fragment again after it", {list.Fragment(0), list.Fragment(0), list.Fragment(1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<vexo::TEcSdoInfoPacket> answers{ListAnswers::Lengths()};
        answers.insert(answers.end(), c.fragments.begin(), c.fragments.end());
        AnswerInTurn(Board(), answers);
        int err = -1;
        TEcSdoInfoResult* fetched = ecSlv_SdoInfo_GetODList_A(0, kDrive2, 1, &err);
        if (c.whole) {
            ASSERT_NE(fetched, nullptr) << err;
            EXPECT_EQ(err, 0);
            EXPECT_EQ(ListOf(*fetched), ListAnswers::Held());
            EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, kDrive2, fetched, &err), 1);
        } else {
            EXPECT_EQ(fetched, nullptr) << "a list of " << (fetched ? fetched->Count : 0) << " entries";
            EXPECT_EQ(err, ecErr_OdListIncomplete);
        }
    }
}

// Two applications fetch the object list of the large drive at the same time.
// Neither may be handed a list put together from fragments of the other's
// exchange: the exchanges with one slave take turns.
TEST_F(SdoInfo, TwoProcessesFetchingOneSlavesListGetItWhole) {
    Start();
    const std::vector<std::uint16_t> held = *Board().Network(0).Inspect(
        [](sim::NetworkView view) { return view.network.Slave(kDrive2).Coe().Dictionary().List(1); });
    ASSERT_GT(2 + 2 * held.size(), 2 * vexo::kSdoInfoDataBytes) << "a list of three fragments";
    const std::filesystem::path dir = host_->Root() / "peer";
    std::filesystem::create_directories(dir);
    {
        std::ofstream file(dir / "held");
        for (const std::uint16_t entry : held) file << entry << "\n";
    }
    const std::string dirText = dir.string();
    testing_support::ChildProcess peer([&] {
        ::execl(SDOINFO_PEER_PATH, SDOINFO_PEER_PATH, dirText.c_str(), "0", "1", static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "ready"); }, 60s));

    ListTally mine;
    for (int round = 0; round < 300; ++round) FetchListOnce(kDrive2, 1, held, mine);
    std::ofstream(dir / "stop").close();
    ASSERT_EQ(peer.Wait(60s), 0);
    ListTally theirs;
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "report"); }));
    std::ifstream(dir / "report") >> theirs.whole >> theirs.wrong >> theirs.failed >> theirs.lastError;

    EXPECT_EQ(mine.wrong, 0) << "lists returned that are not the slave's";
    EXPECT_EQ(theirs.wrong, 0) << "lists the other process was returned that are not the slave's";
    EXPECT_EQ(mine.failed, 0) << "last error " << mine.lastError;
    EXPECT_EQ(theirs.failed, 0) << "last error " << theirs.lastError;
    EXPECT_GT(theirs.whole, 0);
}

TEST_F(SdoInfo, BadArgumentsSendNothingAndReleaseFreesOnlyItsOwnKinds) {
    Start();
    int err = 0;
    EXPECT_EQ(ecSlv_SdoInfo_GetODList_A(0, kDrive2, 6, &err), nullptr);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecSlv_SdoInfo_GetODList_A(0, kDrive2, -1, &err), nullptr);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecSlv_SdoInfo_GetODList_A(0, 6, 1, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecSlv_SdoInfo_GetObjDesc(0, 0x7777, 0x1018, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadSlave);
    EXPECT_EQ(ecSlv_SdoInfo_GetEntryDesc_A(9, 0, 0x1018, 1, 0, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_EQ(Board().Script().CommandCount(), 0u);

    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // A record of another kind is left as it is.
    TEcSdoObjDesc foreign{7, 0, 0, 0, 0, nullptr};
    char name[] = "kept";
    foreign.pName = name;
    EXPECT_EQ(ecSlv_SdoInfo_ReleaseData(0, 0, &foreign, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(foreign.pName, name);
}

}  // namespace
}  // namespace slavecoe_test

// The call trace: what is written live, as a block after a failure, or not
// at all; the exact lines; the record's text limit; the debugger target.

#include <regex>
#include <string>
#include <vector>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "TraceFixture.h"

namespace trace_tests {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMark = "--mark--\n";

class CallTrace : public TraceTest {
 protected:
  void Load(const std::string& logging) {
    WriteLibCfg("[DEBUG LOGGING]\nLogType=1\n" + logging);
    vexo::_ecDlog_LoadSettings(false);
  }
  // Every text the debugger target got since the last call, up to a mark
  // written behind them (texts of one process arrive in order).
  std::vector<std::string> Collected() {
    vexo::_ecDlog_LogMsg("%s", kMark);
    std::vector<std::string> texts;
    while (auto text = listener_.Receive(5s)) {
      if (*text == kMark) return texts;
      texts.push_back(*text);
    }
    ADD_FAILURE() << "the mark never came";
    return texts;
  }

  win::DebugOutputListener listener_;
};

const std::string kStamp = R"(\[\d\d:\d\d:\d\d:\d\d\d\] )";

std::string Id(int id) {
  char text[16];
  std::snprintf(text, sizeof text, "<%09d>", id);
  return text;
}

TEST_F(CallTrace, WhoIsTracedLiveAfterwardsOrNotAtAll) {
  ASSERT_TRUE(listener_.IsListening());
  enum Outcome { Nothing, Live, Block };
  struct Case {
    const char* settings;
    std::uint8_t callClass;
    bool fail;
    Outcome outcome;
  };
  const Case cases[] = {
      {"LogLevel=2\nErrLogType=0", 2, false, Live},
      {"LogLevel=2\nErrLogType=0", 2, true, Live},
      {"LogLevel=2\nErrLogType=0", 3, true, Nothing},
      {"LogLevel=2\nErrLogType=1", 3, true, Nothing},
      {"LogLevel=1\nErrLogType=1", 2, true, Block},
      {"LogLevel=1\nErrLogType=1", 2, false, Nothing},
      {"LogLevel=1\nErrLogType=2", 4, true, Block},
      {"LogLevel=1\nErrLogType=7", 2, true, Block},
      {"LogLevel=1\nErrLogType=7", 3, true, Nothing},
      {"LogLevel=4\nErrLogType=0", 5, false, Nothing},
      {"LogLevel=0\nErrLogType=2", 2, true, Nothing},
      // Exclude: never written, also when failing.
      {"LogLevel=2\nErrLogType=2\nExclude=x_Call", 2, true, Nothing},
      {"LogLevel=1\nErrLogType=2\nExclude=other, x_Call", 3, true, Nothing},
      // Include: live above LogLevel, even when excluded too ...
      {"LogLevel=2\nErrLogType=0\nInclude= x_Call \nExclude=x_Call", 4, false, Live},
      // ... but Exclude wins at or below LogLevel.
      {"LogLevel=2\nErrLogType=2\nInclude=x_Call\nExclude=x_Call", 2, true, Nothing},
      // Names match whole and case-sensitively.
      {"LogLevel=1\nErrLogType=0\nInclude=x_call, x_Cal", 4, false, Nothing},
  };
  for (const Case& c : cases) {
    Load(c.settings);
    TracedCall(c.callClass, "x_Call", c.fail);
    const std::vector<std::string> texts = Collected();
    const std::string what = std::string(c.settings) + " class " + std::to_string(c.callClass) +
                             (c.fail ? " failing" : "");
    switch (c.outcome) {
      case Nothing:
        EXPECT_TRUE(texts.empty()) << what << "\n" << (texts.empty() ? "" : texts[0]);
        break;
      case Live:
        ASSERT_EQ(texts.size(), 3u) << what;
        EXPECT_NE(texts[0].find("<ENTER> x_Call (7, 0x0): \n"), std::string::npos) << what;
        break;
      case Block:
        ASSERT_EQ(texts.size(), 1u) << what;
        EXPECT_NE(texts[0].find("<ENTER>"), std::string::npos) << what;
        EXPECT_NE(texts[0].find("[in] value = 7"), std::string::npos) << what;
        EXPECT_NE(texts[0].find("<EXIT > x_Call(): Ret=0, Err=-60\n"), std::string::npos) << what;
        break;
    }
  }
}

TEST_F(CallTrace, LinesHaveTheirExactFormsAndIdsCountUp) {
  Load("LogLevel=2\nErrLogType=2");
  int err = 5;
  EXPECT_EQ(TracedCall(2, "x_Ok", false, &err), 1);
  EXPECT_EQ(err, 0);
  TracedCall(2, "x_Fails", true);
  std::vector<std::string> live = Collected();
  ASSERT_EQ(live.size(), 6u);
  std::smatch id;
  ASSERT_TRUE(std::regex_match(live[0], id, std::regex(kStamp + R"(<(\d{9})> <ENTER> x_Ok \(7, 0x[0-9a-f]+\): \n)")))
      << live[0];
  const int first = std::stoi(id[1]);
  EXPECT_EQ(live[1], "   " + Id(first) + "  [in] value = 7\n");
  EXPECT_TRUE(std::regex_match(live[2], std::regex(kStamp + Id(first) + R"( <EXIT > x_Ok\(\): Ret=1, Err=0\n\n)")))
      << live[2];
  EXPECT_TRUE(std::regex_match(live[3], std::regex(kStamp + Id(first + 1) + " <ENTER> x_Fails \\(7, 0x0\\): \n")))
      << live[3];
  EXPECT_TRUE(std::regex_match(live[5], std::regex(kStamp + Id(first + 1) + R"( <EXIT > x_Fails\(\): Ret=0, Err=-60\n)")))
      << live[5];

  // The block after a failure is the same lines as one text.
  Load("LogLevel=1\nErrLogType=1");
  TracedCall(2, "x_Fails", true);
  const std::vector<std::string> block = Collected();
  ASSERT_EQ(block.size(), 1u);
  const std::string lineOf = "(" + kStamp + "<\\d{9}> <ENTER> x_Fails \\(7, 0x0\\): \n)" +
                             "(   <\\d{9}>  \\[in\\] value = 7\n)" + "(" + kStamp +
                             "<\\d{9}> <EXIT > x_Fails\\(\\): Ret=0, Err=-60\n)";
  EXPECT_TRUE(std::regex_match(block[0], std::regex(lineOf))) << block[0];
  EXPECT_NE(block[0].find(Id(first + 2)), std::string::npos) << block[0];
}

TEST_F(CallTrace, TheRecordKeeps1023CharactersWhileLiveLinesGoOutWhole) {
  Load("LogLevel=2\nErrLogType=0");
  vexo::TApiCallLogPtr log = vexo::_ecDlog_NewCallLog(2, "x_Long");
  ASSERT_TRUE(log);
  // Few texts: the debugger output drops what its listener has not taken.
  const std::string piece(400, 'p');
  for (int i = 0; i < 3; ++i) vexo::_ecDlog_LogParam(log.get(), "%s\n", piece.c_str());
  // A line longer than its buffer is cut to 499 characters and keeps its end.
  const std::string huge(700, 'h');
  vexo::_ecDlog_LogText(log.get(), "%s\n", huge.c_str());
  const std::string record(log->text.data());
  vexo::_ecDlog_DeleteCallLog(std::move(log), 0);

  const std::vector<std::string> live = Collected();
  ASSERT_EQ(live.size(), 4u);
  std::string all;
  for (const auto& text : live) all += text;
  EXPECT_EQ(record.size(), 1023u);
  EXPECT_EQ(record, all.substr(0, 1023));
  EXPECT_EQ(live.back().size(), 499u);
  EXPECT_EQ(live.back().back(), '\n');
}

TEST_F(CallTrace, NothingIsTracedBeforeTheSettingsAreLoaded) {
  EXPECT_FALSE(vexo::_ecDlog_NewCallLog(2, "x_Call"));
  // A null record makes every step a no-op.
  vexo::_ecDlog_LogEnter(nullptr, "x");
  vexo::_ecDlog_LogExit(nullptr, "x");
  vexo::_ecDlog_DeleteCallLog(nullptr, -1);
  TracedCall(2, "x_Call", true);
  EXPECT_TRUE(Collected().empty());
}

TEST_F(CallTrace, LevelMessagesFollowLogLevel) {
  Load("LogLevel=2");
  vexo::_ecDlog_LogLevelMsg(1, "level %d\n", 1);
  vexo::_ecDlog_LogLevelMsg(3, "level %d\n", 3);
  Load("LogLevel=0");
  vexo::_ecDlog_LogLevelMsg(1, "off %d\n", 1);
  EXPECT_EQ(Collected(), (std::vector<std::string>{"level 1\n"}));
}

}  // namespace
}  // namespace trace_tests

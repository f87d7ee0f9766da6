// What `make test` says at its end: each test that did not run, with the
// reason it gave when it skipped, and ctest's status; run here on a small
// test list whose tests write what skipping googletest cases write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRoot.h"
#include "UserTree.h"

namespace examples_test {
namespace {

// A ctest entry that writes `output` and ends with `status`, judged skipped
// as the suite's tests are.
std::string TestEntry(const std::string& name, const std::string& output, int status = 0) {
    return "add_test([==[" + name + "]==] /bin/sh -c [==[printf '%s' '" + output + "'; exit " + std::to_string(status) +
           "]==])\nset_tests_properties([==[" + name + "]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n";
}

std::string Skipping(const std::string& name, const std::string& message) {
    return "[ RUN      ] " + name + "\n../tests/x/XTest.cpp:12: Skipped\n" + message + "\n[  SKIPPED ] " + name +
           " (0 ms)\n";
}

TEST(TestSummary, NamesEachSkippedTestWithItsReasonAndKeepsCtestsStatus) {
    const struct {
        const char* what;
        std::vector<std::string> entries;
        int status;
        std::vector<std::string> said;  // each in the summary
        bool summary;                   // whether the summary has the skipped tests' part
    } cases[] = {
        {"skipped, passed and failed tests",
         {TestEntry("Access.AsAnotherUser", Skipping("Access.AsAnotherUser", "needs a privileged test & a <second> user")),
          TestEntry("Access.TwoLines", Skipping("Access.TwoLines", "the first line\nthe second")),
          TestEntry("Access.Silent", Skipping("Access.Silent", "")), TestEntry("Plain.Passes", "[       OK ]\n"),
          TestEntry("Plain.Fails", "[  FAILED  ]\n", 1)},
         8,
         {"\tAccess.AsAnotherUser: needs a privileged test & a <second> user\n",
          "\tAccess.TwoLines: the first line the second\n", "\tAccess.Silent: (it gave no reason)\n"},
         true},
        {"no skipped test", {TestEntry("Plain.Passes", "[       OK ]\n")}, 0, {"100% tests passed"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScopedInstanceRoot folder;
        std::string list;
        for (const std::string& entry : c.entries) list += entry;
        testing_support::WriteFile(folder.Path() / "CTestTestfile.cmake", list);
        const Outcome run = RunIn({"/bin/bash", std::string(VEXO_SOURCE_DIR) + "/scripts/run-tests.sh", folder.Path().string()},
                                  folder.Path(), folder.Path() / "run.log");
        EXPECT_EQ(run.status, c.status) << run.out;
        for (const std::string& said : c.said) EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
        EXPECT_EQ(run.out.find("Why the tests that did not run were skipped:") != std::string::npos, c.summary) << run.out;
        EXPECT_EQ(run.out.find("Plain.Passes:"), std::string::npos) << "a test that ran is no skipped one\n" << run.out;
    }
}

// `make test` runs the tests through that summary.
TEST(TestSummary, MakeTestEndsWithIt) {
    testing_support::ScopedInstanceRoot folder;
    const Outcome plan = RunIn({"/usr/bin/env", "make", "-n", "-C", VEXO_SOURCE_DIR, "test"}, folder.Path(),
                               folder.Path() / "make.log");
    EXPECT_EQ(plan.status, 0) << plan.out;
    EXPECT_NE(plan.out.find("scripts/run-tests.sh build"), std::string::npos) << plan.out;
}

}  // namespace
}  // namespace examples_test

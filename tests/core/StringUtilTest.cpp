/*
 * Checks the string helpers with tables of cases and short sequences of edits. Results come back
 * through strings the caller passes in, so the tests reuse strings holding earlier text to show
 * whether a call replaces it or leaves it alone. Positions count from 0, and a search that finds
 * nothing gives -1. Edits in a sequence work on what the previous one left, so their order
 * matters.
 */
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vexo;

TEST(StringUtil, CopyAndAssign) {
  std::string target = "old";
  _ecUtl_StrCopy(target, "new");
  EXPECT_EQ(target, "new");
  // A null source empties the target instead of leaving "new" in it.
  _ecUtl_StrCopy(target, nullptr);
  EXPECT_EQ(target, "");
  _ecUtl_StrAssign(target, "source");
  EXPECT_EQ(target, "source");
}

TEST(StringUtil, MidAndLeftOfTakeBoundedParts) {
  const std::string text = "abcdef";
  // A negative count takes everything from start on, and a count past the end is cut: start 4,
  // count 10 gives "ef".
  struct MidCase {
    int start;
    int count;
    const char* expected;
  } mids[] = {{0, 3, "abc"}, {2, -1, "cdef"}, {4, 10, "ef"}, {6, 1, ""}, {-1, 2, ""}, {1, 0, ""}};
  std::string out = "stale";
  for (const auto& c : mids) {
    _ecUtl_StrMid(text, out, c.start, c.count);
    EXPECT_EQ(out, c.expected) << c.start << "," << c.count;
  }
  // The character at end is the last one taken: end 3, count 2 takes indices 2 and 3, "cd". A
  // negative or too large count reaches back to the beginning.
  struct LeftCase {
    int end;
    int count;
    const char* expected;
  } lefts[] = {{3, 2, "cd"}, {3, -1, "abcd"}, {3, 9, "abcd"}, {5, 6, "abcdef"},
               {6, 1, ""},   {-1, 1, ""},     {0, 1, "a"}};
  for (const auto& c : lefts) {
    _ecUtl_StrLeftOf(text, out, c.end, c.count);
    EXPECT_EQ(out, c.expected) << c.end << "," << c.count;
  }
}

TEST(StringUtil, FindAndCountCharacters) {
  const std::string text = "a,b,c";
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 0, false), 1);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 2, false), 3);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 4, false), -1);
  // With the last argument true the search runs from the start position towards index 0, so 4
  // leads to the comma at 3.
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 4, true), 3);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 2, true), 1);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 0, true), -1);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', 9, false), -1);
  EXPECT_EQ(_ecUtl_StrFindChar(text, ',', -1, true), -1);
  EXPECT_EQ(_ecUtl_StrCountChar(text, ',', 0), 2);
  EXPECT_EQ(_ecUtl_StrCountChar(text, ',', 2), 1);
  EXPECT_EQ(_ecUtl_StrCountChar(text, ',', 7), 0);
}

TEST(StringUtil, SplitAtChar) {
  struct Case {
    const char* text;
    bool fromEnd;
    int index;
    const char* before;
    const char* after;
  } cases[] = {
      {"1.5,2.5", false, 3, "1.5", "2.5"},
      {"1.5", false, -1, "keep", "1.5"},
      {"a,b,c", true, 3, "a,b", "c"},
      {"a,b,c", false, 1, "a", "b,c"},
      {",x", false, 0, "keep", "x"},   // nothing in front: before stays
      {"x,", false, 1, "x", "keep"},   // nothing behind: after stays
  };
  for (const auto& c : cases) {
    // Set afresh for each case, so "keep" afterwards proves the output was not written. Without a
    // separator the whole text goes to after.
    std::string before = "keep";
    std::string after = "keep";
    EXPECT_EQ(_ecUtl_StrSplitAtChar(c.text, ',', &before, &after, c.fromEnd), c.index) << c.text;
    EXPECT_EQ(before, c.before) << c.text;
    EXPECT_EQ(after, c.after) << c.text;
  }
  EXPECT_EQ(_ecUtl_StrSplitAtChar("a,b", ',', nullptr, nullptr, false), 1);
}

TEST(StringUtil, NumberTextsAndEdits) {
  // True does not promise a digit: the empty text and "+-." pass. A second point, an exponent or a
  // leading blank fails.
  struct Case {
    const char* text;
    bool number;
  } cases[] = {{"", true}, {"12.5", true}, {"-1", true}, {"1.2.3", false},
               {"1e5", false}, {"+-.", true}, {" 1", false}};
  for (const auto& c : cases) EXPECT_EQ(_ecUtl_StrIsNumber(c.text), c.number) << c.text;

  std::string text = " \t value \r\n";
  _ecUtl_StrTrim(text);
  EXPECT_EQ(text, "value");
  text = " \t ";
  _ecUtl_StrTrim(text);
  EXPECT_EQ(text, "");

  text = "abcdef";
  // The result is the length left, not the number removed.
  EXPECT_EQ(_ecUtl_StrDelete(text, 1, 2), 4);
  EXPECT_EQ(text, "adef");
  EXPECT_EQ(_ecUtl_StrDelete(text, 2, 99), 2);
  EXPECT_EQ(text, "ad");
  // A position outside the text deletes nothing and still returns the current length.
  EXPECT_EQ(_ecUtl_StrDelete(text, 5, 1), 2);
  EXPECT_EQ(_ecUtl_StrDelete(text, -1, 1), 2);

  text = "a b\tc d";
  // Here the result is the number removed: the tab at 3 and the blank at 5. The blank at 1 lies
  // before the start and stays.
  EXPECT_EQ(_ecUtl_StrRemoveSpaces(text, 2), 2);
  EXPECT_EQ(text, "a bcd");
  EXPECT_EQ(_ecUtl_StrRemoveSpaces(text, 10), 0);

  // Digits are cut, not rounded, and short fractions are not padded. With 0 digits the point goes
  // too.
  struct CutCase {
    const char* text;
    int digits;
    const char* expected;
  } cuts[] = {{"3.14159", 2, "3.14"}, {"3.19", 1, "3.1"}, {"3.1", 4, "3.1"},
              {"3.99", 0, "3"},       {"42", 2, "42"},    {"-0.555", 2, "-0.55"}};
  for (const auto& c : cuts) {
    std::string number = c.text;
    _ecUtl_StrCutDecimals(number, c.digits);
    EXPECT_EQ(number, c.expected) << c.text << " " << c.digits;
  }
}

}  // namespace

/*
 * Checks helpers that work on C character arrays, trimming or cutting them in place and comparing
 * their beginnings. The trims run on a copy through one adapter, while the cut shortens a writable
 * array and copies what follows into a second, bounded buffer. Null pointers are passed on
 * purpose, with a defined result expected wherever the call returns one.
 */
#include "TextEdit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace vexo;

std::string Trimmed(void (*trim)(char*), const std::string& text) {
  std::string copy = text;
  trim(copy.data());
  // The trim moves the terminator but cannot change the string's stored size, so the result is
  // rebuilt up to the first terminator. Returning copy itself would keep the old length and
  // compare unequal.
  return copy.c_str();
}

TEST(TextEdit, TrimsBlanksOnly) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {"  12 ", "12 ", "  12", "12"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\t1\t", "\t1\t", "\t1\t", "\t1\t"},  // tabs are not blanks here
      {"a b", "a b", "a b", "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trimmed(_ecUtl_TrimLeftSpaces, c.text), c.left) << "'" << c.text << "'";
    EXPECT_EQ(Trimmed(_ecUtl_TrimRightSpaces, c.text), c.right) << "'" << c.text << "'";
    EXPECT_EQ(Trimmed(_ecUtl_TrimSpaces, c.text), c.both) << "'" << c.text << "'";
  }
  _ecUtl_TrimSpaces(nullptr);
}

TEST(TextEdit, StartsWith) {
  EXPECT_TRUE(_ecUtl_StartsWith("LogLevel=2", "LogLevel"));
  EXPECT_TRUE(_ecUtl_StartsWith("abc", ""));
  EXPECT_FALSE(_ecUtl_StartsWith("Log", "LogLevel"));
  EXPECT_FALSE(_ecUtl_StartsWith(nullptr, "a"));
  EXPECT_FALSE(_ecUtl_StartsWith("a", nullptr));
  // A token of 300 characters must still match.
  const std::string longToken(300, 't');
  EXPECT_TRUE(_ecUtl_StartsWith((longToken + "x").c_str(), longToken.c_str()));
}

TEST(TextEdit, CutAtTokenSplitsOffTheRest) {
  char text[] = "3 ;comment";
  char rest[32] = "stale";
  // The result is the length of the copied rest, 7 for "comment"; the token itself ends up in
  // neither part.
  EXPECT_EQ(_ecUtl_CutAtToken(text, ";", rest, sizeof rest), 7u);
  EXPECT_STREQ(text, "3 ");
  EXPECT_STREQ(rest, "comment");

  char multi[] = "a<>b";
  EXPECT_EQ(_ecUtl_CutAtToken(multi, "<>", rest, sizeof rest), 2u);
  EXPECT_STREQ(multi, "a");
  EXPECT_STREQ(rest, ">b");  // what follows the token's first character

  char none[] = "4000";
  // Without a token the result is the length of the text, although rest is emptied.
  EXPECT_EQ(_ecUtl_CutAtToken(none, ";", rest, sizeof rest), 4u);
  EXPECT_STREQ(none, "4000");
  EXPECT_STREQ(rest, "");

  char cut[] = "1;abcdefgh";
  // The size includes the terminator, so 4 bytes take 3 characters. The text is cut at the token
  // all the same.
  char small[4];
  EXPECT_EQ(_ecUtl_CutAtToken(cut, ";", small, sizeof small), 3u);
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(cut, "1");

  char nullRest[] = "2;x";
  // With no buffer for the rest the text is still cut, and the result is 0.
  EXPECT_EQ(_ecUtl_CutAtToken(nullRest, ";", nullptr, 0), 0u);
  EXPECT_STREQ(nullRest, "2");
  char emptyToken[] = "ab";
  // An empty token counts as not found, so nothing is cut.
  EXPECT_EQ(_ecUtl_CutAtToken(emptyToken, "", rest, sizeof rest), 2u);
  EXPECT_STREQ(emptyToken, "ab");
  EXPECT_EQ(_ecUtl_CutAtToken(nullptr, ";", rest, sizeof rest), 0u);
}

}  // namespace

/*
 * Runs CIni against real files on disk and pins down what its readers, writers, buffer forms and
 * section operations return. Each case gets a fresh fixture whose path is shared by the raw file
 * helpers and the CIni object, so text written around the object is what its next call reads.
 * Within a case the steps build on each other: later expectations read what earlier writes left in
 * the file, so reordering them changes the results. Much of the checking is at the edges, such as
 * defaults, full buffers, null names and refused copies.
 */
#include "Ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedInstanceRoot;
using testing_support::WriteFile;
using vexo::CIni;

// A private root with one settings file whose initial text a case chooses.
class IniFile : public ::testing::Test {
 protected:
  // Goes around CIni, so a case can set up raw lines, quotes and blanks exactly as it wants them
  // parsed.
  void Write(const std::string& text) { WriteFile(path_, text); }
  std::string Text() const { return ReadFile(path_); }

  // These three members must keep this order: members are initialised as declared, path_ is built
  // from root_, and ini_ from path_.
  ScopedInstanceRoot root_;
  std::string path_ = (root_.Path() / "settings.ini").string();
  CIni ini_{path_.c_str()};
};

TEST_F(IniFile, GetIntConvertsInTheGivenRadix) {
  Write(
      "[N]\nhex=0x1F\nhexBare=ff\ndec=12abc\nneg=-1\nminus5=-5\nbig=99999999999\n"
      "bin=101\noct=17\nspaced=   42\nplus=+7\nempty=\nword=abc\n"
      "long=1234567890123456789012345678901234567890123456789012345678901234999999\n");
  // The default is 77 in each call, so a row expecting 77 shows the default was used, while "word"
  // giving 0 shows that a present value without digits is converted and not replaced. "hex" is
  // 1*16 + 15 = 31 and "oct" is 1*8 + 7 = 15. "long" has 70 digits and ends as all ones, just like
  // "big".
  struct Case {
    const char* key;
    int radix;
    int expected;
  } cases[] = {
      {"hex", 16, 31},
      {"hexBare", 16, 255},
      {"dec", 10, 12},
      {"dec", 3, 12},  // unknown radix means 10
      {"neg", 10, -1},
      {"minus5", 10, -5},
      {"big", 10, -1},  // above 32 bits: all ones
      {"bin", 2, 5},
      {"oct", 8, 15},
      {"plus", 10, 7},
      {"empty", 10, 77},    // empty value: the default
      {"missing", 10, 77},  // missing key: the default
      {"word", 10, 0},
      {"long", 10, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini_.GetInt("N", c.key, 77, c.radix), c.expected) << c.key << " radix " << c.radix;
  }
  // The same text that reads as -5 through GetInt keeps its 32-bit pattern here: 2^32 - 5 =
  // 0xFFFFFFFB.
  EXPECT_EQ(ini_.GetUInt("N", "minus5", 0, 10), 0xFFFFFFFBu);
  EXPECT_EQ(ini_.GetUInt("N", "missing", 9u, 10), 9u);
}

TEST_F(IniFile, TypedReadersLookAtTheFirst64CharactersOnly) {
  // 70 digits: only the first 64 are converted, and those overflow 32 bits;
  // 64 blanks push the number out of reach.
  Write("[N]\nv=\"" + std::string(64, ' ') + "123456\"\nd=" + std::string(63, '0') + "78\n");
  // The quotes protect the leading blanks from trimming. The 64 characters looked at are then all
  // blank, which converts to 0; the default 5 is not used because the value is not empty.
  EXPECT_EQ(ini_.GetInt("N", "v", 5, 10), 0);
  // 63 zeros and the 7 fill the 64 characters, so the 8 is dropped and the result is 7, not 78.
  EXPECT_EQ(ini_.GetInt("N", "d", 5, 10), 7);
}

TEST_F(IniFile, GetBoolReadsWordsAndNumbers) {
  Write("[B]\na=YES\nb=0\nc=2\nd=no\ne=True\nf=-3\ng=maybe\nh=\n");
  // In rows a to g the default is the opposite of the expected result, so a reader that merely
  // returned the default would fail. Words match in any case shown, nonzero numbers such as 2 and
  // -3 are true, and the unknown word "maybe" is false even with a true default. Only the empty
  // value and the missing key fall back to the default.
  struct Case {
    const char* key;
    bool defaultValue;
    bool expected;
  } cases[] = {
      {"a", false, true}, {"b", true, false},  {"c", false, true},
      {"d", true, false}, {"e", false, true},  {"f", false, true},
      {"g", true, false}, {"h", true, true},   {"missing", true, true},
      {"missing", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini_.GetBool("B", c.key, c.defaultValue), c.expected) << c.key;
  }
}

TEST_F(IniFile, WriteIntFormatsEachRadix) {
  // Radix 2 and 16 print the 32-bit pattern, so -1 becomes 32 ones or FFFFFFFF, while radix 10
  // keeps the sign. Radix 7 is not supported and means 10: 12 stays "12", where true base 7 would
  // give "15".
  struct Case {
    int value;
    int radix;
    const char* text;
  } cases[] = {
      {-1, 16, "FFFFFFFF"}, {5, 2, "101"},   {0, 2, "0"},   {2, 2, "10"},
      {-1, 2, "11111111111111111111111111111111"},            {8, 8, "10"},
      {-8, 10, "-8"},       {255, 16, "FF"}, {12, 7, "12"},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same key. A failed write has to stop the case, or the comparison
    // below would run against the previous round's text.
    ASSERT_TRUE(ini_.WriteInt("W", "k", c.value, c.radix));
    EXPECT_EQ(ini_.GetString("W", "k"), c.text) << c.value << " radix " << c.radix;
  }
  // 4000000000 is above the largest int, 2147483647, so this only survives if formatting and
  // reading both stay unsigned.
  ASSERT_TRUE(ini_.WriteUInt("W", "u", 4000000000u, 10));
  EXPECT_EQ(ini_.GetString("W", "u"), "4000000000");
  EXPECT_EQ(ini_.GetUInt("W", "u", 0, 10), 4000000000u);
}

TEST_F(IniFile, WrittenValuesReadBack) {
  ASSERT_TRUE(ini_.WriteString("S", "text", "hello world"));
  ASSERT_TRUE(ini_.WriteDouble("S", "d6", 1.5));
  // The last argument is the number of decimals: 0.666... rounds to 0.67. Without it six decimals
  // are written, which is why 1.5 reads back as "1.500000".
  ASSERT_TRUE(ini_.WriteDouble("S", "d2", 2.0 / 3.0, 2));
  ASSERT_TRUE(ini_.WriteBool("S", "flag", true));
  ASSERT_TRUE(ini_.WriteChar("S", "ch", 'Q'));
  EXPECT_EQ(ini_.GetString("S", "text"), "hello world");
  EXPECT_EQ(ini_.GetString("S", "d6"), "1.500000");
  EXPECT_EQ(ini_.GetString("S", "d2"), "0.67");
  EXPECT_DOUBLE_EQ(ini_.GetDouble("S", "d6", 0.0), 1.5);
  EXPECT_DOUBLE_EQ(ini_.GetDouble("S", "missing", 2.25), 2.25);
  EXPECT_EQ(ini_.GetString("S", "flag"), "1");
  EXPECT_EQ(ini_.GetChar("S", "ch", 'x'), 'Q');
  EXPECT_EQ(ini_.GetChar("S", "missing", 'x'), 'x');

  ASSERT_TRUE(ini_.ToggleBool("S", "flag"));
  // The default is true, so a toggle that lost the key would be noticed.
  EXPECT_FALSE(ini_.GetBool("S", "flag", true));
  // A missing key counts as 0: the sum goes 0 + 3 = 3, then 3 + 13 = 16, which radix 16 writes as
  // "10".
  ASSERT_TRUE(ini_.AddToInt("S", "count", 3, 16));
  ASSERT_TRUE(ini_.AddToInt("S", "count", 13, 16));
  EXPECT_EQ(ini_.GetString("S", "count"), "10");
  ASSERT_TRUE(ini_.AddToUInt("S", "ucount", 7));
  EXPECT_EQ(ini_.GetUInt("S", "ucount", 0), 7u);
  // The new text follows the decimals given here, not those already in the file, so the stored
  // value loses precision and later additions start from 1.8.
  ASSERT_TRUE(ini_.AddToDouble("S", "d6", 0.25, 1));
  EXPECT_EQ(ini_.GetString("S", "d6"), "1.8");  // 1.75 with one decimal
  ASSERT_TRUE(ini_.AppendToString("S", "text", "!"));
  EXPECT_EQ(ini_.GetString("S", "text"), "hello world!");
  // A null value stores an empty one and the key stays, unlike the Windows profile call, where
  // null deletes the key. An empty string value is returned as it is, while GetInt treats an empty
  // value as missing.
  ASSERT_TRUE(ini_.WriteString("S", "nullValue", nullptr));
  EXPECT_TRUE(ini_.HasKey("S", "nullValue"));
  EXPECT_EQ(ini_.GetString("S", "nullValue", "dflt"), "");
}

TEST_F(IniFile, GetStringBufferFormTerminatesOnlyWhenShorter) {
  Write("[S]\nk=abcdef\n");
  char buffer[8];
  // The fill makes each byte the call leaves alone visible, including a terminator that was not
  // written.
  std::memset(buffer, '#', sizeof buffer);
  // The result counts characters without a terminator. When it equals the size passed in, as here,
  // the buffer is not a C string and the caller must use the count.
  EXPECT_EQ(ini_.GetString("S", "k", buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 5), "abcd#");  // cut, not terminated

  std::memset(buffer, '#', sizeof buffer);
  // Six characters and the terminator fill the 7 bytes exactly.
  EXPECT_EQ(ini_.GetString("S", "k", buffer, 7), 6u);
  EXPECT_STREQ(buffer, "abcdef");

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(ini_.GetString("S", "missing", buffer, 7, "dflt"), 4u);
  EXPECT_STREQ(buffer, "dflt");
  // A null buffer gives 0 and not the needed length, so this form cannot be used to ask for a size
  // as GetArrayItems can.
  EXPECT_EQ(ini_.GetString("S", "k", nullptr, 7), 0u);
}

TEST_F(IniFile, LongValuesAreReadWhole) {
  // The lengths lie just below, at and just above 512 and then well beyond it, so a read through
  // one buffer of such a size would come back short.
  for (std::size_t length : {510u, 511u, 512u, 513u, 1500u, 5000u}) {
    std::string value(length, 'v');
    // A different last character pins the tail, which a run of equal letters would not show if
    // pieces were joined wrongly.
    value.back() = 'z';
    ASSERT_TRUE(ini_.WriteString("L", "k", value.c_str()));
    EXPECT_EQ(ini_.GetString("L", "k"), value) << length;
  }
}

TEST_F(IniFile, NullNamesAndMissingPathGiveDefaultsAndFailWrites) {
  Write("[S]\nk=5\n");
  // Taken before the refused calls and compared after them: a refusal must leave the file
  // unchanged, not merely return false.
  const std::string before = Text();
  EXPECT_EQ(ini_.GetString(nullptr, "k", "d"), "d");
  EXPECT_EQ(ini_.GetString("S", nullptr), "");
  EXPECT_EQ(ini_.GetInt(nullptr, "k", 9), 9);
  EXPECT_FALSE(ini_.WriteString(nullptr, "k", "1"));
  EXPECT_FALSE(ini_.WriteString("S", nullptr, "1"));
  EXPECT_FALSE(ini_.WriteHexBytes("S", "k", nullptr, 4));
  EXPECT_FALSE(ini_.DeleteKey("S", nullptr));
  EXPECT_FALSE(ini_.DeleteSection(nullptr));
  EXPECT_FALSE(ini_.HasKey(nullptr, "k"));
  EXPECT_FALSE(ini_.HasSection(nullptr));
  EXPECT_EQ(Text(), before);

  // Starts with the working path, where k holds 5, so the default 3 below can only come from the
  // path having been cleared.
  CIni pathless(path_.c_str());
  pathless.SetPathName(nullptr);
  EXPECT_EQ(pathless.GetPathName(), "");
  EXPECT_EQ(pathless.GetInt("S", "k", 3), 3);
  EXPECT_FALSE(pathless.WriteString("S", "k", "1"));
  EXPECT_FALSE(pathless.HasSection("S"));

  // The folder itself is absent, so reading falls back to the default and writing has to fail.
  CIni missingFile((root_.Path() / "none" / "x.ini").string().c_str());
  EXPECT_EQ(missingFile.GetString("S", "k", "d"), "d");
  EXPECT_FALSE(missingFile.WriteString("S", "k", "1"));  // the folder is never created
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "none"));
}

TEST_F(IniFile, PathNameIsCopiedOut) {
  char buffer[64] = {};
  // The last byte is held back and stays zero from the initialiser, so the text is terminated even
  // if the copy fills its space. The root's path must fit in 63 characters for this case to hold.
  EXPECT_EQ(ini_.CopyPathName(buffer, sizeof buffer - 1), path_.size());
  EXPECT_EQ(std::string(buffer), path_);
  char small[4] = {'#', '#', '#', '#'};
  // A short buffer takes the first 3 characters and no terminator, and the result is the number
  // copied, not the full length.
  EXPECT_EQ(ini_.CopyPathName(small, 3), 3u);
  EXPECT_EQ(small[3], '#');
  ini_.SetPathName("other.ini");
  EXPECT_EQ(ini_.GetPathName(), "other.ini");
}

TEST_F(IniFile, ArrayItemsAreSplitTrimmedAndCompacted) {
  // Blanks around the items, an empty item and doubled bars give the splitter something to trim
  // and drop.
  Write("[A]\nlist= a , b , , c \npipes=x||y||z\none=single\nempty=\n");
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  // The items are stored one after another, each with its null, and an extra null closes the list.
  // "a", "b" and "c" take 2 bytes each, so the result is 6; the closing null is written but not
  // counted.
  EXPECT_EQ(ini_.GetArrayItems("A", "list", buffer, sizeof buffer), 6u);
  // The explicit length is needed because the text contains nulls and would otherwise end at the
  // first one.
  EXPECT_EQ(std::string(buffer, 7), std::string("a\0b\0c\0\0", 7));
  // A null buffer asks for the size: allocate the result plus one byte for the closing null.
  EXPECT_EQ(ini_.GetArrayItems("A", "list", nullptr, 0), 6u);

  // Without trimming the items are "a ", " b ", " " and " c", taking 3 + 4 + 2 + 3 = 12 bytes. The
  // blank item now counts as an item, and the blanks at the outer ends were already removed with
  // the value.
  EXPECT_EQ(ini_.GetArrayItems("A", "list", buffer, sizeof buffer, ",", false), 12u);
  EXPECT_EQ(std::string(buffer, 13), std::string("a \0 b \0 \0 c\0\0", 13));

  // The old entry shows that the vector is replaced, not appended to.
  std::vector<std::string> items{"stale"};
  ini_.GetArray("A", "pipes", items, "||");
  EXPECT_EQ(items, (std::vector<std::string>{"x", "y", "z"}));
  ini_.GetArray("A", "empty", items);
  EXPECT_TRUE(items.empty());
  ini_.GetArray("A", "list", items, "");  // no delimiter: the whole value is one item
  EXPECT_EQ(items, (std::vector<std::string>{"a , b , , c"}));

  // The count limits how many items are written, so "3" is left out. Without a count the whole
  // vector is written, and a count above its size, as in the last call, stops at its end.
  ASSERT_TRUE(ini_.WriteArray("A", "out", {"1", "2", "3"}, 2, ";"));
  EXPECT_EQ(ini_.GetString("A", "out"), "1;2");
  ASSERT_TRUE(ini_.WriteArray("A", "out", {"1", "2", "3"}));
  EXPECT_EQ(ini_.GetString("A", "out"), "1,2,3");
  ASSERT_TRUE(ini_.WriteArray("A", "out", {"1"}, 5));
  EXPECT_EQ(ini_.GetString("A", "out"), "1");
}

TEST_F(IniFile, ArrayItemsNeverPassTheBuffer) {
  Write("[A]\nlist=alpha,beta,gamma\n");
  // Sizes around each item boundary: only whole items that fit stay, and the
  // closing empty item always fits.
  struct Case {
    // A list needs each item plus its null and one closing null: alpha takes 6 + 1 = 7 bytes,
    // alpha and beta 6 + 5 + 1 = 12, all three 6 + 5 + 6 + 1 = 18. One byte less drops the last
    // item whole.
    std::size_t size;
    std::size_t used;
    std::string list;
  } cases[] = {
      {1, 0, std::string("\0", 1)},
      {6, 0, std::string("\0", 1)},
      {7, 6, std::string("alpha\0\0", 7)},
      {11, 6, std::string("alpha\0\0", 7)},
      {12, 11, std::string("alpha\0beta\0\0", 12)},
      {18, 17, std::string("alpha\0beta\0gamma\0\0", 18)},
  };
  for (const auto& c : cases) {
    // Four extra bytes behind the stated size act as a guard; they must still be '#' after the
    // call.
    std::vector<char> buffer(c.size + 4, '#');
    EXPECT_EQ(ini_.GetArrayItems("A", "list", buffer.data(), c.size), c.used) << c.size;
    EXPECT_EQ(std::string(buffer.data(), c.list.size()), c.list) << c.size;
    EXPECT_EQ(std::string(buffer.data() + c.size, 4), "####") << c.size;
  }
  char untouched = '#';
  // A real buffer of size 0 gives 0 and is left alone. Only a null buffer turns the call into a
  // size query.
  EXPECT_EQ(ini_.GetArrayItems("A", "list", &untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(IniFile, HexBytesRoundTripAndRejectBadText) {
  const std::uint8_t bytes[] = {0x00, 0x1F, 0xA0, 0xFF, 0x42};
  ASSERT_TRUE(ini_.WriteHexBytes("H", "k", bytes, sizeof bytes));
  EXPECT_EQ(ini_.GetString("H", "k"), "001FA0FF42");
  // Appends the single byte 1F to the stored text, giving 12 digits and so 6 bytes for the reads
  // below.
  ASSERT_TRUE(ini_.AppendHexBytes("H", "k", bytes + 1, 1));
  EXPECT_EQ(ini_.GetString("H", "k"), "001FA0FF421F");

  std::uint8_t out[8] = {};
  EXPECT_EQ(ini_.GetHexBytes("H", "k", nullptr, 0), 6u);
  // Skipping 2 of the 6 bytes leaves A0 FF 42 1F.
  EXPECT_EQ(ini_.GetHexBytes("H", "k", out, sizeof out, 2), 4u);
  EXPECT_EQ(out[0], 0xA0);
  EXPECT_EQ(out[3], 0x1F);
  // A short buffer takes as many bytes as fit, and the result is that number, not the total.
  EXPECT_EQ(ini_.GetHexBytes("H", "k", out, 2), 2u);
  EXPECT_EQ(ini_.GetHexBytes("H", "k", out, sizeof out, 6), 0u);  // skip must stay below the count

  Write("[H]\nbad=12G4\nlower=ab\n");
  // One bad digit rejects the whole value; the valid pair "12" before it is not returned.
  EXPECT_EQ(ini_.GetHexBytes("H", "bad", out, sizeof out), 0u);
  EXPECT_EQ(ini_.GetHexBytes("H", "lower", out, sizeof out), 1u);
  EXPECT_EQ(out[0], 0xAB);

  const std::array<std::uint8_t, 8> eight{1, 2, 3, 4, 5, 6, 7, 8};
  const std::array<std::uint8_t, 8> fallback{9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(ini_.WriteHexBytes8("H", "e", eight));
  EXPECT_EQ(ini_.GetHexBytes8("H", "e", fallback), eight);
  EXPECT_EQ(ini_.GetHexBytes8("H", "lower", fallback), fallback);  // too few bytes
  std::array<std::uint8_t, 16> sixteen{};
  // Only the last byte is set, so a round trip that stopped early would lose it, and the all-zero
  // fallback would not match either.
  sixteen[15] = 0xEE;
  ASSERT_TRUE(ini_.WriteHexBytes16("H", "s", sixteen));
  EXPECT_EQ(ini_.GetHexBytes16("H", "s", {}), sixteen);
}

TEST_F(IniFile, SectionsAndKeysAreListedFoundAndDeleted) {
  // Only "a" and "b" are keys here: blanks around a name are trimmed, and a line with no name or
  // no equals sign is not listed.
  Write("[One]\na=1\n b = 2\n=skip\nnoequals\n[Two]\nc=3\n");
  std::vector<std::string> names;
  ini_.GetSectionNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
  std::vector<std::string> keys;
  ini_.GetKeyNames("One", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  char buffer[64];
  // "a" and "b" with their nulls make 4 bytes, and the fifth is the uncounted closing null, the
  // same layout as the array items.
  EXPECT_EQ(ini_.GetKeyNames("One", buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\0\0", 5));
  // "One" and "Two" with their nulls: 4 + 4 = 8 bytes.
  EXPECT_EQ(ini_.GetSectionNames(nullptr, 0), 8u);

  EXPECT_TRUE(ini_.HasSection("one"));
  EXPECT_FALSE(ini_.HasSection("Three"));
  EXPECT_TRUE(ini_.HasKey("Two", "c"));
  EXPECT_FALSE(ini_.HasKey("Two", "a"));

  ASSERT_TRUE(ini_.DeleteKey("One", "a"));
  EXPECT_FALSE(ini_.HasKey("One", "a"));
  ASSERT_TRUE(ini_.DeleteSection("Two"));
  EXPECT_FALSE(ini_.HasSection("Two"));
  // Removing a key and another section must leave the rest of the section intact.
  EXPECT_TRUE(ini_.HasKey("One", "b"));
}

TEST_F(IniFile, KeyHoldingTheMarkerTextCountsAsMissing) {
  // The marker default is how a missing key is told apart; only a value equal
  // to it could be mistaken, and the marker is chosen so that none is.
  Write(std::string("[S]\nempty=\nm=") + CIni::kMarkerDefault + "\n");
  EXPECT_TRUE(ini_.HasKey("S", "empty"));
  EXPECT_FALSE(ini_.HasKey("S", "m"));
}

TEST_F(IniFile, SectionsAndKeysAreCopiedAndMoved) {
  Write("[Src]\na=1\nb=2\n[Dst]\nold=x\n");
  // The last argument, when true, refuses an existing target. Names are compared without regard to
  // case, so "Src" and "src" are one section and cannot be copied onto each other.
  EXPECT_FALSE(ini_.CopySection("Src", "src", false));  // same name
  EXPECT_FALSE(ini_.CopySection("Nope", "New", false));  // no source
  EXPECT_FALSE(ini_.CopySection("Src", "Dst", true));    // target exists
  ASSERT_TRUE(ini_.CopySection("Src", "Dst", false));
  EXPECT_FALSE(ini_.HasKey("Dst", "old"));  // the target is replaced whole
  EXPECT_EQ(ini_.GetInt("Dst", "b", 0), 2);
  EXPECT_TRUE(ini_.HasSection("Src"));

  ASSERT_TRUE(ini_.MoveSection("Src", "Moved"));
  EXPECT_FALSE(ini_.HasSection("Src"));
  EXPECT_EQ(ini_.GetInt("Moved", "a", 0), 1);

  // Section and key both match when case is ignored, so source and target are one entry.
  EXPECT_FALSE(ini_.CopyKey("Moved", "a", "moved", "A", false));  // the same key
  EXPECT_FALSE(ini_.CopyKey("Moved", "zz", "Dst", "zz", false));  // no source key
  EXPECT_FALSE(ini_.CopyKey("Moved", "a", "Dst", "b", true));     // target exists
  EXPECT_FALSE(ini_.CopyKey("Moved", "a", nullptr, "b", false));
  ASSERT_TRUE(ini_.CopyKey("Moved", "a", "Dst", "b", false));
  EXPECT_EQ(ini_.GetInt("Dst", "b", 0), 1);
  // The target section does not exist yet and is created by the move.
  ASSERT_TRUE(ini_.MoveKey("Moved", "b", "Other", "bb"));
  EXPECT_FALSE(ini_.HasKey("Moved", "b"));
  EXPECT_EQ(ini_.GetInt("Other", "bb", 0), 2);
}

TEST_F(IniFile, SectionLinesAreReadWhole) {
  std::string text = "[Big]\n";
  for (int i = 0; i < 200; ++i) text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
  Write(text);
  std::vector<std::string> lines;
  ini_.GetSectionLines("Big", lines);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "key0=value0");
  EXPECT_EQ(lines.back(), "key199=value199");

  // Each line takes its length plus a null: 10 lines of 12 bytes, 90 of 14 and 100 of 16 make
  // 2980. The buffer needs one byte more for the closing null, so the last two bytes are both
  // null.
  const std::size_t needed = ini_.GetSectionLines("Big", nullptr, 0);
  std::vector<char> buffer(needed + 1, '#');
  EXPECT_EQ(ini_.GetSectionLines("Big", buffer.data(), buffer.size()), needed);
  EXPECT_EQ(buffer[needed], '\0');
  EXPECT_EQ(buffer[needed - 1], '\0');
}

}  // namespace

// Loading documents from text and files, and what a failed load leaves.

#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"
#include "LocalText.h"
#include "Markup.h"
#include "TestRoot.h"

namespace {

using testing_support::ScopedInstanceRoot;
using testing_support::WriteFile;

// After a failed load nothing can be found, read or saved.
void ExpectUnusable(xml::Markup& doc) {
  EXPECT_FALSE(doc.IsLoaded());
  EXPECT_FALSE(doc.LastError().empty());
  EXPECT_FALSE(doc.FindElem());
  EXPECT_FALSE(doc.FindElem("/EtherCATInfo/Vendor"));
  EXPECT_FALSE(doc.IntoElem());
  EXPECT_FALSE(doc.OutOfElem());
  EXPECT_FALSE(doc.FindChildElem());
  // Nothing can be saved without a document, so the restore that follows fails too, even if "p"
  // was saved in an earlier document.
  EXPECT_FALSE(doc.SavePos("p"));
  EXPECT_FALSE(doc.RestorePos("p"));
  EXPECT_EQ(doc.GetTagName(), "");
  EXPECT_EQ(doc.GetData(), "");
  EXPECT_EQ(doc.GetAttrib("a"), "");
  EXPECT_EQ(doc.GetChildData(), "");
  // Resetting the position does not bring an earlier document back: the search after it still
  // fails.
  doc.ResetPos();
  EXPECT_FALSE(doc.FindElem());
}

TEST(LoadTest, DocumentsThatAreNotWellFormedAreRefused) {
  // In order: texts without any element, unclosed or crossed tags, a second root or text outside
  // the root, repeated attributes (also with another one between them), missing quotes, a name
  // starting with a digit, and an open CDATA section.
  const char* documents[] = {
      "",
      "   \n",
      "not xml",
      "<?xml version=\"1.0\"?>",
      "<!-- only a comment -->",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a/><b/>",
      "<a/>text after",
      "text before<a/>",
      "<a x='1' x='2'/>",
      "<a><b y='1' z='2' y='3'/></a>",
      "<a x=1/>",
      "<a x='1/>",
      "<1a/>",
      "<a><![CDATA[open</a>",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    // A new object per text, so the error message checked afterwards comes from this load.
    xml::Markup doc;
    EXPECT_FALSE(doc.LoadText(text));
    ExpectUnusable(doc);
  }
}

TEST(LoadTest, FailedLoadDropsTheEarlierDocument) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kDeviceDescription));
  ASSERT_TRUE(doc.FindElem("/EtherCATInfo/Vendor"));
  ASSERT_TRUE(doc.SavePos("p"));
  // The missing end tag fails the load, and the document loaded before is given up rather than
  // kept.
  EXPECT_FALSE(doc.LoadText("<EtherCATInfo>"));
  ExpectUnusable(doc);
  // The object stays usable after a failure; a good load also clears the error text.
  ASSERT_TRUE(doc.LoadText("<Root/>"));
  EXPECT_TRUE(doc.LastError().empty());
  EXPECT_TRUE(doc.FindElem("Root"));
}

TEST(LoadTest, DeeplyNestedDocumentLoadsAndWalks) {
  // Deep enough that code using one stack frame per level could run out of stack. The text comes
  // to 700004 bytes: 3 + 4 per level and 4 for "deep".
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  text += "deep";
  for (int i = 0; i < kDepth; ++i) text += "</e>";
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(text)) << doc.LastError();
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(doc.FindElem("e"));
    ASSERT_TRUE(doc.IntoElem());
  }
  // The last IntoElem went inside the innermost element, which has no child elements; one step out
  // makes that element current, so its text can be read.
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetData(), "deep");
}

TEST(LoadTest, LoadsFromNativeAndWindowsPaths) {
  ScopedInstanceRoot root;
  const auto native = root.Path() / "esi" / "device.xml";
  WriteFile(native, xml_fixtures::kDeviceDescription);
  // The place where "C:\Esi Files\device.xml" is looked up: the drive letter becomes a lower-case
  // folder under "drives" in the instance root.
  WriteFile(root.Path() / "drives" / "c" / "Esi Files" / "device.xml", xml_fixtures::kDeviceDescription);

  for (const std::string& path : {native.string(), std::string("C:\\Esi Files\\device.xml")}) {
    SCOPED_TRACE(path);
    xml::Markup doc;
    ASSERT_TRUE(doc.Load(path)) << doc.LastError();
    ASSERT_TRUE(doc.FindElem("/EtherCATInfo/Vendor/Name"));
    EXPECT_EQ(doc.GetData(), "Beispiel GmbH");
  }
}

TEST(LoadTest, UnreadableOrBrokenFilesAreRefused) {
  ScopedInstanceRoot root;
  WriteFile(root.Path() / "broken.xml", "<EtherCATInfo><Vendor></EtherCATInfo>");
  WriteFile(root.Path() / "empty.xml", "");
  // The first four cannot be read as files at all. The last two can, but one has a crossed tag and
  // the other no content.
  const std::string paths[] = {
      "",
      (root.Path() / "missing.xml").string(),
      "c:\\missing\\device.xml",
      root.Path().string(),  // a folder
      (root.Path() / "broken.xml").string(),
      (root.Path() / "empty.xml").string(),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    xml::Markup doc;
    EXPECT_FALSE(doc.Load(path));
    ExpectUnusable(doc);
  }
}

TEST(LoadTest, TextArrivesAsUtf8WhateverTheFileEncoding) {
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // so "\x9Fe" would be a single escape.
  const std::string expected = "Gr\xC3\xB6\xC3\x9F" "e";  // "Größe"
  ScopedInstanceRoot root;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // UTF-8 by declaration, UTF-8 by byte order mark alone, Latin-1 by declaration, and UTF-16
  // little endian by its mark. The last needs an explicit length, as its zero bytes would
  // otherwise end the string: 2 for the mark + 12 characters of 2 bytes = 26.
  const Case cases[] = {
      {"utf8.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><N>Gr\xC3\xB6\xC3\x9F" "e</N>"},
      {"utf8bom.xml", "\xEF\xBB\xBF<N>Gr\xC3\xB6\xC3\x9F" "e</N>"},
      {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><N>Gr\xF6\xDF" "e</N>"},
      {"utf16.xml", std::string("\xFF\xFE<\0N\0>\0G\0r\0\xF6\0\xDF\0e\0<\0/\0N\0>\0", 26)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(root.Path() / c.name, c.bytes);
    xml::Markup doc;
    ASSERT_TRUE(doc.Load((root.Path() / c.name).string())) << doc.LastError();
    ASSERT_TRUE(doc.FindElem("N"));
    EXPECT_EQ(doc.GetData(), expected);
  }
  EXPECT_EQ(xml::Utf8ToLocal(expected), expected) << "the local code page is UTF-8";
}

}  // namespace

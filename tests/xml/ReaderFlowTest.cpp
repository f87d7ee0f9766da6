// The walks the library's readers make: saved positions inside a device,
// the motion parameter file and the 2-D position-correction file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "Markup.h"

namespace {

TEST(SavedPositionTest, RestoreReturnsToTheSavedPlaceAfterAnyWalk) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kDeviceDescription));
  // Saved before any search, when no element is current. That state can be restored as well, as
  // the empty tag name near the end shows.
  ASSERT_TRUE(doc.SavePos("start"));
  ASSERT_TRUE(doc.FindElem("/EtherCATInfo/Descriptions/Devices/Device"));
  ASSERT_TRUE(doc.FindElem("Device"));
  ASSERT_TRUE(doc.IntoElem());
  // Saved just after stepping in, before the first child, so that a search after each restore has
  // all the children of the device ahead of it. Restoring before each lookup frees a reader from
  // having to know the order of the elements.
  ASSERT_TRUE(doc.SavePos("inDevice"));

  ASSERT_TRUE(doc.FindElem("Name"));
  EXPECT_EQ(doc.GetData(), "Drive & B");
  ASSERT_TRUE(doc.RestorePos("inDevice"));
  ASSERT_TRUE(doc.FindElem("URL"));
  EXPECT_EQ(doc.GetData(), "http://example.invalid/b");
  ASSERT_TRUE(doc.RestorePos("inDevice"));
  ASSERT_TRUE(doc.FindElem("GroupType"));
  EXPECT_EQ(doc.GetData(), "Drives");
  // A restored position includes its level: stepping out leads to the second device, the one that
  // was entered before saving.
  ASSERT_TRUE(doc.OutOfElem());
  EXPECT_EQ(doc.GetAttrib("Physics"), "YYY");

  ASSERT_TRUE(doc.RestorePos("start"));
  EXPECT_EQ(doc.GetTagName(), "");
  EXPECT_TRUE(doc.FindElem("EtherCATInfo"));
}

TEST(SavedPositionTest, NamesAreIndependentAndCanBeOverwritten) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kDeviceDescription));
  ASSERT_TRUE(doc.FindElem("/EtherCATInfo/Vendor"));
  ASSERT_TRUE(doc.SavePos("a"));
  ASSERT_TRUE(doc.SavePos("b"));
  ASSERT_TRUE(doc.FindElem("Descriptions"));
  // Replaces the place saved under "b", which was Vendor until now, and leaves "a" alone.
  ASSERT_TRUE(doc.SavePos("b"));

  EXPECT_FALSE(doc.RestorePos("c"));
  EXPECT_EQ(doc.GetTagName(), "Descriptions") << "an unknown name leaves the position";
  ASSERT_TRUE(doc.RestorePos("a"));
  EXPECT_EQ(doc.GetTagName(), "Vendor");
  ASSERT_TRUE(doc.RestorePos("b"));
  EXPECT_EQ(doc.GetTagName(), "Descriptions");
}

TEST(SavedPositionTest, LoadingAnotherDocumentForgetsSavedPositions) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kDeviceDescription));
  ASSERT_TRUE(doc.FindElem("EtherCATInfo"));
  ASSERT_TRUE(doc.SavePos("p"));
  ASSERT_TRUE(doc.LoadText("<Other/>"));
  // The name was valid in the first document only; loading the second one dropped it.
  EXPECT_FALSE(doc.RestorePos("p"));
  EXPECT_TRUE(doc.FindElem("Other"));
}

// The motion parameter reader: pick the EtherCAT device, step down to the
// axes, read each axis's value elements in order.
TEST(MotionParameterWalkTest, ReadsAxesAndValueElementsInOrder) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kMotionParameters));
  ASSERT_TRUE(doc.FindElem("Devices"));
  ASSERT_TRUE(doc.IntoElem());
  // Tested before each search, so the loop stops with the matching device still current. The Type
  // attribute has to decide, because both devices have the ID "0".
  bool found = false;
  while (!found && doc.FindElem("Device")) found = doc.GetAttrib("Type") == "EtherCAT";
  ASSERT_TRUE(found);
  EXPECT_EQ(doc.GetAttrib("ID"), "0");
  // Each turn enters the current element and then finds the next one inside it: Device to Motions,
  // Motions to Motion, Motion to AxisInfo. One more step in is needed afterwards to stand before
  // the first Axis.
  for (const char* level : {"Motions", "Motion", "AxisInfo"}) {
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElem(level)) << level;
  }
  ASSERT_TRUE(doc.IntoElem());

  std::vector<std::string> ids;
  std::vector<std::string> distances;
  while (doc.FindElem("Axis")) {
    ids.push_back(doc.GetAttrib("ID"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("UnitDistance"));
    distances.push_back(doc.GetData());
    ASSERT_TRUE(doc.OutOfElem());
  }
  // The second axis has no ID attribute. It still adds an empty entry, so both lists stay matched
  // by index.
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "", "2"}));
  EXPECT_EQ(distances, (std::vector<std::string>{"1000", "10", "3"}));
}

TEST(MotionParameterWalkTest, ValueElementsMustStandInReadingOrder) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kMotionParameters));
  ASSERT_TRUE(doc.FindElem("/Devices/Device"));
  // The position is on the first Device, of type "Other". A relative path searches only forward,
  // so its first part matches the second Device, the one with the axes.
  ASSERT_TRUE(doc.FindElem("Device/Motions/Motion/AxisInfo/Axis"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem("UnitSpeed"));  // passes UnitDistance and Comment
  EXPECT_EQ(doc.GetData(), "2000.5");
  // One name lies behind the position and the other does not occur; both searches fail alike and
  // leave UnitSpeed current. A reader that asks out of order thus gets the same answer as for a
  // missing element.
  EXPECT_FALSE(doc.FindElem("UnitDistance"));
  EXPECT_FALSE(doc.FindElem("Speed_Jerk"));
  EXPECT_EQ(doc.GetTagName(), "UnitSpeed");
}

// The 2-D correction loader: the header's axes are read as children of
// "Header", the table as the data of the element after it.
TEST(PositionCorrectionWalkTest, ReadsHeaderChildrenAndTable) {
  xml::Markup doc;
  ASSERT_TRUE(doc.LoadText(xml_fixtures::kPositionCorrection2D));
  ASSERT_TRUE(doc.FindElem("PC-2D"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem("Header"));
  // Child searches move only the child position while Header stays current. That is why Table can
  // be found later as a sibling of Header without stepping out first.
  ASSERT_TRUE(doc.FindChildElem("TargetAxis"));
  EXPECT_EQ(doc.GetChildAttrib("StartPos"), "-1.5");
  EXPECT_EQ(doc.GetChildAttrib("StepSize"), "0.25");
  EXPECT_EQ(doc.GetChildAttrib("StepCount"), "2");
  ASSERT_TRUE(doc.FindChildElem("ReferAxis"));  // passes <Note/>
  // Attribute values and data arrive as written: the fraction is kept, and so are the spaces
  // around the 3.
  EXPECT_EQ(doc.GetChildAttrib("StepCount"), "3.9");
  EXPECT_EQ(doc.GetChildDataLocal(), " 3 ");
  EXPECT_FALSE(doc.FindChildElem("TargetAxis"));
  ASSERT_TRUE(doc.FindElem("Table"));
  // The line break right after the start tag belongs to the data, so the text begins with an empty
  // line before the first row.
  EXPECT_EQ(doc.GetData(), "\n1, 2\n3,4\n") << "CR LF line ends arrive as LF";
}

TEST(PositionCorrectionWalkTest, MissingPiecesAreReportedBySearchesThatFail) {
  struct Case {
    const char* document;
    bool hasReferAxis;
    bool hasTable;
  };
  // The flags depend on order, not just on presence. The second document has a ReferAxis, but
  // before TargetAxis, and the third has a Table, but before Header; the forward searches miss
  // both. An empty Table still counts as found.
  const Case cases[] = {
      {"<PC-2D><Header><TargetAxis/></Header><Table>1</Table></PC-2D>", false, true},
      {"<PC-2D><Header><ReferAxis/><TargetAxis/></Header><Table/></PC-2D>", false, true},
      {"<PC-2D><Table/><Header><TargetAxis/><ReferAxis/></Header></PC-2D>", true, false},
      {"<PC-2D><Header><TargetAxis/><ReferAxis/></Header></PC-2D>", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    xml::Markup doc;
    ASSERT_TRUE(doc.LoadText(c.document));
    ASSERT_TRUE(doc.FindElem("PC-2D"));
    ASSERT_TRUE(doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("Header"));
    ASSERT_TRUE(doc.FindChildElem("TargetAxis"));
    // Whether this succeeds or not, Header remains current, so the search for Table starts from
    // the same place in each case.
    EXPECT_EQ(doc.FindChildElem("ReferAxis"), c.hasReferAxis);
    EXPECT_EQ(doc.FindElem("Table"), c.hasTable);
  }
}

}  // namespace

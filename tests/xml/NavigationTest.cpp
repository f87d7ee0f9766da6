// Walking a device-description-shaped document: levels, sibling searches,
// paths, element data and attributes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "Markup.h"

namespace {

// Gives each test its own freshly loaded document, positioned before the root with no current
// element. A failed ASSERT in SetUp keeps the test body from running on an empty document.
class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(doc_.LoadText(xml_fixtures::kDeviceDescription)) << doc_.LastError(); }
  xml::Markup doc_;
};

TEST_F(NavigationTest, WalksDevicesAndComesBackOutToTheSameDevice) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Descriptions/Devices"));
  ASSERT_TRUE(doc_.IntoElem());

  std::vector<std::string> productCodes;
  // Each search starts after the current element, so the loop visits the devices in turn and ends
  // on the first false. The body has to step out as often as it steps in; otherwise the next
  // search would look among a device's children.
  while (doc_.FindElem("Device")) {
    const std::string physics = doc_.GetAttrib("Physics");
    ASSERT_TRUE(doc_.IntoElem());
    ASSERT_TRUE(doc_.FindElem("Type"));
    productCodes.push_back(doc_.GetAttrib("ProductCode"));
    ASSERT_TRUE(doc_.OutOfElem());
    EXPECT_EQ(doc_.GetTagName(), "Device");
    EXPECT_EQ(doc_.GetAttrib("Physics"), physics);
  }
  EXPECT_EQ(productCodes, (std::vector<std::string>{"#x00001000", "#x00002000"}));
  // A failed search leaves the position on the last device.
  EXPECT_EQ(doc_.GetAttrib("Physics"), "YYY");
  ASSERT_TRUE(doc_.OutOfElem());
  EXPECT_EQ(doc_.GetTagName(), "Devices");
}

TEST_F(NavigationTest, FindElemSearchesOnlyForwardAndSkipsOtherNames) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Vendor"));
  ASSERT_TRUE(doc_.IntoElem());
  ASSERT_TRUE(doc_.FindElem("Name"));  // skips <Id>
  EXPECT_EQ(doc_.GetAttrib("LcId"), "1031");
  ASSERT_TRUE(doc_.FindElem("Name"));
  EXPECT_EQ(doc_.GetAttrib("LcId"), "1033");
  // The position is on the second Name here. Neither failed search moves it, which is why the data
  // read below is still that element's.
  EXPECT_FALSE(doc_.FindElem("Id"));  // it lies behind the position
  EXPECT_FALSE(doc_.FindElem("name"));  // case matters
  EXPECT_EQ(doc_.GetData(), "Example Inc.");
}

TEST_F(NavigationTest, EmptyNameMatchesAnyElement) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Vendor"));
  ASSERT_TRUE(doc_.IntoElem());
  // Without a name the search stops at each sibling in turn, so the repeated Name gives two
  // entries.
  std::vector<std::string> tags;
  while (doc_.FindElem()) tags.push_back(doc_.GetTagName());
  EXPECT_EQ(tags, (std::vector<std::string>{"Id", "Name", "Name"}));
}

TEST_F(NavigationTest, RelativePathLeavesItsParentAsTheCurrentLevel) {
  ASSERT_TRUE(doc_.FindElem("EtherCATInfo/Vendor"));
  EXPECT_EQ(doc_.GetTagName(), "Vendor");
  // The first part is searched among the siblings after Vendor, and each further part one level
  // down. The level stays that of the last part, so the plain search below goes on to the second
  // Device.
  ASSERT_TRUE(doc_.FindElem("Descriptions/Devices/Device"));
  EXPECT_EQ(doc_.GetAttrib("Physics"), "YY");
  ASSERT_TRUE(doc_.FindElem("Device"));
  EXPECT_EQ(doc_.GetAttrib("Physics"), "YYY");
}

TEST_F(NavigationTest, AbsolutePathStartsFromTheTopWhereverThePositionIs) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Descriptions/Devices/Device"));
  ASSERT_TRUE(doc_.IntoElem());
  // Vendor lies behind the device just entered and two levels up, so a forward search from here
  // could not reach it.
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Vendor/Id"));
  EXPECT_EQ(doc_.GetData(), "#x00000539");
}

TEST_F(NavigationTest, PathThatFailsLeavesThePositionUnchanged) {
  // These fail at different depths: on empty parts, on the first name, or only on the last.
  // "/EtherCATInfo/Vendor/Id/Deeper" matches three parts before it fails, so the position may
  // change only once the whole path has matched.
  const std::vector<std::string> paths = {
      "/", "//", "/Missing", "/EtherCATInfo/Missing", "/EtherCATInfo//Vendor", "/EtherCATInfo/",
      "/EtherCATInfo/Vendor/Id/Deeper", "/EtherCATInfo/Vendor/Name/Missing", "Descriptions/Nope",
      "Vendor/Id",  // Vendor lies behind the position
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Needed for each path, because the successful search at the end of the loop body moves on to
    // Descriptions.
    ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Vendor"));
    EXPECT_FALSE(doc_.FindElem(path));
    EXPECT_EQ(doc_.GetTagName(), "Vendor");
    EXPECT_TRUE(doc_.FindElem("Descriptions"));  // still at the same level and place
  }
}

TEST_F(NavigationTest, LevelBoundaries) {
  EXPECT_EQ(doc_.GetTagName(), "");
  EXPECT_FALSE(doc_.IntoElem()) << "no current element before the root";
  EXPECT_FALSE(doc_.OutOfElem()) << "nothing above the top level";
  ASSERT_TRUE(doc_.FindElem("EtherCATInfo"));
  EXPECT_FALSE(doc_.FindElem("EtherCATInfo")) << "a document has one root";
  ASSERT_TRUE(doc_.IntoElem());
  EXPECT_EQ(doc_.GetTagName(), "") << "entering starts before the first child";
  ASSERT_TRUE(doc_.OutOfElem());
  EXPECT_EQ(doc_.GetTagName(), "EtherCATInfo");
  // One step in allows one step out; back at the top level there is no parent to return to.
  EXPECT_FALSE(doc_.OutOfElem());
  doc_.ResetPos();
  EXPECT_EQ(doc_.GetTagName(), "");
  EXPECT_TRUE(doc_.FindElem("EtherCATInfo"));
}

TEST_F(NavigationTest, OutOfElemContinuesAfterTheElementThatWasCurrent) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Descriptions/Devices/Device"));
  ASSERT_TRUE(doc_.IntoElem());
  ASSERT_TRUE(doc_.FindElem("Name"));
  ASSERT_TRUE(doc_.OutOfElem());
  // Stepping out keeps the element just left as the child position. The child search below
  // therefore continues after Name and, as this device has no URL, reaches GroupType instead of
  // starting again at Type.
  EXPECT_EQ(doc_.GetChildTagName(), "Name");
  ASSERT_TRUE(doc_.FindChildElem());
  EXPECT_EQ(doc_.GetChildTagName(), "GroupType");
  ASSERT_TRUE(doc_.IntoElem()) << "entering makes the child position current";
  EXPECT_EQ(doc_.GetTagName(), "GroupType");
}

TEST_F(NavigationTest, ElementDataAndAttributes) {
  ASSERT_TRUE(doc_.FindElem("/EtherCATInfo/Descriptions/Devices/Device"));
  EXPECT_EQ(doc_.GetData(), "") << "an element with child elements has no data";
  EXPECT_EQ(doc_.GetAttrib("Missing"), "");
  // An absent attribute and an empty name both read as an empty string, so the value alone does
  // not tell a missing attribute from an empty one.
  EXPECT_EQ(doc_.GetAttrib(""), "");
  ASSERT_TRUE(doc_.IntoElem());
  ASSERT_TRUE(doc_.FindElem("Name"));
  EXPECT_EQ(doc_.GetData(), "Drive <A>");  // CDATA
  ASSERT_TRUE(doc_.OutOfElem());
  // Moving to another device drops the child position left in the first one; the child search
  // below runs among the new device's children.
  ASSERT_TRUE(doc_.FindElem("Device"));
  ASSERT_TRUE(doc_.FindChildElem("Name"));
  EXPECT_EQ(doc_.GetChildData(), "Drive & B");  // entity resolved
  EXPECT_EQ(doc_.GetChildAttrib("LcId"), "1033");
  // Type stands before Name. The failure keeps the child position on Name, so URL, which comes
  // later, is still found.
  EXPECT_FALSE(doc_.FindChildElem("Type")) << "child search goes forward too";
  EXPECT_TRUE(doc_.FindChildElem("URL"));
}

}  // namespace

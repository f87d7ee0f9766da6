// The device-interface set: present devices in unit order, nothing else.

#include <gtest/gtest.h>

#include <filesystem>

#include "DeviceEnum.h"
#include "DeviceHost.h"
#include "FakeDevice.h"
#include "TestRoot.h"

namespace hosttest {
namespace {

TEST(DeviceEnumeration, ListsServedDevicesInUnitOrderAndIgnoresOtherEntries) {
  testing_support::ScopedInstanceRoot root;
  // Served out of order, with numbers for which text order would fail: as strings,
  // VexoECATMaster10 sorts before VexoECATMaster2. No handle is opened here, so the devices need
  // no blocks.
  FakeDevice ten("VexoECATMaster10", 0), two("VexoECATMaster2", 0), zero("VexoECATMaster0", 0);
  host::DeviceHost deviceHost(root.Path());
  deviceHost.Serve(ten);
  deviceHost.Serve(two);
  deviceHost.Serve(zero);
  const auto folder = deviceHost.InterfaceFolder();
  // This plain file has a valid unit number, so it would land at index 1 if the name alone
  // decided.
  testing_support::WriteFile(folder / "VexoECATMaster1", "a plain file, not a device");
  testing_support::WriteFile(folder / "VexoECATMasterX", "");
  testing_support::WriteFile(folder / "README", "");

  const auto set = win::DeviceInterfaceSet::Present();
  ASSERT_TRUE(set.has_value());
  ASSERT_EQ(set->MemberCount(), 3u);
  EXPECT_EQ(*set->DevicePath(0), (folder / "VexoECATMaster0").string());
  EXPECT_EQ(*set->DevicePath(1), (folder / "VexoECATMaster2").string());
  EXPECT_EQ(*set->DevicePath(2), (folder / "VexoECATMaster10").string());
  EXPECT_FALSE(set->DevicePath(3).has_value());

  deviceHost.Stop();
  // A stopped host leaves an empty set, which differs from the missing set that the next test
  // expects when no host has been constructed on the root.
  const auto afterStop = win::DeviceInterfaceSet::Present();
  ASSERT_TRUE(afterStop.has_value());
  EXPECT_EQ(afterStop->MemberCount(), 0u);
}

TEST(DeviceEnumeration, MissingInterfaceFolderMeansNoSet) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_FALSE(win::DeviceInterfaceSet::Present().has_value());
}

}  // namespace
}  // namespace hosttest

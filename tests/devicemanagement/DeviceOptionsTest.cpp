/*
 * Checks the state of a freshly built DeviceOptions and the independence of the copy that Clone
 * returns. The first test walks a table of pointers to bool members, so one loop compares each
 * listed flag with its expected default. The second changes some fields, clones, compares, and
 * then alters the clone to see that the original stays as it was.
 */
#include <gtest/gtest.h>

#include <memory>

#include "devicemanagement/DeviceOptions.h"

namespace
{

struct FlagCase
{
    const char* name;
    // A pointer to member names a field without an object; options.*flag.field later reads that
    // field from the object under test.
    bool DeviceOptions::*field;
    bool expected;
};

TEST(DeviceOptionsTest, DefaultsSetExactlyTheFiveFlagsAndLeaveEveryListEmpty)
{
    const FlagCase cases[] = {
        {"IdentifyDevices", &DeviceOptions::IdentifyDevices, false},
        {"ListMemberDrives", &DeviceOptions::ListMemberDrives, false},
        {"ReplaceDriveLists", &DeviceOptions::ReplaceDriveLists, true},
        {"SpareFlag1", &DeviceOptions::SpareFlag1, false},
        {"MakerDrivesOnly", &DeviceOptions::MakerDrivesOnly, false},
        {"ScanPartitions", &DeviceOptions::ScanPartitions, false},
        {"ScanUsbDrives", &DeviceOptions::ScanUsbDrives, false},
        {"SpareFlag2", &DeviceOptions::SpareFlag2, true},
        {"ScanNVMeAdapters", &DeviceOptions::ScanNVMeAdapters, true},
        {"GenericDrivesFirst", &DeviceOptions::GenericDrivesFirst, true},
        {"ScanLsiAdapters", &DeviceOptions::ScanLsiAdapters, false},
        {"SpareFlag3", &DeviceOptions::SpareFlag3, false},
        {"SpareFlag4", &DeviceOptions::SpareFlag4, false},
        {"ScanTarnAdapters", &DeviceOptions::ScanTarnAdapters, false},
        {"SpareFlag5", &DeviceOptions::SpareFlag5, true},
    };
    const DeviceOptions options;
    // Streaming the name into the failure message tells which row failed, since each row shares
    // the same assertion line.
    for (const FlagCase& flag : cases)
        EXPECT_EQ(options.*flag.field, flag.expected) << flag.name;
    EXPECT_TRUE(options.IncludedProducts.empty());
    EXPECT_TRUE(options.ExcludedProducts.empty());
    EXPECT_TRUE(options.LsiLibraryPaths.empty());
    EXPECT_EQ(options.FirstText, "");
    EXPECT_EQ(options.LastText, "");
}

TEST(DeviceOptionsTest, CloneCopiesEveryFieldAndOwnsItsLists)
{
    DeviceOptions original;
    // Each changed value is the opposite of its default, for example ScanNVMeAdapters goes from
    // true to false, so a clone that merely kept the defaults would fail.
    original.IdentifyDevices = true;
    original.ScanNVMeAdapters = false;
    original.ScanTarnAdapters = true;
    original.LsiLibraryPaths = {"/opt/first.so", "/usr/lib/libLSI.AdapterAPI.so.4.02"};
    original.IncludedProducts = {"Merrowick X8"};
    original.ExcludedProducts = {"Olvast"};
    original.FirstText = "first";
    original.LastText = "last";

    // Clone returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<DeviceOptions> clone(original.Clone());
    EXPECT_TRUE(clone->IdentifyDevices);
    EXPECT_FALSE(clone->ScanNVMeAdapters);
    EXPECT_TRUE(clone->ScanTarnAdapters);
    EXPECT_EQ(clone->LsiLibraryPaths, original.LsiLibraryPaths);
    EXPECT_EQ(clone->IncludedProducts, original.IncludedProducts);
    EXPECT_EQ(clone->ExcludedProducts, original.ExcludedProducts);
    EXPECT_EQ(clone->FirstText, "first");
    EXPECT_EQ(clone->LastText, "last");

    // After this insert the clone holds three paths while the original must still hold two, with
    // its old first entry in front.
    clone->LsiLibraryPaths.insert(clone->LsiLibraryPaths.begin(), "/beside/the/executable.so");
    clone->IncludedProducts.clear();
    ASSERT_EQ(original.LsiLibraryPaths.size(), 2u);
    EXPECT_EQ(original.LsiLibraryPaths.front(), "/opt/first.so");
    EXPECT_EQ(original.IncludedProducts.size(), 1u);
}

} // namespace

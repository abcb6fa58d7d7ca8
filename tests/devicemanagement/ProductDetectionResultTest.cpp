/*
 * Takes one detection result through its whole life against a single device collection: empty,
 * filled through Slot(), copied twice and destroyed twice.
 */
#include <gtest/gtest.h>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/ProductDetectionResult.h"
#include "products/ProductDetection.h"

using namespace DeviceManagement;

TEST(ProductDetectionResult, CopyMergesWithoutEmptyingTheHolder)
{
    ProductDetectionResult result;
    AttributeCollection device;
    device.Add(new Attribute(DevAttr::ModelNumber, "VEXEL VXS2 960GB"));
    device.Add(new Attribute(DevAttr::Product, "stale"));

    // Nothing to copy before detection ran.
    result.CopyTo(device);
    EXPECT_EQ(2u, device.Count());

    DetectProduct(result.Slot(), device);
    ASSERT_NE(nullptr, result.Get());
    // Taken before the copy, so a copy that moved attributes out of the holder would show.
    const size_t held = result.Get()->Count();
    result.CopyTo(device);
    EXPECT_TRUE(device.GetBool(DevAttr::Vexel));
    EXPECT_EQ(held, result.Get()->Count());
    EXPECT_EQ("VEXEL VXS2 960GB", device.GetString(DevAttr::ModelNumber));

    // Same names are replaced, not doubled.
    result.CopyTo(device);
    // Counted by name because GetBool alone would not reveal a duplicate.
    size_t makerFlags = 0;
    for (const Attribute* attribute : device)
        makerFlags += attribute->GetName() == DevAttr::Vexel.GetName() ? 1 : 0;
    EXPECT_EQ(1u, makerFlags);

    result.Destroy();
    EXPECT_EQ(nullptr, result.Get());
    // Destroying twice and copying from an emptied holder must change nothing; the device keeps
    // the flag it received earlier.
    result.Destroy();
    result.CopyTo(device);
    EXPECT_TRUE(device.GetBool(DevAttr::Vexel));
}

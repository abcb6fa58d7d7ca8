/*
 * Fills the two key collections that choose the rows of the drive list and drive information
 * screens.
 */
#include "cli/ToolInfo.h"

#include <initializer_list>

#include "devicemanagement/DevAttr.h"

namespace
{
// Adds a new copy of each key, in the order given, so the collections never point at the shared
// DevAttr constants.
void AddKeys(AttributeCollection& collection, std::initializer_list<const Attribute*> keys)
{
    for (const Attribute* key : keys)
    {
        collection.Add(new Attribute(*key));
    }
}
}  // namespace

ToolInfo::ToolInfo()
{
    using namespace DeviceManagement;
    AddKeys(driveListAttributes, {&DevAttr::MarketingString, &DevAttr::ModelNumber, &DevAttr::SerialNumber,
                                  &DevAttr::Firmware, &DevAttr::Bootloader, &DevAttr::DevicePath});
    AddKeys(driveInfoAttributes,
            {&DevAttr::MarketingString, &DevAttr::ModelNumber, &DevAttr::SerialNumber, &DevAttr::Firmware,
             &DevAttr::MaximumLBA, &DevAttr::ErrorString, &DevAttr::SMARTEnabled, &DevAttr::DIPMEnabled,
             &DevAttr::WriteCacheEnabled, &DevAttr::PhysicalSize, &DevAttr::NativeMaxLBA, &DevAttr::Bootloader});
}

ToolInfo::~ToolInfo() = default;

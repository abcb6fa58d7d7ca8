/*
 * Prepares a query or a non-volatile set of feature D803h in the constructor and settles the
 * status there, so the caller can read it before running anything.
 */
#include "features/settings/SCT_Word47_Toggle.h"

#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

SCT_Word47_Toggle::SCT_Word47_Toggle(DeviceManagement::Device* boundDevice, bool query, uint32_t value,
                                     FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    // The upper half is cut off: a value of 0x10001 goes on as 1.
    PrepareQueryOrSet(FeatureCode, query, static_cast<uint16_t>(value & 0xFFFF), NonVolatile);
    SCT_Word47_Toggle::Initialize();
}

SCT_Word47_Toggle::~SCT_Word47_Toggle() = default;

void SCT_Word47_Toggle::Initialize()
{
    SCT_Feature_Control::Initialize();
    // The product is looked at only while the status is Ready, so an earlier failure keeps its own
    // status.
    if (GetStatus() == Status::Ready)
    {
        const std::string product = device->GetStringAttribute(DeviceManagement::DevAttr::Product);
        if (!EqualsNoCase(product, PRODUCTS::Kastrin) && !EqualsNoCase(product, PRODUCTS::Kastrin_Pelunai))
            SetStatus(Status::FeatureNotSupported);
    }
    LogInitialized("SCT_Word47_Toggle");
}

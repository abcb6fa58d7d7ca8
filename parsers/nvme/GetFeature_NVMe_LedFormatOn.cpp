#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedFormatOn::GetFeature_NVMe_LedFormatOn(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(5))
{
}

GetFeature_NVMe_LedFormatOn::~GetFeature_NVMe_LedFormatOn() = default;

std::string GetFeature_NVMe_LedFormatOn::GetDisplayName()
{
    return "LED Blink Activity Format On Multiplier";
}

void GetFeature_NVMe_LedFormatOn::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    Publish("On Duration Multiplier - Format Activity,", ToDecimalString(ledValue),
            new Attribute(DeviceManagement::DevAttr::LedOnDurationFormatMultiplier, ledValue));
}

#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedFormatOff::GetFeature_NVMe_LedFormatOff(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(4))
{
}

GetFeature_NVMe_LedFormatOff::~GetFeature_NVMe_LedFormatOff() = default;

std::string GetFeature_NVMe_LedFormatOff::GetDisplayName()
{
    return "LED Blink Activity Format Off Multiplier";
}

void GetFeature_NVMe_LedFormatOff::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    Publish("Off Duration Multiplier - Format Activity,", ToDecimalString(ledValue),
            new Attribute(DeviceManagement::DevAttr::LedOffDurationFormatMultiplier, ledValue));
}

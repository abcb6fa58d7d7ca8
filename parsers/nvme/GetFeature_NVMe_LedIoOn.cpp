#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedIoOn::GetFeature_NVMe_LedIoOn(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(3))
{
}

GetFeature_NVMe_LedIoOn::~GetFeature_NVMe_LedIoOn() = default;

std::string GetFeature_NVMe_LedIoOn::GetDisplayName()
{
    return "LED Blink Activity I/O On Multiplier";
}

void GetFeature_NVMe_LedIoOn::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    Publish("On Duration Multiplier - IO Activity,", ToDecimalString(ledValue),
            new Attribute(DeviceManagement::DevAttr::LedOnDurationIOMultiplier, ledValue));
}

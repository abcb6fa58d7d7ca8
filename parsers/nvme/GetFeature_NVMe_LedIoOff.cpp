#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedIoOff::GetFeature_NVMe_LedIoOff(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(2))
{
}

GetFeature_NVMe_LedIoOff::~GetFeature_NVMe_LedIoOff() = default;

std::string GetFeature_NVMe_LedIoOff::GetDisplayName()
{
    return "LED Blink Activity I/O Off Multiplier";
}

void GetFeature_NVMe_LedIoOff::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    Publish("Off Duration Multiplier - IO Activity,", ToDecimalString(ledValue),
            new Attribute(DeviceManagement::DevAttr::LedOffDurationIOMultiplier, ledValue));
}

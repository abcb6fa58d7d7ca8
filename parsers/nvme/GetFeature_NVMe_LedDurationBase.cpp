/*
 * Sends selector 1 in command dword 11 and, once the completion is in, turns the value into a
 * blink duration: 0 prints 50ms, 1 prints 25ms and any other value prints Unknown.
 */
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedDurationBase::GetFeature_NVMe_LedDurationBase(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(1), "LED Blink Activity Duration Base")
{
}

void GetFeature_NVMe_LedDurationBase::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    static const ValueName Names[] = {{0, "50ms"}, {1, "25ms"}};
    // The attribute keeps the number, the row its name.
    Publish("LED Duration Base Size,", NameOf(Names, ledValue),
            new Attribute(DeviceManagement::DevAttr::LedDurationBase, ledValue));
}

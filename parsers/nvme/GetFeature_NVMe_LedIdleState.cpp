/*
 * Reads the LED's idle state with selector 0 and shows it as Off or On, or Unknown for a value
 * above 1.
 */
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

GetFeature_NVMe_LedIdleState::GetFeature_NVMe_LedIdleState(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedActivity(device, Selector(0), "LED Blink Activity Default State")
{
}

void GetFeature_NVMe_LedIdleState::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    static const ValueName Names[] = {{0, "Off"}, {1, "On"}};
    // Row and attribute share this text, so the attribute holds the name here, not the number.
    const std::string text = NameOf(Names, ledValue);
    Publish("Default LED State,", text, new Attribute(DeviceManagement::DevAttr::LedIdleState, text));
}

/*
 * Reads one multiplier and publishes it without scaling: a value of 5 prints as 5 and is stored as
 * 5 under the key of the subclass's row.
 */
#include "parsers/nvme/GetFeature_NVMe_LedMultiplier.h"

#include "core/Attribute.h"
#include "core/StringConversions.h"

GetFeature_NVMe_LedMultiplier::GetFeature_NVMe_LedMultiplier(DeviceManagement::Device* device, const Row& names)
    : GetFeature_NVMe_LedActivity(device, Selector(names.setting), names.displayName), names_(names)
{
}

void GetFeature_NVMe_LedMultiplier::SetData()
{
    if (table == nullptr)
        return;
    ReadLedValue();
    Publish(names_.label, ToDecimalString(ledValue), new Attribute(*names_.key, ledValue));
}

/*
 * Binds selector 5, sent as 05000000h in command dword 11, to its label and attribute; the
 * inherited SetData does the rest.
 */
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"

#include "devicemanagement/DevAttr.h"

namespace
{
// Static storage keeps the base's reference to this row valid.
const GetFeature_NVMe_LedMultiplier::Row Names{5, "LED Blink Activity Format On Multiplier",
                                               "On Duration Multiplier - Format Activity,",
                                               &DeviceManagement::DevAttr::LedOnDurationFormatMultiplier};
} // namespace

GetFeature_NVMe_LedFormatOn::GetFeature_NVMe_LedFormatOn(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedMultiplier(device, Names)
{
}

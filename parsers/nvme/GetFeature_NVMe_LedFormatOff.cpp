/*
 * Supplies selector 4 and the names that go with it; the multiplier base does the reading,
 * printing and storing.
 */
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"

#include "devicemanagement/DevAttr.h"

namespace
{
// The base keeps a reference to this row, so it must outlive the parser.
const GetFeature_NVMe_LedMultiplier::Row Names{4, "LED Blink Activity Format Off Multiplier",
                                               "Off Duration Multiplier - Format Activity,",
                                               &DeviceManagement::DevAttr::LedOffDurationFormatMultiplier};
} // namespace

GetFeature_NVMe_LedFormatOff::GetFeature_NVMe_LedFormatOff(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedMultiplier(device, Names)
{
}

/*
 * Describes the multiplier of selector 2 by data alone; the base class turns the row into a
 * command and a table row.
 */
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"

#include "devicemanagement/DevAttr.h"

namespace
{
// Static, because the base stores only a reference to it.
const GetFeature_NVMe_LedMultiplier::Row Names{2, "LED Blink Activity I/O Off Multiplier",
                                               "Off Duration Multiplier - IO Activity,",
                                               &DeviceManagement::DevAttr::LedOffDurationIOMultiplier};
} // namespace

GetFeature_NVMe_LedIoOff::GetFeature_NVMe_LedIoOff(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedMultiplier(device, Names)
{
}

/*
 * Ties selector 3 to its display name, label and attribute key, and leaves the work to the
 * multiplier base.
 */
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"

#include "devicemanagement/DevAttr.h"

namespace
{
// Lives as long as the program, as the base refers to it.
const GetFeature_NVMe_LedMultiplier::Row Names{3, "LED Blink Activity I/O On Multiplier",
                                               "On Duration Multiplier - IO Activity,",
                                               &DeviceManagement::DevAttr::LedOnDurationIOMultiplier};
} // namespace

GetFeature_NVMe_LedIoOn::GetFeature_NVMe_LedIoOn(DeviceManagement::Device* device)
    : GetFeature_NVMe_LedMultiplier(device, Names)
{
}

/*
 * Describes the power state as data for the base class: one printed row and one attribute, both
 * taken from bits 4:0.
 */
#include "parsers/nvme/GetFeature_NVMe_PowerManagement.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

// Bits 7:5 (the workload hint) are not shown.
const Base::FieldRow Rows[] = {
    {"Power State,", 0, 5},
};
// Keep start bit and width equal to those in Rows.
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::NVMePowerState, 0, 5},
};
} // namespace

GetFeature_NVMe_PowerManagement::GetFeature_NVMe_PowerManagement(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 2, "Power Management", Rows, Attributes)
{
}

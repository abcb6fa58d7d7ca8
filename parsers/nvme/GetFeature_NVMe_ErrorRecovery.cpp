#include "parsers/nvme/GetFeature_NVMe_ErrorRecovery.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

// The count of 100 ms units as stored; bit 16 (deallocated or unwritten block error) is not
// part of it.
const Base::FieldRow Rows[] = {
    {"Time Limited Error Recovery (100 ms),", 0, 16},
};
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::TimeLimitedErrorRecovery, 0, 16},
};
} // namespace

GetFeature_NVMe_ErrorRecovery::GetFeature_NVMe_ErrorRecovery(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 5, "Error Recovery", Rows, Attributes)
{
}

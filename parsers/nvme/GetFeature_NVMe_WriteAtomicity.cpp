/*
 * Declares the disable-normal bit once for printing and once for storing; the base class does the
 * work.
 */
#include "parsers/nvme/GetFeature_NVMe_WriteAtomicity.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

const Base::FieldRow Rows[] = {
    {"Disable Normal,", 0, 1},
};
// Same bit as in Rows, so both agree.
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::WriteAtomicityDisableNormal, 0, 1},
};
} // namespace

GetFeature_NVMe_WriteAtomicity::GetFeature_NVMe_WriteAtomicity(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 10, "Write Atomicity", Rows, Attributes)
{
}

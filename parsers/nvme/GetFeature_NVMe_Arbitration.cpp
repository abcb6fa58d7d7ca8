/*
 * Maps completion dword 0 of feature 1 to table rows and device attributes through two constant
 * tables, which the base class's SetData decodes.
 */
#include "parsers/nvme/GetFeature_NVMe_Arbitration.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

// The burst is the raw 3-bit field, not the burst size it encodes.
const Base::FieldRow Rows[] = {
    {"Arbitration Burst,", 0, 3},
    {"Low Priority Weight,", 8, 8},
    {"Medium Priority Weight,", 16, 8},
    {"High Priority Weight,", 24, 8},
};
// Uses the same bit ranges as Rows: 20100803h gives burst 3, low 8, medium 16 and high 32.
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::ArbitrationBurst, 0, 3},
    {&DevAttr::HighPriorityWeightArbitration, 24, 8},
    {&DevAttr::MediumPriorityWeightArbitration, 16, 8},
    {&DevAttr::LowPriorityWeightArbitration, 8, 8},
};
} // namespace

GetFeature_NVMe_Arbitration::GetFeature_NVMe_Arbitration(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 1, "Arbitration", Rows, Attributes)
{
}

#include "parsers/nvme/GetFeature_NVMe_InterruptCoalescing.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

// Both as stored: the threshold stays zero-based, the time in 100 microsecond units.
const Base::FieldRow Rows[] = {
    {"Aggregation Threshold,", 0, 8},
    {"Aggregation Time,", 8, 8},
};
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::AggregationThreshold, 0, 8},
    {&DevAttr::AggregationTime, 8, 8},
};
} // namespace

GetFeature_NVMe_InterruptCoalescing::GetFeature_NVMe_InterruptCoalescing(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 8, "Interrupt Coalescing", Rows, Attributes)
{
}

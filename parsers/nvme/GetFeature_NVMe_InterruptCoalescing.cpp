#include "parsers/nvme/GetFeature_NVMe_InterruptCoalescing.h"

#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"

namespace
{
using Base = GetFeature_NVMe;

// Both as stored: the threshold stays zero-based, the time in 100 microsecond units.
const Base::FieldRow Rows[] = {
    {"Aggregation Threshold,", 0, 8},
    {"Aggregation Time,", 8, 8},
};
} // namespace

GetFeature_NVMe_InterruptCoalescing::GetFeature_NVMe_InterruptCoalescing(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 8, 0, 0)
{
}

GetFeature_NVMe_InterruptCoalescing::~GetFeature_NVMe_InterruptCoalescing() = default;

std::string GetFeature_NVMe_InterruptCoalescing::GetDisplayName()
{
    return "Interrupt Coalescing";
}

void GetFeature_NVMe_InterruptCoalescing::SetData()
{
    if (table == nullptr)
        return;
    const uint32_t dword0 = CompletionDword0();
    const FieldAttribute attributes[] = {
        {&DeviceManagement::DevAttr::AggregationThreshold, 0, 8},
        {&DeviceManagement::DevAttr::AggregationTime, 8, 8},
    };
    StoreFieldAttributes(attributes, dword0);
    AddOpeningRows(dword0);
    AddFieldRows(Rows, dword0);
}

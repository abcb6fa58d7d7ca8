#include "parsers/nvme/GetFeature_NVMe_ErrorRecovery.h"

#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"

namespace
{
using Base = GetFeature_NVMe;

// The count of 100 ms units as stored; bit 16 (deallocated or unwritten block error) is not
// part of it.
const Base::FieldRow Rows[] = {
    {"Time Limited Error Recovery (100 ms),", 0, 16},
};
} // namespace

GetFeature_NVMe_ErrorRecovery::GetFeature_NVMe_ErrorRecovery(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 5, 0, 0)
{
}

GetFeature_NVMe_ErrorRecovery::~GetFeature_NVMe_ErrorRecovery() = default;

std::string GetFeature_NVMe_ErrorRecovery::GetDisplayName()
{
    return "Error Recovery";
}

void GetFeature_NVMe_ErrorRecovery::SetData()
{
    if (table == nullptr)
        return;
    const uint32_t dword0 = CompletionDword0();
    const FieldAttribute attributes[] = {
        {&DeviceManagement::DevAttr::TimeLimitedErrorRecovery, 0, 16},
    };
    StoreFieldAttributes(attributes, dword0);
    AddOpeningRows(dword0);
    AddFieldRows(Rows, dword0);
}

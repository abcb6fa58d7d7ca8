#include "parsers/nvme/GetFeature_NVMe_AsyncEventConfig.h"

#include "core/Attribute.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"

namespace
{
using Base = GetFeature_NVMe;

// The critical-warning events are bits 7:0; bits 8 and up enable other notices (namespace
// attributes, firmware activation, ...), which are no critical warnings.
const Base::FieldRow Rows[] = {
    {"SMART / Health Critical Warnings,", 0, 8},
};
} // namespace

GetFeature_NVMe_AsyncEventConfig::GetFeature_NVMe_AsyncEventConfig(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 11, 0, 0)
{
}

GetFeature_NVMe_AsyncEventConfig::~GetFeature_NVMe_AsyncEventConfig() = default;

std::string GetFeature_NVMe_AsyncEventConfig::GetDisplayName()
{
    return "Async Event Config";
}

void GetFeature_NVMe_AsyncEventConfig::SetData()
{
    if (table == nullptr)
        return;
    const uint32_t dword0 = CompletionDword0();
    StoreAttribute(new Attribute(DeviceManagement::DevAttr::AsynchronousEventConfiguration, dword0));
    AddOpeningRows(dword0);
    AddFieldRows(Rows, dword0);
}

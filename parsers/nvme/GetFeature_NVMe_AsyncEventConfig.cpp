#include "parsers/nvme/GetFeature_NVMe_AsyncEventConfig.h"

#include "devicemanagement/DevAttr.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
using Base = GetFeature_NVMe;

// The critical-warning events are bits 7:0; bits 8 and up enable other notices (namespace
// attributes, firmware activation, ...), which are no critical warnings.
const Base::FieldRow Rows[] = {
    {"SMART / Health Critical Warnings,", 0, 8},
};
const Base::FieldAttribute Attributes[] = {
    {&DevAttr::AsynchronousEventConfiguration, 0, 32},
};
} // namespace

GetFeature_NVMe_AsyncEventConfig::GetFeature_NVMe_AsyncEventConfig(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 11, "Async Event Config", Rows, Attributes)
{
}

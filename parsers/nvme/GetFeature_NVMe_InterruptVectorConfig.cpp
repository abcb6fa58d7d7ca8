#include "parsers/nvme/GetFeature_NVMe_InterruptVectorConfig.h"

namespace
{
using Base = GetFeature_NVMe;

const Base::FieldRow Rows[] = {
    {"Interrupt Vector,", 0, 16},
    {"Coalescing Disable,", 16, 1},
};
} // namespace

// Command dword 11 is 0: the configuration of interrupt vector 0.
GetFeature_NVMe_InterruptVectorConfig::GetFeature_NVMe_InterruptVectorConfig(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 9, "Interrupt Vector Config", Rows)
{
}

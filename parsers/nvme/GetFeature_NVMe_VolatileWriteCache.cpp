#include "parsers/nvme/GetFeature_NVMe_VolatileWriteCache.h"

#include "core/TextTable.h"

namespace
{
using Base = GetFeature_NVMe;

const Base::FieldRow Rows[] = {
    {"Volatile Write Cache Enable,", 0, 1},
};
} // namespace

GetFeature_NVMe_VolatileWriteCache::GetFeature_NVMe_VolatileWriteCache(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 6, 0, 0)
{
}

GetFeature_NVMe_VolatileWriteCache::~GetFeature_NVMe_VolatileWriteCache() = default;

std::string GetFeature_NVMe_VolatileWriteCache::GetDisplayName()
{
    return "Volatile Write Cache";
}

void GetFeature_NVMe_VolatileWriteCache::SetData()
{
    ShowFields(Rows);
}

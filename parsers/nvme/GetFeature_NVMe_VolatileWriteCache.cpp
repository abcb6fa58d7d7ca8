/*
 * Declares the enable bit, bit 0, as one field row and lets the base class read and print it.
 */
#include "parsers/nvme/GetFeature_NVMe_VolatileWriteCache.h"

namespace
{
using Base = GetFeature_NVMe;

const Base::FieldRow Rows[] = {
    {"Volatile Write Cache Enable,", 0, 1},
};
} // namespace

GetFeature_NVMe_VolatileWriteCache::GetFeature_NVMe_VolatileWriteCache(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, 6, "Volatile Write Cache", Rows)
{
}

/*
 * Frees the clones held by a change record: both device lists first, then both maps with their
 * partitions and device keys. A pointer may sit in one container only, or it would be deleted
 * twice.
 */
#include "devicemanagement/DeviceChanges.h"

#include "devicemanagement/Device.h"
#include "devicemanagement/Partition.h"

namespace DeviceManagement
{

namespace
{

void DeletePartitionMap(std::map<Device*, std::vector<Partition*>>& map)
{
    for (auto& [device, partitions] : map)
    {
        for (Partition* partition : partitions)
            delete partition;
        delete device;
    }
    map.clear();
}

} // namespace

DeviceChanges::DeviceChanges() = default;

DeviceChanges::~DeviceChanges()
{
    for (Device* device : AddedDevices)
        delete device;
    for (Device* device : RemovedDevices)
        delete device;
    DeletePartitionMap(AddedPartitions);
    DeletePartitionMap(RemovedPartitions);
}

} // namespace DeviceManagement

#pragma once

#include <map>
#include <vector>

namespace DeviceManagement
{

class Device;
class Partition;

// What a rescan found changed since the scan before it: clones of the devices that came and
// went, and per device clone the clones of the partitions it gained or lost. The record owns
// every clone, the map keys included.
class DeviceChanges
{
public:
    DeviceChanges();
    ~DeviceChanges();
    DeviceChanges(const DeviceChanges&) = delete;
    DeviceChanges& operator=(const DeviceChanges&) = delete;

    std::vector<Device*> AddedDevices;
    std::vector<Device*> RemovedDevices;
    std::map<Device*, std::vector<Partition*>> AddedPartitions;
    std::map<Device*, std::vector<Partition*>> RemovedPartitions;
};

} // namespace DeviceManagement

using DeviceManagement::DeviceChanges;

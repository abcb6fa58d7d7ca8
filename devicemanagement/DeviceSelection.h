#pragma once

#include <vector>

namespace DeviceManagement
{

class Device;
class Partition;

// The devices and partitions the subjects of a request message select: clones the selection
// owns and deletes with itself.
class DeviceSelection
{
public:
    DeviceSelection();
    ~DeviceSelection();
    DeviceSelection(const DeviceSelection&) = delete;
    DeviceSelection& operator=(const DeviceSelection&) = delete;

    std::vector<Device*> devices;
    std::vector<Partition*> partitions;
};

} // namespace DeviceManagement

using DeviceManagement::DeviceSelection;

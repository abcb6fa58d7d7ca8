/*
 * Deletes every device and partition still listed when the selection ends, so a pointer may be
 * listed only once.
 */
#include "devicemanagement/DeviceSelection.h"

#include "devicemanagement/Device.h"
#include "devicemanagement/Partition.h"

namespace DeviceManagement
{

DeviceSelection::DeviceSelection() = default;

DeviceSelection::~DeviceSelection()
{
    for (Device* device : devices)
        delete device;
    for (Partition* partition : partitions)
        delete partition;
}

} // namespace DeviceManagement

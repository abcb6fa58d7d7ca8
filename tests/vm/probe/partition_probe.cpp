// The partition probe of the device layer, run by the VM check of partitions: one scan with
// partitions on (the shipped program scans without them), then one line per partition of every
// device, tab-separated: device path, partition path, file-system type, free bytes, total bytes,
// "os" or "-". The test-folder mounts are made and undone by the scan and the queries
// themselves, exactly as the program makes them.
#include <iostream>
#include <vector>

#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"

int main()
{
    DeviceManagement::DeviceOptions options;
    options.IdentifyDevices = true;
    options.ScanPartitions = true;
    options.ScanNVMeAdapters = true;
    options.ScanLsiAdapters = false;
    DeviceManagement::AdapterManager manager(options);
    manager.Scan(options);
    std::vector<DeviceManagement::Device*> devices;
    manager.GetDeviceCollection()->GetDevices(devices);
    int count = 0;
    for (const DeviceManagement::Device* device : devices)
    {
        if (device == nullptr)
            continue;
        for (const DeviceManagement::Partition* partition : device->GetPartitions())
        {
            if (partition == nullptr)
                continue;
            std::cout << device->GetStringAttribute(DeviceManagement::DevAttr::DevicePath) << '\t' << partition->GetPath() << '\t'
                      << partition->GetFileSystem() << '\t' << partition->GetFreeSpace() << '\t'
                      << partition->GetLogicalSize() << '\t' << (partition->IsOSPartition() ? "os" : "-") << '\n';
            ++count;
        }
    }
    std::cout << "partitions: " << count << '\n';
    return 0;
}

// scan_dump: runs one device scan the way the program entry does and prints what it found, for
// test rigs that check discovery before the front end exists.
//
//   scan_dump [--root DIR] [--no-identify] [--no-nvme] [--no-lsi] [--usb] [--partitions]
//             [--log FILE] [--out FILE] [--attributes]
//
// Standard output: the drive list as "-drive_list" writes it, a blank line, then one line per
// device with its index, device path, command path type, command sets, adapter identifier and
// Lun; with --attributes every attribute of every device follows. --out FILE also writes the drive
// list to FILE. Exit status 0, 1 when the list file cannot be written, 2 for a bad argument.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "devicemanagement/Partition.h"

using namespace DeviceManagement;

namespace
{

int Usage()
{
    std::cerr << "usage: scan_dump [--root DIR] [--no-identify] [--no-nvme] [--no-lsi] [--usb] [--partitions]"
                 " [--log FILE] [--out FILE] [--attributes]\n";
    return 2;
}

std::string CommandSetNames(const Device& device)
{
    std::string names;
    for (const auto& [name, set] : device.GetCommandSets())
        names += (names.empty() ? "" : " ") + name;
    return names;
}

std::string AdapterOf(const Device& device)
{
    const auto* adapter = dynamic_cast<const Adapter*>(device.GetParent());
    return adapter != nullptr ? adapter->GetIdentifier() : "";
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    std::string logFile;
    std::string outFile;
    bool attributes = false;

    // The program entry's scan: identification, NVMe and LSI adapters on, partitions off.
    DeviceOptions options;
    options.IdentifyDevices = true;
    options.ScanNVMeAdapters = true;
    options.ScanLsiAdapters = true;
    options.ScanPartitions = false;
    options.LsiLibraryPaths.push_back("/usr/lib/libLSI.AdapterAPI.so.4.02");

    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        if (arg == "--root")
        {
            if (!value(root))
                return Usage();
        }
        else if (arg == "--log")
        {
            if (!value(logFile))
                return Usage();
        }
        else if (arg == "--out")
        {
            if (!value(outFile))
                return Usage();
        }
        else if (arg == "--no-identify")
            options.IdentifyDevices = false;
        else if (arg == "--no-nvme")
            options.ScanNVMeAdapters = false;
        else if (arg == "--no-lsi")
            options.ScanLsiAdapters = false;
        else if (arg == "--usb")
            options.ScanUsbDrives = true;
        else if (arg == "--partitions")
            options.ScanPartitions = true;
        else if (arg == "--attributes")
            attributes = true;
        else
            return Usage();
    }

    std::unique_ptr<Logger> logger;
    if (!logFile.empty())
    {
        logger = std::make_unique<Logger>(logFile, true);
        Logger::SetInstance(logger.get());
        Logger::SetLevel(LogDebug);
    }

    int status = 0;
    {
        AdapterManager manager(options, DiscoveryFileSystem(root));
        manager.Scan(options);
        const DeviceCollection& collection = *manager.GetDeviceCollection();

        std::cout << collection.ToDelimitedText(",", true) << "\n\n";
        for (const Device* device : collection.GetDeviceList())
        {
            std::cout << device->GetInt32Attribute(DevAttr::Index) << ","
                      << device->GetStringAttribute(DevAttr::DevicePath) << "," << device->GetCommandPathType() << ","
                      << CommandSetNames(*device) << "," << AdapterOf(*device) << ","
                      << device->GetInt32Attribute(DevAttr::Lun) << "\n";
        }
        if (attributes)
        {
            for (const Device* device : collection.GetDeviceList())
            {
                std::cout << "\nDevice " << device->GetInt32Attribute(DevAttr::Index) << "\n";
                for (const Attribute* attribute : *device->GetAttributes())
                    std::cout << "  " << attribute->GetName() << " = " << attribute->ToText() << "\n";
                for (const Partition* partition : device->GetPartitions())
                    std::cout << "  Partition: " << partition->GetPath() << (partition->IsOSPartition() ? " (OS)" : "")
                              << "\n";
            }
        }
        if (!outFile.empty() && !collection.WriteDeviceTable(outFile, ",", false))
        {
            std::cerr << "scan_dump: cannot write " << outFile << "\n";
            status = 1;
        }
    }
    Logger::SetInstance(nullptr);
    return status;
}

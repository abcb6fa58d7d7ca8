#include "cli/ExitStatus.h"
#include "cli/FeatureRegistry.h"
#include "cli/ProgramConstants.h"
#include "cli/RunGuarded.h"
#include "cli/ToolInfo.h"
#include "cli/ZydCLI.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "program/FeatureTable.h"

int main(int argc, char** argv)
{
    DeviceOptions deviceOptions;
    deviceOptions.IdentifyDevices = true;
    deviceOptions.ScanPartitions = false;
    deviceOptions.ScanNVMeAdapters = true;
    deviceOptions.ScanLsiAdapters = true;
    deviceOptions.LsiLibraryPaths.push_back("/usr/lib/libLSI.AdapterAPI.so.4.02");

    ToolInfo toolInfo;
    toolInfo.productName = ProgramConstants::ProductName;
    toolInfo.version = ProgramConstants::Version;
    toolInfo.programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    toolInfo.customerName = "";
    toolInfo.bannerMode = 2;
    toolInfo.licenseMode = 1;
    toolInfo.description = ProgramConstants::Description;
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::SSCEnabled));
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::SataNegotiatedSpeed));
    toolInfo.driveInfoAttributes.Add(new Attribute(DeviceManagement::DevAttr::PhyConfig));

    FeatureTable::ConnectFrontEnd();
    FeatureRegistry registry(FeatureTable::Rows());

    // An exception that escapes the run (a failed allocation, a library's error) ends it with a
    // status line and an exit status, as every other failure does, never with an abort.
    const int status = RunGuarded([&] {
        ZydCLI cli(&deviceOptions, &registry, &toolInfo);
        return cli.runCLI(argc, argv);
    });
    return ToExitStatus(status);
}

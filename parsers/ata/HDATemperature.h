#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "parsers/ata/SctTableDisplay.h"

// SCT data table 0002h, the temperature history table of the ATA standard: its header fields
// ("-hda_temp"). The circular buffer of temperatures after offset 34 is not shown. Open to every
// drive of the maker that passes the SCT checks.
class HDATemperature : public SctTableDisplay
{
public:
    static constexpr int32_t TableId = 0x0002;

    explicit HDATemperature(DeviceManagement::Device* device);

    // Empties the table, adds the header "Field,Value" and the rows of the table read.
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // The run shared by the command line and the message handler: 246 without a selected drive;
    // the table printed (with a front end and no file), written to the file (122 when that
    // fails) or put into the context's reply.
    static FeatureStatus Runner(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                ZydCLI* cli, RunnerContext* context, bool driveSelected);

    // ---- Message interface (the command line never calls it) ----
    // The descriptor; null when the drive cannot read the table (45, 97, 118). The caller owns it.
    static XmlMessaging::Object* DescribeMethod(DeviceManagement::Device* device);
    // One device (else 246); the request's "file" property names the optional output file.
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);
};

/*
 * Switches spread spectrum clocking on or off for two kinds of drive that take different action
 * codes. The constructor sets the function code, and Initialize then picks the action code or
 * refuses the drive. The command line and SetCimProperty both go through Run, which applies the
 * saves check where it is due. On the SATA product line a passing command is followed by COMINIT.
 */
#include "features/settings/SCT_SSC.h"

#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/SCT_COMINIT.h"
#include "products/Products.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SCT_SSC";
const char* const EnableOption = "-enable_ssc";
const char* const DisableOption = "-disable_ssc";
// The first Azdrel firmware that takes the C60Eh form.
const char* const AzdrelFirmwareLevel = "QVM";

} // namespace

SCT_SSC::SCT_SSC(Device* boundDevice, bool enable, FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks)
{
    sectorsPerRead = 0;
    functionCode = enable ? 0x0001 : 0x0000;
    // The action code depends on the drive, so it is chosen in this call; a drive that is refused
    // gets none.
    SCT_SSC::Initialize();
}

SCT_SSC::~SCT_SSC() = default;

void SCT_SSC::Initialize()
{
    // SCT's checks go first. The product and firmware are looked at only if these leave the status
    // Ready, so an earlier refusal is kept.
    SCT::Initialize();
    if (GetStatus() == Status::Ready)
    {
        if (IsSataProductLine())
        {
            actionCode = SataLineAction;
        }
        else if (device->GetStringAttribute(DevAttr::Product) == PRODUCTS::Azdrel)
        {
            // Only the first three characters count, compared by character code: "QVL" sorts below
            // "QVM" and is refused, while "QVM" and "QVN" pass. A shorter text such as "QV", or an
            // empty one, also sorts below and is refused.
            const std::string level = device->GetStringAttribute(DevAttr::Firmware).substr(0, 3);
            if (level.compare(AzdrelFirmwareLevel) < 0)
                SetStatus(Status::FeatureNotSupported);
            else
                actionCode = AzdrelAction;
        }
        else
        {
            SetStatus(Status::FeatureNotSupported);
        }
    }
    LogInitialized(SourceName);
}

bool SCT_SSC::Execute()
{
    if (!SCT::Execute())
        return false;
    // The Azdrel form returns true without a COMINIT, so this test must stay in step with the
    // choice of action code in Initialize.
    if (IsSataProductLine())
        SCT_COMINIT::Follow(device);
    return true;
}

// The status is tested before the product line, so a command that Initialize refused asks for no
// saves check. The caller learns through executed whether there is a result to report.
FeatureStatus SCT_SSC::Run(bool& executed)
{
    // Only the SATA product line counts SCT saves; the Azdrel form skips the check.
    return ExecuteAfterSavesCheck(GetStatus() == Status::Ready && IsSataProductLine(), executed);
}

CLIParser* SCT_SSC::GetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter(
        EnableOption, CLIType::Flag, CLIGroup::Feature,
        "Enable the drive's spread spectrum clocking (SSC) feature. Word 129, bit 1 of Identify Device data will "
        "report 1 when SSC is enabled. For the setting to take effect the drive will need to be power cycled.",
        std::string("-drive_index 1 ") + EnableOption));
    parser->AddParameter(new CLIParameter(
        DisableOption, CLIType::Flag, CLIGroup::Feature,
        "Disable the drive's spread spectrum clocking feature. Word 129, bit 1 of Identify Device data will report 0 "
        "when SSC is disabled. For the setting to take effect the drive will need to be power cycled.",
        std::string("-drive_index 1 ") + DisableOption));
    return parser;
}

int SCT_SSC::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    // Either option is enough. The second test runs only when the first fails, and the code below
    // relies on one of them having accepted cli and the device list.
    if (!SelectedDrive::NamedByOption(cli, EnableOption, devices) &&
        !SelectedDrive::NamedByOption(cli, DisableOption, devices))
        return ZydCLI::PrintStatus(Status::InvalidArguments);

    // With both options present this is true and SSC is enabled; false means that only the disable
    // option was given.
    const bool enable = cli->IsPresent(EnableOption);
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                enable ? "-enable_ssc option given." : "-disable_ssc option given.");
    const char* action = enable ? "Enable" : "Disable";

    SCT_SSC command(devices.front(), enable, nullptr);
    bool executed = false;
    const FeatureStatus status = command.Run(executed);
    // Without this test, a command held back before execution would be reported as a failed
    // change; its status is still printed below.
    if (executed)
    {
        WriteMarkupText(std::cout, action);
        if (status != Status::Success)
            std::cout << " SSC failed!" << std::endl;
        else
            std::cout << " SSC succeeded.\nPower cycle the drive for changes to take effect." << std::endl;
    }
    return ZydCLI::PrintStatus(status);
}

XmlMessaging::Property* SCT_SSC::GetCimProperty(void*, const Attribute& key, Device* device)
{
    // The false only fills the constructor's parameter, as the text comes from the device
    // attribute that key names. The key is captured by reference, so the function must be used
    // before this call returns.
    return ReadinessProperty(
        key, device, [device] { return std::make_unique<SCT_SSC>(device, false, nullptr); },
        [device, &key] { return std::string(device->GetBoolAttribute(key) ? "True" : "False"); });
}

FeatureStatus SCT_SSC::SetCimProperty(XmlMessaging::Property* property, Device* device)
{
    // The order matters: the null tests protect the two uses of property that follow.
    if (property == nullptr || device == nullptr || property->GetProperty("name") != "SSCEnabled" ||
        property->Value.empty())
        return Status::InvalidArguments;
    // Letter case is ignored, so "TRUE" enables and "False" disables. A value such as "1" or "yes"
    // matches neither word and is refused below instead of being taken as false.
    const bool enable = EqualsNoCase(property->Value, "true");
    if (!enable && !EqualsNoCase(property->Value, "false"))
        return Status::InvalidArguments;
    Logger::Log(SourceName, __LINE__, "SetCimProperty", LogInfo,
                enable ? "SSCEnabled=true given." : "SSCEnabled=false given.");
    SCT_SSC command(device, enable, nullptr);
    bool executed = false;
    const FeatureStatus status = command.Run(executed);
    // On any other status the element is left unmarked, so the caller is not told to power cycle
    // for a change that did not pass.
    if (status == Status::Success)
        property->SetProperty("powercycle", "True");
    return status;
}

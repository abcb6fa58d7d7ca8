#include "parsers/ata/SmartParser.h"

#include <iostream>

#include <boost/property_tree/ptree.hpp>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "parsers/ata/SmartParserCore_ATA.h"
#include "parsers/ata/SmartParserCore_NVMe.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "SmartParser";

bool FirstIsTrue(const AttributeCollection* attributes, const Attribute& key)
{
    for (const Attribute* attribute : attributes->GetItems())
    {
        if (attribute != nullptr && attribute->GetName() == key.GetName())
            return attribute->GetBool();
    }
    return false;
}
} // namespace

SmartParser::SmartParser(DeviceManagement::Device* device) : Parser(device)
{
    SmartParser::Initialize();
}

SmartParser::~SmartParser()
{
    delete reader;
}

void SmartParser::Initialize()
{
    delete reader;
    reader = nullptr;
    FeatureStatus status = 1;
    if (device == nullptr || !device->TestDevice())
        status = 4;
    else if (FirstIsTrue(device->GetAttributes(), DevAttr::RAID))
        status = 97;
    else if (DeviceManagement::Drive::GetDeviceFault(device))
        status = 189;
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        status = 253;
    if (status == 1)
    {
        if (ataCommandSet != nullptr || smartCommandSet != nullptr)
            reader = new SmartParserCore_ATA(device);
        else if (nvmeCommandSet != nullptr)
            reader = new SmartParserCore_NVMe(device);
        status = reader != nullptr ? reader->GetStatus() : 118;
    }
    SetStatus(status);
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + std::to_string(GetStatus()) + ".");
}

bool SmartParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    ResetTable();
    if (reader == nullptr)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
        SetStatus(4);
        SetState(FeatureState::Failed);
        return false;
    }
    reader->Execute();
    SetStatus(reader->GetStatus());
    SetState(reader->GetState());
    if (GetState() != FeatureState::Passed)
        return false;
    table->AddRows(*reader->GetTable());
    return true;
}

void SmartParser::ToPropertyTree(boost::property_tree::ptree& tree)
{
    boost::property_tree::ptree& data = tree.add("data", "");
    if (reader != nullptr)
        reader->ToPropertyTree(data);
}

void SmartParser::GetAttributes(SmartParserCore::AttributeMap& attributes) const
{
    if (reader != nullptr)
        reader->GetAttributes(attributes);
}

int32_t SmartParser::GetHealth() const
{
    return reader != nullptr ? reader->GetHealth() : 0;
}

int32_t SmartParser::GetLife() const
{
    return reader != nullptr ? reader->GetLife() : 0;
}

CLIParser* SmartParser::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Display selected drive's SMART data to the screen.", example);
    parameter->AddArgument("[filename]",
                           "(Optional)  Save the SMART data to the given file. Data is saved in CSV format.");
    parameter->AddExample(example + " smartData.csv");
    parser->AddParameter(parameter);
    return parser;
}

int SmartParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr || !cli->IsDriveSelected() || !cli->IsPresent(OptionName))
        return ZydCLI::PrintStatus(73);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    if (values.size() > 1)
    {
        std::cout << "Error: Too many arguments given for -smart. See -help for proper usage." << "\n";
        return ZydCLI::PrintStatus(73);
    }
    if (devices.empty() || devices.front() == nullptr)
        return ZydCLI::PrintStatus(246);
    const std::string fileName = values.empty() ? "" : values.front();

    auto* parser = new SmartParser(devices.front());
    FeatureStatus status = parser->GetStatus();
    if (status == 1 && parser->Execute())
    {
        status = parser->GetStatus();
        if (!fileName.empty())
        {
            Logger::Log(SourceName, __LINE__, "RunCLI", LogDebug, "Saving SMART to: " + fileName);
            const bool saved = parser->WriteDelimited(fileName, ",");
            WriteMarkupText(std::cout, (saved ? "Successfully saved data to: " : "Failed to save data to: ") + fileName);
            std::cout << "\n";
            // A save that did not happen is a failed run: scripts trust the exit status.
            if (!saved)
                status = 122;
        }
        else
        {
            parser->SetColumnWidth(1, 0);
            parser->SetColumnWidth(2, 0);
            std::cout << "\n";
            WriteMarkupText(std::cout, parser->ToText(false, false));
            std::cout << "\n\n";
        }
        std::cout.flush();
    }
    else
    {
        status = parser->GetStatus();
    }
    delete parser;
    return ZydCLI::PrintStatus(status);
}

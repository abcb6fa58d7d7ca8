/*
 * Checks one drive, picks the reader that suits its command set and passes that reader's results
 * to the command line and the message interface. Initialize makes a reader only for a drive that
 * passed the checks, and Execute needs that reader, so callers test for Ready first. The
 * attributes stay with the reader: what GetAttributes hands out must be used before the parser is
 * run again, initialized again or destroyed. RunCLI serves one selected drive, while
 * HandleCimMessage goes through the devices it is given and also sends notifications.
 */
#include "parsers/ata/SmartParser.h"

#include <iostream>

#include <boost/property_tree/ptree.hpp>

#include "cli/CLIParameter.h"
#include "cli/FeatureCallbacks.h"
#include "cli/MessageInterface.h"
#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "core/XmlSubject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "parsers/ata/OptionEntry.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartParserCore_ATA.h"
#include "parsers/nvme/SmartParserCore_NVMe.h"

namespace DevAttr = DeviceManagement::DevAttr;

namespace
{
const char* const SourceName = "SmartParser";

// Matches by name only, and the first match decides: if it holds false, a later attribute of the
// same name is not looked at. Null entries are skipped and no match gives false. The collection
// itself must not be null.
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
    // Initialize can run more than once, so the old reader goes first. The pointer must be cleared
    // as well, because a failed check below makes no new reader and the destructor would then
    // delete the old one a second time.
    delete reader;
    reader = nullptr;
    FeatureStatus status = Status::Ready;
    // The first check that matches decides the status, so a RAID volume with a device fault
    // reports RaidVolume. The null test has to stay in front, since the later branches use the
    // device.
    if (device == nullptr || !device->TestDevice())
        status = Status::CommunicationFailed;
    else if (FirstIsTrue(device->GetAttributes(), DevAttr::RAID))
        status = Status::RaidVolume;
    else if (DeviceManagement::Drive::GetDeviceFault(device))
        status = Status::DeviceFault;
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        status = Status::DisableLogical;
    if (status == Status::Ready)
    {
        // The ATA reader wins when a drive offers both kinds of command set.
        if (ataCommandSet != nullptr || smartCommandSet != nullptr)
            reader = new SmartParserCore_ATA(device);
        else if (nvmeCommandSet != nullptr)
            reader = new SmartParserCore_NVMe(device);
        // The status comes from the new reader, so a reader that could not get ready is reported
        // as such. With neither kind of command set there is no reader and the feature is not
        // supported.
        status = reader != nullptr ? reader->GetStatus() : Status::FeatureNotSupported;
    }
    SetStatus(status);
    LogInitialized(SourceName);
}

bool SmartParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    ResetTable();
    // No reader means Initialize did not get through. The status set here replaces its more exact
    // one, such as RaidVolume or DeviceFault, which is why RunCLI and HandleCimMessage call
    // Execute only when the status is Ready.
    if (reader == nullptr)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    reader->Execute();
    // Status and state are taken over before the state is tested, so that after a failed run the
    // caller sees the reader's reason, for example SmartThresholdsFailed.
    SetStatus(reader->GetStatus());
    SetState(reader->GetState());
    if (GetState() != FeatureState::Passed)
        return false;
    table->AddRows(*reader->GetTable());
    return true;
}

void SmartParser::ToPropertyTree(boost::property_tree::ptree& tree)
{
    // The "data" node is added even without a reader and then stays empty.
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
    // Zero stands for no reader at all; a reader itself starts at 100.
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
    // Gives "-drive_index 1 -smart smartData.csv", the first example with a file name after it.
    parameter->AddExample(example + " smartData.csv");
    parser->AddParameter(parameter);
    return parser;
}

// No value prints the table on the console, one value names the file to save to, and more than one
// is refused. Each early return comes before the parser is made, so there is nothing to free on
// those paths.
int SmartParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    if (values.size() > 1)
    {
        std::cout << "Error: Too many arguments given for -smart. See -help for proper usage."
                  << "\n";
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    }
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    const std::string fileName = values.empty() ? "" : values.front();

    auto* parser = new SmartParser(device);
    FeatureStatus status = parser->GetStatus();
    // Execute runs only on a Ready parser. The else branch therefore serves two cases: a failed
    // check, where the status is still the one from Initialize, and a failed run, where it is the
    // one Execute left.
    if (status == Status::Ready && parser->Execute())
    {
        status = parser->GetStatus();
        if (!fileName.empty())
        {
            Logger::Log(SourceName, __LINE__, "RunCLI", LogDebug, "Saving SMART to: " + fileName);
            const bool saved = parser->WriteDelimited(fileName, ",");
            WriteMarkupText(std::cout,
                            (saved ? "Successfully saved data to: " : "Failed to save data to: ") + PrintableText(fileName));
            std::cout << "\n";
            // A save that did not happen is a failed run: scripts trust the exit status.
            if (!saved)
                status = Status::FileWriteFailed;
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
    // The status was copied out above, so the parser can go before it is printed.
    delete parser;
    return ZydCLI::PrintStatus(status);
}

// ---- Message interface ----

XmlMessaging::Object* SmartParser::GetCimMethod(DeviceManagement::Device* device)
{
    // Without a device there is nothing to probe and the descriptor is returned unconditionally.
    if (device != nullptr)
    {
        // Constructing the probe runs the checks of Initialize but reads no SMART attributes. Only
        // the two statuses below hide the method; a drive with a fault or a failed connection
        // still gets its descriptor.
        const SmartParser probe(device);
        if (probe.GetStatus() == Status::RaidVolume || probe.GetStatus() == Status::FeatureNotSupported)
            return nullptr;
    }
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("SmartParser", "SMART Details", "standard", "device");
    MessageInterface::AddOutputList(*descriptor, "table");
    return descriptor;
}

XmlMessaging::Subject* SmartParser::AddCimSubject()
{
    auto* subject = new XmlMessaging::Subject();
    subject->SetProperty("name", "SMART Details");
    subject->SetProperty("description", "blah blah blah SMART");
    subject->SetProperty("cimClass", "SMARTAttribute");
    auto* input = new XmlMessaging::Object();
    input->SetProperty("name", "VexelSSD");
    input->SetProperty("required", "False");
    input->SetProperty("direction", "i");
    subject->Objects.push_back(input);
    auto* details = new XmlMessaging::List();
    details->SetProperty("name", "SMARTDetails");
    details->SetProperty("displayName", "SMART Details");
    details->SetProperty("type", "table");
    details->SetProperty("direction", "o");
    details->SetProperty("cimClass", "SMARTAttribute");
    subject->Lists.push_back(details);
    return subject;
}

XmlMessaging::List* SmartParser::GetCimDetailsList() const
{
    auto* list = new XmlMessaging::List();
    list->SetProperty("name", "SMARTDetails");
    list->SetProperty("displayName", "SMART Details");
    list->SetProperty("type", "table");
    list->SetProperty("direction", "o");
    list->SetProperty("cimClass", "SMARTAttribute");
    list->SetProperty("uniqueId", device != nullptr ? device->GetStringAttribute(DevAttr::SerialNumber) : "");
    SmartParserCore::AttributeMap map;
    // The map only borrows the attributes. Without a reader it stays empty, and so does the list.
    GetAttributes(map);
    int row = 0;
    for (const auto& [id, attribute] : map)
    {
        if (attribute == nullptr)
            continue;
        XmlMessaging::Object* object = attribute->ToObject();
        // The counter moves only for attributes that are listed, so skipped ones leave no gap: IDs
        // 05, 09 and C2 become rows 0, 1 and 2.
        object->SetProperty("row", std::to_string(row++));
        list->Objects.push_back(object);
    }
    return list;
}

FeatureStatus SmartParser::HandleCimMessage(RunnerContext* context, XmlMessaging::Element* request,
                                            std::vector<DeviceManagement::Device*>& devices,
                                            XmlMessaging::Message*& response)
{
    // Set before the loop, so the caller gets a message even when no device completes.
    response = new XmlMessaging::Message();
    response->SetProperty("cimClass", "SMARTAttribute");
    FeatureStatus result = Status::NotRun;
    bool completed = false;
    for (DeviceManagement::Device* device : devices)
    {
        if (device == nullptr)
            continue;
        SmartParser parser(device);
        if (parser.GetStatus() == Status::Ready)
            parser.Execute();
        // With three devices that fail, succeed and fail, the result goes from the first failure
        // to Success and stays there; the third status is dropped.
        if (!completed)
            result = parser.GetStatus();
        if (parser.GetStatus() != Status::Success)
            continue;
        completed = true;
        // The list must be built inside this iteration, because the parser and the attributes it
        // reads from are destroyed at its end.
        response->Lists.push_back(parser.GetCimDetailsList());
        // A missing context drops only the notifications; the details list is already in the
        // response.
        if (context == nullptr)
            continue;
        const std::string path = "VexelSSD." + device->GetStringAttribute(DevAttr::SerialNumber);
        const Attribute health(Attribute("SmartHealth", "Smart Health", AttributeType::SInt32), parser.GetHealth());
        const Attribute life(Attribute("SmartLife", "Smart Life", AttributeType::SInt32), parser.GetLife());
        Notification healthNote(path, 1, 0, health);
        context->CallNotify(&healthNote);
        Notification lifeNote(path, 1, 0, life);
        context->CallNotify(&lifeNote);
        // The first "Current degree C" of the attributes in ID order is the drive's temperature.
        SmartParserCore::AttributeMap map;
        parser.GetAttributes(map);
        // Declared outside both loops, so at most one temperature goes out per device. The loops
        // run on after it is sent, but each later field is skipped.
        bool sent = false;
        for (const auto& [id, attribute] : map)
        {
            for (const auto& [label, value] : attribute->GetBreakdown())
            {
                if (sent || label != "Current degree C")
                    continue;
                // The breakdown holds its values as text, so the number is converted back before
                // it is sent.
                const Attribute temperature(Attribute("Temperature", "Temperature", AttributeType::SInt32),
                                            static_cast<int32_t>(ToInteger(value)));
                Notification note(path, 2, 0, temperature);
                context->CallNotify(&note);
                sent = true;
            }
        }
    }
    // Without devices the loop above did nothing and the result is still NotRun. It becomes
    // DriveNotFound only if the request holds a subject of one of the two drive classes.
    if (devices.empty() && request != nullptr)
    {
        for (XmlMessaging::Element* subject : request->Find("Subject", "", "", 1))
        {
            const std::string cimClass = subject->GetProperty("cimClass");
            if (cimClass == "VexelSSD" || cimClass == "Device")
                result = Status::DriveNotFound;
        }
    }
    // Reported once, after the last device, with the combined result.
    FeatureCallbacks::Report(context != nullptr ? context->callbacks : nullptr, 100, 0, result);
    return result;
}

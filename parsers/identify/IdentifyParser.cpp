/*
 * Picks one identify structure from the device's kind, command set and requested mode, and leaves
 * reading and formatting to a formatter object. Initialize makes the choice and records a status;
 * callers go on to Execute only when it is Ready, setting an NSID on the formatter in between if
 * one was named. Execute reads the raw block, has it turned into text and fills both the parser's
 * and the formatter's table. The command line and the message handler share this sequence and
 * differ in where the table goes: screen, file or reply.
 */
#include "parsers/identify/IdentifyParser.h"

#include <iostream>
#include <memory>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "parsers/identify/ParseIdentify_ATA.h"
#include "parsers/identify/ParseIdentify_NVMe_Controller.h"
#include "parsers/identify/ParseIdentify_NVMe_ControllerList.h"
#include "parsers/identify/ParseIdentify_NVMe_Namespace.h"
#include "parsers/identify/ParseIdentify_NVMe_NamespaceList.h"

namespace
{

using DeviceManagement::Device;
using DeviceManagement::DeviceKind;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "IdentifyParser";

const char* const IdentifyOption = "-identify";
const char* const ActiveNamespacesOption = "-identify_active_ns";
const char* const AllocatedNamespacesOption = "-identify_allocated_ns";
const char* const ControllerIdsOption = "-identify_controller_ids";
const char* const ControllerOption = "-controller";
const char* const NsidOption = "-nsid";
const char* const ExamplePrefix = "-drive_index 1 ";

const char* const StructureHeading = "Word,Description,Hex Value";
const char* const NvmeHeading = "Byte,Description,Hex Value";

void WriteLine(const std::string& text)
{
    WriteMarkupText(std::cout, text);
    std::cout << "\n";
    std::cout.flush();
}

// The "-nsid" value as the NSID the command carries: its decimal value, low 32 bits.
int32_t NsidValue(const ZydCLI& cli)
{
    // The step through uint32_t keeps the bits of NSIDs above 2147483647: 4294967295 becomes
    // FFFFFFFFh, which is -1 as an int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(ToInteger(cli.GetValue(NsidOption))));
}

// The value of the request's last Property child named `name`; "" when there is none.
std::string LastParameterValue(XmlMessaging::Element* request, const std::string& name)
{
    // Messages and objects each have their own Properties member, so the request's real type
    // decides which is read. A null request or one of another type leaves children null and yields
    // the empty string.
    const std::vector<XmlMessaging::Property*>* children = nullptr;
    if (auto* message = dynamic_cast<XmlMessaging::Message*>(request))
        children = &message->Properties;
    else if (auto* object = dynamic_cast<XmlMessaging::Object*>(request))
        children = &object->Properties;
    std::string value;
    if (children == nullptr)
        return value;
    for (const XmlMessaging::Property* property : *children)
    {
        // The loop goes on after a match, so a later duplicate wins, and an empty one clears an
        // earlier file name.
        if (property != nullptr && property->GetProperty("name") == name)
            value = property->Value;
    }
    return value;
}

} // namespace

// Construction already tests a drive and picks the formatter, so the status can be read as soon as
// the object exists.
IdentifyParser::IdentifyParser(Device* device, int32_t identifyMode) : Parser(device), mode(identifyMode)
{
    IdentifyParser::Initialize();
}

IdentifyParser::IdentifyParser(Device* device) : IdentifyParser(device, IdentifyMode::Default) {}

IdentifyParser::~IdentifyParser()
{
    // The parser owns its formatter, so a pointer taken from GetFormatter is dead once the parser
    // is gone.
    delete formatter;
    formatter = nullptr;
}

// The list structures pass a null heading and get the title row alone.
void IdentifyParser::AddTitle(const char* title, const char* heading)
{
    table->AddHeader(title, ",");
    if (heading != nullptr)
        table->AddHeader(heading, ",");
}

void IdentifyParser::Initialize()
{
    // Dropping the old formatter and rows first lets Initialize run again without a leak or a
    // second set of titles.
    delete formatter;
    formatter = nullptr;
    ResetTable();

    // This stays the result when no branch below makes a formatter, for example for an ATA drive
    // asked for a namespace list.
    FeatureStatus result = Status::FeatureNotSupported;
    if (deviceKind == DeviceKind::Drive && device != nullptr)
    {
        // The checks read the device itself, so a drive-kind device of another class is safe.
        if (!device->TestDevice())
        {
            result = Status::CommunicationFailed;
        }
        else if (device->GetBoolAttribute(DevAttr::RAID))
        {
            // Tested before the vendor attribute, so a RAID volume is reported as RaidVolume even
            // if Vexel is false as well. GetMethodDescriptor treats the two results differently.
            result = Status::RaidVolume;
        }
        else if (!device->GetBoolAttribute(DevAttr::Vexel))
        {
            result = Status::NotVendorDrive;
        }
        else if (nvmeCommandSet != nullptr)
        {
            // Without NVMe 1.2 only the default mode gets a formatter. ActiveNamespaces on such a
            // drive falls through all the branches and ends as FeatureNotSupported, as does
            // Controller mode on any NVMe drive, since that structure is read from the adapter.
            const bool nvme12 = device->GetBoolAttribute(DevAttr::NVME_1_2_Supported);
            if (mode == IdentifyMode::Default || (nvme12 && mode == IdentifyMode::Namespace))
            {
                // Default and Namespace share this formatter; they differ only in the NSID that
                // ChooseIdentify sets afterwards for Namespace.
                AddTitle("NVMe Identify Namespace", NvmeHeading);
                formatter = new ParseIdentify_NVMe_Namespace(device);
            }
            else if (nvme12 && mode == IdentifyMode::ActiveNamespaces)
            {
                AddTitle("NVMe Identify Active Namespace List", nullptr);
                formatter = new ParseIdentify_NVMe_NamespaceList(device, mode);
            }
            else if (nvme12 && mode == IdentifyMode::AllocatedNamespaces)
            {
                AddTitle("NVMe Identify Allocated Namespace List", nullptr);
                formatter = new ParseIdentify_NVMe_NamespaceList(device, mode);
            }
            else if (nvme12 && mode == IdentifyMode::AttachedControllers)
            {
                AddTitle("NVMe Identify Attached Controller List", nullptr);
                formatter = new ParseIdentify_NVMe_ControllerList(device, mode);
            }
            else if (nvme12 && mode == IdentifyMode::AllControllers)
            {
                AddTitle("NVMe Identify Controller List", nullptr);
                formatter = new ParseIdentify_NVMe_ControllerList(device, mode);
            }
        }
        else if (ataCommandSet != nullptr || smartCommandSet != nullptr)
        {
            // Reached only when there is no NVMe command set, so a device that has both NVMe and
            // SMART command sets is treated as NVMe.
            if (mode == IdentifyMode::Default)
            {
                AddTitle("ATA Identify Device", StructureHeading);
                formatter = new ParseIdentify_ATA(device);
            }
        }
    }
    else if (deviceKind == DeviceKind::Adapter && device != nullptr)
    {
        // The mode is not looked at for an adapter. ChooseIdentify passes Controller and
        // HandleMessage passes Default, and both get the controller structure.
        if (nvmeCommandSet != nullptr)
        {
            AddTitle("NVMe Identify Controller", NvmeHeading);
            formatter = new ParseIdentify_NVMe_Controller(device);
        }
    }
    else
    {
        // A null device of whatever kind also ends here, as both conditions above require a
        // device.
        result = Status::UnsupportedDeviceKind;
    }

    // Ready can come only from a formatter, because the results assigned above are all refusals. A
    // caller that sees Ready therefore knows that a formatter exists.
    if (formatter != nullptr)
        result = formatter->GetStatus();
    SetStatus(result);
    LogInitialized(SourceName);
}

bool IdentifyParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Sets status and state together and returns false, so each failing exit below leaves both
    // consistent.
    auto fail = [this](FeatureStatus status) {
        SetStatus(status);
        SetState(FeatureState::Failed);
        return false;
    };
    if (formatter == nullptr)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "IDENTIFY DEVICE failed.");
        return fail(Status::IdentifyFailed);
    }
    // Clears the formatter's rows from an earlier run, since the new text is added to that table
    // further down.
    formatter->ResetTable();

    const bool drive = deviceKind == DeviceKind::Drive;
    // Only a drive is probed again here; an adapter passes without a connection test, and any
    // other kind is refused.
    if (device == nullptr || (drive && !device->TestDevice()) || (!drive && deviceKind != DeviceKind::Adapter))
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Drive connection failed.");
        return fail(Status::CommunicationFailed);
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Drive connection successful.");
    // Refreshes the attributes the formatters read (serial, model, firmware, NVMe version).
    device->Identify();

    // Zeroed so that bytes a read leaves untouched show as 0 rather than leftover memory. The
    // failed read and the normal end must each free it.
    uint8_t* buffer = AllocZeroed(ParseIdentify::DataSize);
    if (!formatter->ReadData(buffer))
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "IDENTIFY DEVICE failed.");
        FreeBuffer(buffer);
        return fail(Status::IdentifyFailed);
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "IDENTIFY DEVICE successful. Parsing.");
    // The result is recorded on the formatter as well as on this parser, because callers can reach
    // the formatter through GetFormatter and ToPropertyTree.
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    formatter->SetStatus(Status::Success);
    formatter->SetState(FeatureState::Passed);
    // Formatted once and then split into rows twice, so both tables hold the same data from one
    // read.
    const std::string text = formatter->FormatText(buffer);
    ParseIdentify::AddRowText(*table, text);
    ParseIdentify::AddRowText(*formatter->GetTable(), text);
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
    FreeBuffer(buffer);
    return true;
}

bool IdentifyParser::ReadRawData(uint8_t* buffer, uint32_t length)
{
    // Raw reads are for drives only: an adapter is turned away here with CommunicationFailed,
    // although Execute accepts one.
    if (deviceKind != DeviceKind::Drive || device == nullptr || !device->TestDevice())
    {
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    // Every fetch may fill the whole identify structure, so a shorter buffer is never handed on.
    if (formatter != nullptr && buffer != nullptr && length >= ParseIdentify::DataSize && formatter->ReadData(buffer))
    {
        SetStatus(Status::Success);
        SetState(FeatureState::Passed);
        return true;
    }
    // A missing formatter, a null or short buffer and a failed read all end in this one status.
    SetStatus(Status::IdentifyFailed);
    SetState(FeatureState::Failed);
    return false;
}

void IdentifyParser::ToPropertyTree(boost::property_tree::ptree& tree)
{
    // Without a formatter the tree is left as it was passed in.
    if (formatter != nullptr)
        formatter->ToPropertyTree(tree);
}

// ---- Command line ----

CLIParser* IdentifyParser::GetCLI()
{
    auto* parser = new CLIParser();
    auto* identify =
        new CLIParameter(IdentifyOption, CLIType::Optional, CLIGroup::Feature,
                         "Display selected drive's Identify Device data to the screen.",
                         std::string(ExamplePrefix) + IdentifyOption);
    identify->AddArgument("[filename]",
                          "(Optional) Save the Identify Device data to the given file. Data is saved in CSV format.");
    parser->AddParameter(identify);

    // The list options are flags without a file argument. RunCLI takes a file name from
    // "-identify" alone, so these lists go to the screen.
    parser->AddParameter(new CLIParameter(ActiveNamespacesOption, CLIType::Flag, CLIGroup::Feature,
                                          "Display a list of active namespaces attached to this controller.",
                                          std::string(ExamplePrefix) + ActiveNamespacesOption));
    parser->AddParameter(new CLIParameter(AllocatedNamespacesOption, CLIType::Flag, CLIGroup::Feature,
                                          "Display a list of all allocated namespaces present in the NVM subsystem.",
                                          std::string(ExamplePrefix) + AllocatedNamespacesOption));
    auto* controllerIds = new CLIParameter(
        ControllerIdsOption, CLIType::Flag, CLIGroup::Feature,
        "Display a list of of controller identifiers in the NVM subsystem. If -nsid is used, a list of controllers "
        "attached to the specified namespace are returned.",
        std::string(ExamplePrefix) + ControllerIdsOption + " " + NsidOption + " 1");
    controllerIds->AddExample(std::string(ExamplePrefix) + ControllerIdsOption);
    parser->AddParameter(controllerIds);
    return parser;
}

namespace
{

// The identify structure the options ask for: "-identify" alone (the namespace, or one named by
// "-nsid"), with "-controller" (the controller), or one of the NVMe lists. Null when none fits,
// such as "-controller" with a value.
std::unique_ptr<IdentifyParser> ChooseIdentify(ZydCLI& cli, Device* first)
{
    std::unique_ptr<IdentifyParser> parser;
    // The first option found in this order wins: "-identify" together with "-identify_active_ns"
    // shows the plain structure and ignores the list.
    if (cli.IsPresent(IdentifyOption))
    {
        if (cli.IsPresent(ControllerOption))
        {
            if (cli.GetValues(ControllerOption).empty())
            {
                Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "NVMe Controller Identify selected.");
                // The controller is the parent of the selected device. "-nsid" plays no part here,
                // since this branch returns before it is looked at.
                parser = std::make_unique<IdentifyParser>(first->GetParent(), IdentifyMode::Controller);
            }
            return parser;
        }
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "NVMe Identify Namespace selected.");
        // Returning here skips the SetNsid step at the end, so the formatter keeps the namespace
        // it has by default.
        if (!cli.IsPresent(NsidOption))
            return std::make_unique<IdentifyParser>(first, IdentifyMode::Default);
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "A Namespace was explicitly selected.");
        parser = std::make_unique<IdentifyParser>(first, IdentifyMode::Namespace);
    }
    else if (cli.IsPresent(ActiveNamespacesOption))
    {
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "NVMe Identify Active Namespace List selected.");
        return std::make_unique<IdentifyParser>(first, IdentifyMode::ActiveNamespaces);
    }
    else if (cli.IsPresent(AllocatedNamespacesOption))
    {
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "NVMe Identify Allocated Namespace List selected.");
        return std::make_unique<IdentifyParser>(first, IdentifyMode::AllocatedNamespaces);
    }
    else if (cli.IsPresent(ControllerIdsOption))
    {
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "NVMe Identify Controller List selected.");
        if (!cli.IsPresent(NsidOption))
            return std::make_unique<IdentifyParser>(first, IdentifyMode::AllControllers);
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "A Namespace was explicitly selected.");
        parser = std::make_unique<IdentifyParser>(first, IdentifyMode::AttachedControllers);
    }
    else
    {
        return parser;
    }
    // The two modes that name a namespace take it from "-nsid".
    if (parser->GetStatus() == Status::Ready)
        parser->GetFormatter()->SetNsid(NsidValue(cli));
    // A parser that is not Ready is returned all the same, so that ReadAndShow can report why it
    // was refused.
    return parser;
}

// Reads the structure, then saves it as CSV to the file named, or prints it; the run's status.
FeatureStatus ReadAndShow(IdentifyParser& parser, const std::string& fileName)
{
    // Execute is not called unless the parser is Ready, and it leaves its own failure in the
    // status, so one return covers both cases.
    if (parser.GetStatus() != Status::Ready || !parser.Execute())
        return parser.GetStatus();
    // Kept as a copy because a failed file write changes the run's result but not the parser's own
    // status.
    FeatureStatus status = parser.GetStatus();
    if (fileName.empty())
    {
        parser.SetColumnWidth(1, 0);
        WriteMarkupText(std::cout, "\n" + parser.ToText(false, false) + "\n");
        std::cout.flush();
        return status;
    }
    Logger::Log(SourceName, __LINE__, "RunCLI", LogDebug, "Saving Identify Device data to: " + fileName);
    if (parser.WriteDelimited(fileName, ","))
    {
        WriteLine("Successfully saved data to: " + PrintableText(fileName));
    }
    else
    {
        // A file that was asked for and not written is a failed run.
        WriteLine("Failed to save data to: " + PrintableText(fileName));
        status = Status::FileWriteFailed;
    }
    return status;
}

} // namespace

int IdentifyParser::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    // An unnamed drive is reported before a missing one, and both before the file argument is
    // looked at.
    if (!SelectedDrive::Named(cli))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);

    std::string fileName;
    if (cli->IsPresent(IdentifyOption))
    {
        const std::vector<std::string> values = cli->GetValues(IdentifyOption);
        // No value means the screen and one value is the file name. With two or more it is unclear
        // which is meant, so nothing is read from the drive.
        if (values.size() > 1)
        {
            Logger::Log(SourceName, __LINE__, "RunCLI", LogError, "Too many arguments provided.");
            WriteLine("Error: Too many arguments given for -identify. See -help for proper usage.");
            return ZydCLI::PrintStatus(Status::InvalidArguments);
        }
        if (values.size() == 1)
            fileName = values.front();
    }

    const std::unique_ptr<IdentifyParser> parser = ChooseIdentify(*cli, device);
    // A null parser means that the options fitted no structure, which counts as a usage error and
    // not as a drive error.
    const FeatureStatus status = parser != nullptr ? ReadAndShow(*parser, fileName) : Status::InvalidArguments;
    return ZydCLI::PrintStatus(status);
}

// ---- Message interface ----

XmlMessaging::Object* IdentifyParser::GetMethodDescriptor(Device* device)
{
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("IdentifyParser", "Identify Parser", "standard", "device");
    descriptor->SetProperty("description", "Parse identify device data and save it to a file.");
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    MessageInterface::AddOutputList(*descriptor, "table");
    // Without a device the method is described in general, with no check that it can run.
    if (device != nullptr)
    {
        // The constructor does all the checking, so the probe is never executed. Only a RAID
        // volume or an unsupported feature hides the method; a drive that fails its connection
        // test still gets the descriptor.
        const IdentifyParser probe(device, IdentifyMode::Default);
        const FeatureStatus status = probe.GetStatus();
        if (status == Status::RaidVolume || status == Status::FeatureNotSupported)
        {
            // Nobody else holds the descriptor yet, so it has to be freed here.
            delete descriptor;
            return nullptr;
        }
    }
    return descriptor;
}

FeatureStatus IdentifyParser::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                            std::vector<Device*>& devices)
{
    // Stricter than RunCLI, which takes the first device of the list: a request must leave exactly
    // one.
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const std::string fileName = LastParameterValue(request, "file");
    // A null context is allowed. With no file name either, the structure is still read but only
    // the status comes back.
    XmlMessaging::Message* reply = context != nullptr ? context->reply : nullptr;

    // Runs one parser and hands its table on; the status it ends with.
    auto serve = [&](IdentifyParser& parser, const char* listName, bool append, bool& written) {
        FeatureStatus status = parser.GetStatus();
        if (status != Status::Ready)
            return status;
        if (!parser.Execute())
            return parser.GetStatus();
        status = parser.GetStatus();
        // The file takes precedence over the reply: when one is named, no list is added to the
        // reply, even if the write fails.
        if (!fileName.empty())
        {
            written = parser.WriteDelimited(fileName, ",", append, true);
            if (!written)
                status = Status::FileWriteFailed;
        }
        else if (reply != nullptr)
        {
            // The properties form needs rows of two or three cells; a table with an empty row
            // (the namespace structure of a 1.2 drive) goes into the reply in the table form.
            XmlMessaging::List* list = parser.GetPropertiesList(true);
            if (list == nullptr)
                list = parser.GetTableList();
            if (list != nullptr)
            {
                // The name tells the receiver the controller's list from the device's. Once
                // pushed, the pointer belongs to the reply's lists and must not be deleted here.
                list->SetProperty("name", listName);
                reply->Lists.push_back(list);
            }
        }
        return status;
    };

    bool controllerWritten = false;
    // An NVMe drive yields two tables, the parent controller's and then its own; other drives
    // yield only the second.
    if (device->HasCommandSet("NVME"))
    {
        IdentifyParser controller(device->GetParent(), IdentifyMode::Default);
        const FeatureStatus status = serve(controller, "Controller", false, controllerWritten);
        // Any failure with the controller, a failed file write included, ends the request before
        // the device's structure is read.
        if (status != Status::Success)
            return status;
    }
    IdentifyParser own(device, IdentifyMode::Default);
    bool written = false;
    // Appends only if the controller table has just been written to the file. An NVMe request with
    // a file thus gets both tables in it, while for an ATA drive controllerWritten is still false
    // and the append flag is off.
    return serve(own, "Device", controllerWritten, written);
}

/*
 * Fetches NVMe log pages and delivers them as a table, a raw binary file or a message reply. The
 * table of known logs ties each page to its formatter and names. Construction checks the drive and
 * leaves a status; only a Ready parser should go on to Execute, which reads the page into a buffer
 * and then calls the virtual SetData to fill the table. RunCLI and HandleMessage both follow this
 * path, and derived formatters read the buffer through ReadLe, ReadText and AddPageRows.
 */
#include "parsers/nvme/NVMeLogParser.h"

#include <algorithm>
#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "parsers/nvme/ChangedNamespaceListParser.h"
#include "parsers/nvme/CommandsEffectsParser.h"
#include "parsers/nvme/EMStatisticsParser.h"
#include "parsers/nvme/ErrorInfoParser.h"
#include "parsers/nvme/FirmwareSlotInfoParser.h"
#include "parsers/nvme/LatencyStatisticsParser_Read.h"
#include "parsers/nvme/LatencyStatisticsParser_Write.h"
#include "parsers/nvme/SMARTAttributesParser.h"
#include "parsers/nvme/SMARTHealthLogParser.h"
#include "parsers/nvme/TempStatisticsParser.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "NVMeLogParser";
const char* const OptionName = "-get_log";
const char* const FileOptionName = "-filename";
// Log identifiers are 8 bits wide.
constexpr int64_t MaximumLogId = 0xFF;

using Factory = NVMeLogParser* (*)(Device*);

// A constructor has no address to put in a table, so each formatter class gets a plain function
// with the Factory signature. The caller owns the new parser.
template <class Member>
NVMeLogParser* Make(Device* device)
{
    return new Member(device);
}

// The formatter of each log page "-get_log" knows, whether that page is the controller's (read
// with NSID FFFFFFFFh, also when it is saved raw), and its names: the help lists the pages in this
// order by their help name, and a formatter's title is "<title name> (Log ID = N)". Each name is
// written here once; a title name is given only where the title words it otherwise.
struct KnownLog
{
    int64_t logId;
    Factory make;
    bool controllerWide;
    const char* helpName;
    const char* titleName = nullptr; // null: the help name
};
const KnownLog KnownLogs[] = {
    {NVMeLogId::ErrorInformation, &Make<ErrorInfoParser>, false, "Error Information"},
    {NVMeLogId::SmartHealthInformation, &Make<SMARTHealthLogParser>, true, "SMART / Health Information"},
    {NVMeLogId::FirmwareSlotInformation, &Make<FirmwareSlotInfoParser>, false, "Firmware Slot Information"},
    {NVMeLogId::ChangedNamespaceList, &Make<ChangedNamespaceListParser>, false, "Changed Namespace List"},
    // The help has always called this page "Command Effects Log" and its formatter's title "Commands
    // Effects Log"; both stay as users know them, side by side here.
    {NVMeLogId::CommandsEffects, &Make<CommandsEffectsParser>, true, "Command Effects Log", "Commands Effects Log"},
    {NVMeLogId::ReadCommandsLatencyStatistics, &Make<LatencyStatisticsParser_Read>, false,
     "Read Commands Latency Statistics"},
    {NVMeLogId::WriteCommandsLatencyStatistics, &Make<LatencyStatisticsParser_Write>, false,
     "Write Commands Latency Statistics"},
    // Its table has no title.
    {NVMeLogId::EnduranceManagerStatistics, &Make<EMStatisticsParser>, false, "Endurance Manager Statistics", ""},
    {NVMeLogId::TemperatureStatistics, &Make<TempStatisticsParser>, false, "Temperature Statistics"},
    {NVMeLogId::SmartAttributes, &Make<SMARTAttributesParser>, false, "SMART Attributes"},
};

// Null means that no formatter exists. RunCLI then falls back to a raw dump, so an unlisted ID is
// not an error there.
const KnownLog* FindKnownLog(int64_t logId)
{
    for (const KnownLog& entry : KnownLogs)
    {
        if (entry.logId == logId)
            return &entry;
    }
    return nullptr;
}

// A known page's title, its table's name in a message reply: its title name (the help name
// unless the row gives one) and " (Log ID = N)"; "" for a page shown without a title and for
// any other ID.
std::string DisplayNameOf(int32_t logId)
{
    const KnownLog* known = FindKnownLog(logId);
    // A null title name falls back to the help name, but an empty one means no title at all. ID 2
    // gives "SMART / Health Information (Log ID = 2)", ID 196 gives "".
    const char* name = known == nullptr ? "" : known->titleName != nullptr ? known->titleName : known->helpName;
    return *name == '\0' ? "" : std::string(name) + " (Log ID = " + ToDecimalString(logId) + ")";
}

// The "(log id)" help line of a known page: its ID left-aligned in three columns, then its name.
std::string LogIdHelpLine(const KnownLog& known)
{
    std::string id = ToDecimalString(known.logId);
    // Only short IDs are resized, as resize would cut a longer one. ID 2 becomes "2" and two
    // spaces, which lines it up with 193.
    if (id.size() < 3)
        id.resize(3, ' ');
    return id + " - " + known.helpName;
}
// The first tail goes to the parameter's constructor in GetCLI, the others are added as further
// examples.
const char* const ExampleTails[] = {
    " 2",
    " -filename logBinary.bin",
    " 128 -filename logBinary.bin",
    " 256",
};

// The pages the message interface offers: all of them, in this order, when the request names
// none.
const int64_t MessageLogs[] = {
    NVMeLogId::ErrorInformation,
    NVMeLogId::SmartHealthInformation,
    NVMeLogId::FirmwareSlotInformation,
    NVMeLogId::TemperatureStatistics,
    NVMeLogId::SmartAttributes,
    NVMeLogId::ReadCommandsLatencyStatistics,
    NVMeLogId::WriteCommandsLatencyStatistics,
};

// The message interface offers fewer pages than the command line: log 5, for one, has a formatter
// but is refused here.
bool IsMessageLog(int64_t logId)
{
    for (int64_t offered : MessageLogs)
    {
        if (offered == logId)
            return true;
    }
    return false;
}

// The "-get_log" values: a log ID and an optional dword count, digits only. 0 if they are good,
// else the status to report.
int32_t ReadLogArguments(const std::vector<std::string>& values, int64_t& logId, uint16_t& dwordCount)
{
    if (values.empty() || values.size() > 2)
        return Status::InvalidArguments;
    // Both values are checked before either is converted, so a sign, a space or a hexadecimal
    // prefix is rejected.
    for (const std::string& value : values)
    {
        if (value.empty() || !IsDigits(value))
            return Status::InvalidArguments;
    }
    logId = ToInteger(values[0]);
    // A larger ID would reach the drive as its low 8 bits, that is as another page.
    if (logId > MaximumLogId)
        return Status::InvalidLogId;
    dwordCount = NVMeLogParser::DefaultDwordCount;
    if (values.size() == 2)
    {
        // Nothing is read for 0 dwords; a count past 16 bits would be cut to another count.
        const int64_t count = ToInteger(values[1]);
        if (count <= 0 || count > UINT16_MAX)
            return Status::InvalidArguments;
        dwordCount = static_cast<uint16_t>(count);
    }
    return Status::Success;
}

} // namespace

// A namespace ID of 0 stands for not chosen yet; Execute fills it in for a drive unless SetNSID
// has asked for the controller.
NVMeLogParser::NVMeLogParser(Device* device, int32_t logId, uint16_t dwordCount)
    : Parser(device), logId_(logId), dwordCount_(dwordCount), nsid_(0),
      displayName_(DisplayNameOf(logId))
{
    // Named with its class because a virtual call would not reach a derived override during base
    // construction anyway.
    NVMeLogParser::Initialize();
}

NVMeLogParser::~NVMeLogParser()
{
    FreeBuffer(rawData_);
}

void NVMeLogParser::Initialize()
{
    // The first failed check decides the status. A null device is reported as NotVendorDrive, and
    // the later checks can rely on a device being there.
    FeatureStatus result = Status::Ready;
    if (device == nullptr || !device->GetBoolAttribute(DevAttr::Vexel))
        result = Status::NotVendorDrive;
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        result = Status::DisableLogical;
    else if (nvmeCommandSet == nullptr)
        result = Status::FeatureNotSupported;
    SetStatus(result);
    LogInitialized(SourceName);
}

bool NVMeLogParser::Execute()
{
    // Starting from an empty state lets Execute run twice without leaking the first page, and
    // leaves no old length behind if this run fails early.
    FreeBuffer(rawData_);
    rawData_ = nullptr;
    byteLength_ = 0;

    // Each failure sets state and status together; returning false lets the caller write it as one
    // return statement.
    auto fail = [this](int32_t status)
    {
        SetState(FeatureState::Failed);
        SetStatus(status);
        return false;
    };
    if (dwordCount_ == 0)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "A log page of 0 dwords is not read.");
        return fail(Status::InvalidArguments);
    }
    // The buffer is exactly what the command asks for, so the drive never writes past it.
    byteLength_ = static_cast<uint32_t>(dwordCount_) * 4;
    // Zeroed memory makes bytes the drive leaves unwritten read as 0. The default 128 dwords need
    // 512 bytes, and the largest count, 65535, needs 262140, well within 32 bits.
    rawData_ = AllocZeroed(byteLength_);

    bool goAhead = false;
    if (deviceKind == DeviceManagement::DeviceKind::Adapter)
    {
        goAhead = adapter != nullptr;
    }
    else if (deviceKind == DeviceManagement::DeviceKind::Drive && device != nullptr)
    {
        // A controller-wide request made through SetNSID is kept. Otherwise the drive's own
        // namespace is looked up on each run.
        if (nsid_ != ControllerNsid)
        {
            const Attribute* namespaceId = device->FindAttribute(DevAttr::NamespaceId.GetName());
            // A missing or empty attribute leads to the controller-wide ID instead of namespace 0.
            nsid_ = namespaceId != nullptr && namespaceId->GetSize() > 0 ? namespaceId->GetUInt32() : ControllerNsid;
        }
        goAhead = device->GetParent() != nullptr;
    }
    if (!goAhead)
        return fail(Status::UnsupportedDeviceKind);

    // The command set is held by a more general type, and the log page command needs the NVMe one.
    // The cast gives null for another kind.
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (nvme == nullptr)
        return fail(Status::FeatureNotSupported);
    DeviceManagement::NvmeCompletion completion;
    const int32_t result = nvme->nvmeGetLogPage(static_cast<uint8_t>(logId_ & 0xFF), dwordCount_, nsid_, &completion,
                                                DeviceManagement::DataBuffer(rawData_, byteLength_));
    if (result != Status::Success)
        return fail(result);
    // SetData runs only after a successful read, so formatters never see a page the drive failed
    // to deliver. Success is set afterwards and replaces a status that SetData may have set.
    SetData();
    SetState(FeatureState::Passed);
    SetStatus(Status::Success);
    return true;
}

std::string NVMeLogParser::GetDisplayName()
{
    return displayName_;
}

// Log pages add nothing to the property tree.
void NVMeLogParser::ToPropertyTree(boost::property_tree::ptree&) {}

// The message is logged even when the result is false. A formatter must return at once on false,
// as either the page or the table is absent.
bool NVMeLogParser::StartSetData(const char* sourceName, const char* message, int32_t line) const
{
    Logger::Log(sourceName, line, "SetData", LogDebug, message);
    return rawData_ != nullptr && table != nullptr;
}

// The fallback for pages without a formatter of their own: a hex dump, 16 bytes to a line.
void NVMeLogParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    table->AddHeader("Raw Log Data", ",");
    for (const std::string& line : SplitString(HexDump(rawData_, byteLength_, 16), "\n"))
        table->AddRow(line, ",");
}

uint64_t NVMeLogParser::ReadLe(uint64_t offset, uint8_t width) const
{
    // The offset is checked before it is subtracted below, because the unsigned difference would
    // wrap for an offset past the end. In a 512-byte page, a 4-byte field at 510 has 2 bytes
    // inside, and one at 512 reads as 0.
    if (rawData_ == nullptr || offset >= byteLength_)
        return 0;
    // Only the bytes inside the page are read; the high bytes of a field cut by its end stay 0.
    const uint64_t inside = std::min<uint64_t>(width, byteLength_ - offset);
    return ReadUIntLE(rawData_, static_cast<uint32_t>(offset), static_cast<uint32_t>(inside));
}

std::string NVMeLogParser::ReadText(uint64_t offset, uint32_t length) const
{
    std::string text;
    // Text cut by the end of the page comes back shorter. Padding spaces and zero bytes inside the
    // range are kept for the caller to handle.
    for (uint64_t at = offset; at < offset + length && rawData_ != nullptr && at < byteLength_; ++at)
        text.push_back(static_cast<char>(rawData_[at]));
    return text;
}

void NVMeLogParser::AddPageRows(std::span<const PageRow> rows)
{
    for (const PageRow& row : rows)
    {
        const uint64_t value = ReadLe(row.offset, row.width);
        const std::string text =
            row.isSigned ? ToSignedDecimalString(static_cast<int64_t>(value)) : ToDecimalString(value);
        // The label brings its own comma, so label and value split into two cells.
        table->AddRow(std::string(row.label) + text, ",");
    }
}

// ---- Command line ----

CLIParser* NVMeLogParser::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string examplePrefix = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Display the given NVMe log data to the screen or save log binary to file.",
                                       examplePrefix + ExampleTails[0]);
    parameter->AddDescription(
        "This command supports the -filename parameter. If specified, the log binary will be saved to the given "
        "filename.");
    parameter->AddArgument("(log id)", "(Required) NVMe Log ID to parse. Supported log ID's are:");
    // These lines come from the table of known logs, so a page added there appears in the help by
    // itself.
    for (const KnownLog& known : KnownLogs)
        parameter->AddArgument("(log id)", LogIdHelpLine(known));
    parameter->AddArgument("[Number DWords]", "[Optional] Specify the Number of DWords desired. Default is 128.");
    for (size_t i = 1; i < std::size(ExampleTails); ++i)
        parameter->AddExample(examplePrefix + ExampleTails[i]);
    parser->AddParameter(parameter);
    return parser;
}

int NVMeLogParser::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    int64_t logId = 0;
    uint16_t dwordCount = DefaultDwordCount;
    // The arguments are judged before a drive is picked, so a bad log ID is reported even when no
    // drive is found.
    const int32_t argumentStatus = ReadLogArguments(cli->GetValues(OptionName), logId, dwordCount);
    if (argumentStatus != Status::Success)
        return ZydCLI::PrintStatus(argumentStatus);
    Device* target = SelectedDrive::FirstDevice(devices);
    if (target == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // Null is a valid outcome here and selects the generic parser further down.
    const KnownLog* known = FindKnownLog(logId);

    const std::string fileName = cli->IsPresent(FileOptionName) ? cli->GetValue(FileOptionName) : "";
    // A file name option without a value counts as absent, and the page is printed instead.
    if (!fileName.empty())
    {
        // Saving needs only the bytes, so the plain base parser serves every page and the
        // requested dword count is honoured for known pages too.
        NVMeLogParser parser(target, static_cast<int32_t>(logId), dwordCount);
        // The same page as the printed table shows.
        if (known != nullptr && known->controllerWide)
            parser.SetNSID(ControllerNsid);
        FeatureStatus status = parser.GetStatus();
        if (status == Status::Ready)
        {
            parser.Execute();
            status = parser.GetStatus();
            // The file is written only after a successful read, so a failed command does not touch
            // an existing file. The status is changed on a write error, as the parser itself still
            // says Success.
            if (status == Status::Success && !WriteFileBytes(fileName, parser.GetRawData(), parser.GetByteLength(), false))
            {
                WriteMarkupText(std::cout, "Error: Failed to save binary file. Did you provide a valid filename?\n"
                                           "Failed to save data to: " + PrintableText(fileName));
                std::cout << "\n";
                status = Status::FileWriteFailed;
            }
        }
        return ZydCLI::PrintStatus(status);
    }

    // A known page's formatter is built from the device alone and sets its own length, so the
    // dword count takes effect only for the generic dump.
    NVMeLogParser* parser =
        known != nullptr ? known->make(target) : new NVMeLogParser(target, static_cast<int32_t>(logId), dwordCount);
    // A parser that is not Ready skips the read, and its construction status is what gets printed.
    if (parser->GetStatus() == Status::Ready && parser->Execute())
    {
        WriteMarkupText(std::cout, parser->ToText());
        std::cout << "\n";
        std::cout.flush();
    }
    // Copied before the parser is deleted, because the status belongs to it.
    const FeatureStatus status = parser->GetStatus();
    delete parser;
    return ZydCLI::PrintStatus(status);
}

// ---- Message interface ----

FeatureStatus NVMeLogParser::HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                           std::vector<Device*>& devices)
{
    Device* target = SelectedDrive::OnlyDevice(devices);
    if (target == nullptr)
        return Status::DriveNotFound;
    const std::string filePath = MessageInterface::GetParameterValue(request, "file");
    const std::string logIdText = MessageInterface::GetParameterValue(request, "LogID");

    std::vector<int64_t> logIds;
    if (logIdText.empty())
    {
        logIds.assign(std::begin(MessageLogs), std::end(MessageLogs));
    }
    else
    {
        if (!IsNumeric(logIdText))
            return Status::InvalidLogId;
        const int64_t logId = ToInteger(logIdText);
        // This check also guards the lookup below: each offered ID has a row in the known logs, so
        // FindKnownLog cannot return null for it. Keep that true when extending the list.
        if (!IsMessageLog(logId))
            return Status::InvalidLogId;
        logIds.push_back(logId);
    }

    FeatureStatus result = Status::Success;
    bool failed = false;
    bool firstTable = true;
    // One failing page does not stop the others; each page's table is still added to the reply if
    // it can be read.
    for (int64_t logId : logIds)
    {
        const KnownLog* known = FindKnownLog(logId);
        NVMeLogParser* parser = known->make(target);
        FeatureStatus status = parser->GetStatus();
        if (status == Status::Ready)
        {
            parser->Execute();
            status = parser->GetStatus();
            if (status == Status::Success)
            {
                if (context != nullptr && context->reply != nullptr)
                {
                    // The list is named after the page's title so that a reply with several tables
                    // can be told apart, and it is then handed to the reply.
                    XmlMessaging::List* list = parser->GetPropertiesList(true);
                    if (list != nullptr)
                    {
                        list->SetProperty("name", parser->GetDisplayName());
                        context->reply->Lists.push_back(list);
                    }
                }
                if (!filePath.empty())
                {
                    // The third argument is false for the first page and true for the later ones,
                    // which share the same file.
                    if (!parser->WriteDelimited(filePath, ",", !firstTable, true))
                        status = Status::FileWriteFailed;
                    // Cleared after the first attempt, even a failed one. Pages that could not be
                    // read leave it set, so the next readable page still counts as first.
                    firstTable = false;
                }
            }
        }
        // The first failure is reported, so a later success never hides it.
        if (!failed && status != Status::Success)
        {
            // If log 2 fails and log 3 then succeeds, the caller still gets the status of log 2,
            // along with the table of log 3.
            result = status;
            failed = true;
        }
        delete parser;
    }
    return result;
}

XmlMessaging::Object* NVMeLogParser::GetMethodDescriptor(Device* device)
{
    XmlMessaging::Object* descriptor = MessageInterface::NewMethodDescriptor("NVMeLogParser", "", "standard", "device");
    MessageInterface::AddParameter(*descriptor, "file", "string", true);
    MessageInterface::AddParameter(*descriptor, "LogID", "uint16", true);
    auto* table = new XmlMessaging::List();
    table->SetProperty("name", "table");
    table->SetProperty("direction", "o");
    descriptor->Lists.push_back(table);
    // Without a device the descriptor is returned unfiltered, as there is nothing to check it
    // against.
    if (device != nullptr)
    {
        // The probe is used only for the status its construction leaves; Execute is not called, so
        // no page is requested here.
        const ErrorInfoParser probe(device);
        const FeatureStatus status = probe.GetStatus();
        // Only statuses that rule the drive out altogether hide the method. Others, such as
        // DisableLogical, keep it listed, and HandleMessage reports them when it is called.
        if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
        {
            // The caller gets null, so the descriptor has to be freed here.
            delete descriptor;
            return nullptr;
        }
    }
    return descriptor;
}

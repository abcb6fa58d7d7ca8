/*
 * Creates, deletes, attaches and detaches NVMe namespaces from the command line. RunCLI picks one
 * option, reads its numbers and builds a feature on the first device, whose constructor settles
 * whether the drive is eligible. Create and attach go straight to their command, while delete and
 * detach take the road of MaintenanceRun::Erase, since they remove a namespace that something may
 * be using. The four operations meet in Send, which tests the connection, issues one of two NVMe
 * commands and leaves the outcome in the feature's status and state. RunCLI then prints the
 * resulting status.
 */
#include "features/maintenance/NamespaceManagement.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/PartitionCheck.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/MaintenanceValues.h"

using DeviceManagement::DiskClaim;
using DeviceManagement::PartitionCheck;

namespace
{
using DeviceManagement::Device;
using DeviceManagement::NvmeCompletion;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "NamespaceManagement";
// GetCLI registers the options under these names and RunCLI looks them up by the same constants,
// so a renamed option stays in step on both sides.
const char* const CreateOption = "-create_namespace";
const char* const DeleteOption = "-delete_namespace";
const char* const AttachOption = "-attach_namespace";
const char* const DetachOption = "-detach_namespace";

// Tells Send which of the two NVMe commands to issue; the meaning of its select value depends on
// this choice.
enum Command
{
    Management,
    Attachment,
};

// One NVMe completion status and the feature status reported for it. Both type and code have to
// match, because NVMe reuses the same code numbers under different types.
struct CompletionRow
{
    uint8_t type;
    uint8_t code;
    FeatureStatus status;
};
constexpr CompletionRow CompletionTable[] = {
    {0, 0x0B, 320}, {1, 0x0A, 316}, {1, 0x15, 317}, {1, 0x16, 318}, {1, 0x1B, 319},
    {1, 0x18, 321}, {1, 0x19, 322}, {1, 0x1A, 323}, {1, 0x1C, 324},
};

struct OptionLine
{
    const char* argument;
    const char* line;
};
// Rows reach AddArgument in this order. A repeated argument name carries one more line of help for
// the same argument, so its rows belong together.
constexpr OptionLine CreateArguments[] = {
    {"(size)", "Size of the namespace in blocks."},
    {"[LBAF]", "(Optional) LBA Format. Selected drive may not support all options. See identify information for "
               "supported values. Default = 0."},
    {"[PI]", "(Optional) Protection Information. Selected drive may not support all options. Supported values are:"},
    {"[PI]", "0 = Protection Information not enabled {Default}"},
    {"[PI]", "1 = Protection Information Type 1 enabled"},
    {"[PI]", "2 = Protection Information Type 2 enabled"},
    {"[PI]", "3 = Protection Information Type 3 enabled"},
    {"[Multi-PathIO]", "Namespace Multi-path IO and sharing capabilities. Supported values are:"},
    {"[Multi-PathIO]", "0 = Private {Default}"},
    {"[Multi-PathIO]", "1 = Shared"},
};

// What the delete of `namespaceId` or its detach reaches, checked with the claim, the users and
// the mode the road hands on.
MaintenanceRun::Check NamespaceCheck(Device* device, uint32_t namespaceId, bool detach)
{
    // The captures are copies because the returned function runs later, inside Erase, when this
    // call's parameters are gone. The device is held as a bare pointer and must outlive the check.
    return [device, namespaceId, detach](DiskClaim& claim, std::vector<std::string>& users, PartitionCheck::Mode mode)
    {
        return detach ? PartitionCheck::ForAttachedNamespace(device, namespaceId, &claim, &users, mode)
                      : PartitionCheck::ForNamespace(device, namespaceId, &claim, &users, mode);
    };
}
} // namespace

NamespaceManagement::NamespaceManagement(Device* device, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks)
{
    // Settles the status during construction, so callers can read GetStatus right after building
    // the feature. The qualified name shows that no override of a derived class runs here.
    NamespaceManagement::Initialize();
}

NamespaceManagement::~NamespaceManagement() = default;

// Sends nothing and answers false. The work goes through createNamespace, deleteNamespace and
// namespaceAttachment, which need arguments this signature cannot carry.
bool NamespaceManagement::Execute()
{
    return false;
}

void NamespaceManagement::Initialize()
{
    Logger::Log(SourceName, __LINE__, "Initialize", LogDebug, "Entering");
    using Check = EligibilityCheck::Check;
    // The lambda row dereferences device without a null test of its own, so it has to stay behind
    // NoDevice. There is no partition row here because what must be checked depends on the
    // namespace ID, which only RunCLI knows.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        {[this] { return !device->GetBoolAttribute(DevAttr::NVME_1_2_Supported) || nvmeCommandSet == nullptr; },
         Status::FeatureNotSupported},
        Check::ErrorText,
    };
    SetStatus(EligibilityCheck::FirstFailing(device, rows));
    LogInitialized(SourceName);
}

void NamespaceManagement::FillNamespaceData(uint8_t* data, uint64_t size, uint64_t capacity, uint8_t lbaFormat,
                                            uint8_t protection, uint8_t multiPath)
{
    // The caller's buffer must hold DataBytes (4096) bytes. Clearing it first leaves every field
    // not set below at zero.
    std::memset(data, 0, DataBytes);
    // The offsets are those of the NVMe Identify Namespace structure, with numbers stored
    // little-endian: a size of 12345 (0x3039) starts with the bytes 39 30.
    WriteUInt64LE(size, data, 0);
    WriteUInt64LE(capacity, data, 8);
    data[26] = lbaFormat;
    data[29] = protection;
    data[30] = multiPath;
}

void NamespaceManagement::FillControllerList(uint8_t* data, uint16_t controllerId)
{
    std::memset(data, 0, DataBytes);
    // The list starts with its 16-bit count, always 1 here, followed by the controller ID.
    // Controller 258 (0x0102) gives the bytes 01 00 02 01.
    WriteUInt16LE(1, data, 0);
    WriteUInt16LE(controllerId, data, 2);
}

// The shared end of all four operations. With Management, select 0 creates and 1 deletes; with
// Attachment, 0 attaches and 1 detaches. The data must span DataBytes bytes even for a delete,
// because the buffer is always built with that length.
FeatureStatus NamespaceManagement::Send(int command, uint32_t namespaceId, uint8_t select, uint8_t* data)
{
    Logger::Log(SourceName, __LINE__, "Send", LogDebug, "Entering");
    // A dynamic_cast of a null pointer gives null, so the single test below covers both a missing
    // command set and one of another kind.
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    if (device == nullptr || !device->TestDevice() || nvme == nullptr)
    {
        Logger::Log(SourceName, __LINE__, "Send", LogError, "Drive connection failed.");
        // A device without an NVMe command set is reported as unsupported; a null device or a
        // failed connection test is reported as a communication failure.
        SetStatus(nvme == nullptr && device != nullptr ? Status::FeatureNotSupported : Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return GetStatus();
    }
    Logger::Log(SourceName, __LINE__, "Send", LogDebug, "Drive connection successful.");
    NvmeCompletion completion;
    const DeviceManagement::DataBuffer buffer(data, DataBytes);
    // Any command value other than Management is sent as an attachment.
    const int32_t result = command == Management ? nvme->nvmeNamespaceManagement(namespaceId, select, &completion, buffer)
                                                 : nvme->nvmeNamespaceAttachment(namespaceId, select, &completion, buffer);
    // Has to come before parseCompletionEntryStatus, which falls back to the current status when
    // no table row matches. Without it, an unlisted failure would report the status left from
    // before the command.
    SetStatus(result);
    if (result != Status::Success)
    {
        SetStatus(parseCompletionEntryStatus(completion));
        SetState(FeatureState::Failed);
    }
    else
    {
        SetState(FeatureState::Passed);
        // Only a create returns a new namespace ID, in dword 0 of the completion. Testing select
        // alone would also match an attach, which uses 0 as well.
        if (command == Management && select == 0)
            createdNamespaceId_ = static_cast<int32_t>(completion.dw0);
    }
    Logger::Log(SourceName, __LINE__, "Send", LogDebug, "Exiting");
    return GetStatus();
}

FeatureStatus NamespaceManagement::createNamespace(uint64_t size, uint64_t capacity, uint8_t lbaFormat,
                                                   uint8_t protection, uint8_t multiPath)
{
    std::vector<uint8_t> data(DataBytes, 0);
    FillNamespaceData(data.data(), size, capacity, lbaFormat, protection, multiPath);
    // The namespace ID is 0 because the controller picks the ID of a new namespace; Send stores it
    // in createdNamespaceId_.
    return Send(Management, 0, 0, data.data());
}

FeatureStatus NamespaceManagement::deleteNamespace(uint32_t namespaceId)
{
    std::vector<uint8_t> data(DataBytes, 0);
    // A delete is described by its ID and select value alone, so the buffer stays zeroed.
    return Send(Management, namespaceId, 1, data.data());
}

FeatureStatus NamespaceManagement::namespaceAttachment(uint32_t namespaceId, uint16_t controllerId, bool attach)
{
    std::vector<uint8_t> data(DataBytes, 0);
    FillControllerList(data.data(), controllerId);
    // Logs the first 512 of the 4096 bytes, which is enough because the one-entry list takes up
    // only the first four.
    Logger::Log(SourceName, __LINE__, "namespaceAttachment", LogDebug,
                "Controller List structure\n" + HexDump(data.data(), 512, 16));
    return Send(Attachment, namespaceId, attach ? 0 : 1, data.data());
}

// Depends on the feature's current status for completions the table does not list, so the caller
// must store the command's own result first.
FeatureStatus NamespaceManagement::parseCompletionEntryStatus(const NvmeCompletion& completion)
{
    const uint8_t type = completion.StatusCodeType();
    const uint8_t code = completion.StatusCode();
    Logger::Log(SourceName, __LINE__, "parseCompletionEntryStatus", LogDebug,
                "Status Code Type = 0x " + ToHexString(type));
    Logger::Log(SourceName, __LINE__, "parseCompletionEntryStatus", LogDebug, "Status Code = 0x " + ToHexString(code));
    // For example, type 1 with code 0x18 answers 321, while type 0 with code 0x18 matches no row
    // and keeps the command's result.
    for (const CompletionRow& row : CompletionTable)
    {
        if (row.type == type && row.code == code)
            return row.status;
    }
    return GetStatus();
}

// Builds the option descriptions with new and returns the parser as a raw pointer; nothing here
// deletes it.
CLIParser* NamespaceManagement::GetCLI()
{
    auto* parser = new CLIParser();
    auto* create = new CLIParameter(CreateOption, CLIType::Optional, CLIGroup::Feature, "Create a namespace.",
                                    std::string("-drive_index 1 ") + CreateOption + " 12345");
    create->AddExample(std::string("-drive_index 1 ") + CreateOption + " 12345 0 3 1");
    for (const OptionLine& row : CreateArguments)
        create->AddArgument(row.argument, row.line);
    parser->AddParameter(create);

    // Declared as a single text value and read with GetValue, unlike the other three options,
    // whose several values are read with GetValues.
    auto* remove = new CLIParameter(DeleteOption, CLIType::Text, CLIGroup::Feature, "Delete a namespace.",
                                    std::string("-drive_index 1 ") + DeleteOption + " 1");
    remove->AddArgument("(nsid)", "Namespace ID to delete.");
    parser->AddParameter(remove);

    auto* attach = new CLIParameter(AttachOption, CLIType::Optional, CLIGroup::Feature,
                                    "Attach the specified namespace ID to the given controller ID.",
                                    std::string("-drive_index 1 ") + AttachOption + " 1 0");
    attach->AddArgument("(nsid)", "Namespace ID of the one to attach.");
    attach->AddArgument("(controller id)", "The controller ID to attach the namespace to.");
    parser->AddParameter(attach);

    auto* detach = new CLIParameter(DetachOption, CLIType::Optional, CLIGroup::Feature,
                                    "Detach the specifed namespace ID from the given controller ID.",
                                    std::string("-drive_index 1 ") + DetachOption + " 1 0");
    detach->AddArgument("(nsid)", "Namespace ID of the one to detach.");
    detach->AddArgument("(controller id)", "The controller ID to detach the namespace from.");
    parser->AddParameter(detach);
    return parser;
}

// Checks the typed values against what the drive reports, then creates the namespace. It reads
// device attributes before looking at the feature's status, so it needs a non-null device.
int NamespaceManagement::RunCreate(ZydCLI* cli, const std::vector<std::string>& values)
{
    // The size is required, and up to three optional values may follow it.
    if (values.empty() || values.size() > 4)
        return Status::InvalidArguments;
    // Ready stands for no value refused so far. Most refusals below only change this status and
    // carry on, so one run can print several messages.
    int status = Status::Ready;
    // Every value is read whole: a size beyond 64 bits or an LBA format of 256 is refused, not
    // cut to another namespace.
    uint64_t size = 0;
    if (!MaintenanceValues::ParseDecimal(values[0], UINT64_MAX, size))
        status = Status::InvalidArguments;
    // Holds the LBA format, protection type and multi-path value in that order; omitted ones stay
    // 0, the documented default. "12345 0 3 1" gives size 12345 and fields 0, 3, 1.
    uint64_t fields[3] = {};
    for (size_t i = 1; i < values.size(); ++i)
    {
        if (!MaintenanceValues::ParseDecimal(values[i], UINT64_MAX, fields[i - 1]))
        {
            status = Status::InvalidArguments;
            fields[i - 1] = 0;
        }
    }
    const uint64_t formats = device->GetUInt16Attribute(DevAttr::NumLBAFormats);
    // The reported number is itself an allowed value: with 3 reported, formats 0 to 3 pass and 4
    // is refused.
    if (values.size() > 1 && fields[0] > formats)
    {
        std::cout << "Error: Invalid value for LBA Format. Supported values are: 0-" << formats << std::endl;
        status = Status::InvalidArguments;
    }
    if (values.size() > 2)
    {
        const Attribute* dpcAttribute = device->FindAttribute(DevAttr::EndToEndDataProtCapabilities.GetName());
        // Bits 0 to 2 stand for protection types 1 to 3. A drive without the attribute is treated
        // as supporting all three (0x7), which leaves the final word to the drive.
        const uint32_t dpc = dpcAttribute != nullptr ? static_cast<uint32_t>(dpcAttribute->GetInt32()) : 0x7;
        std::string supported = "Selected drive supports type 0";
        for (int type = 1; type <= 3; ++type)
        {
            if ((dpc >> (type - 1)) & 1)
                supported += ", " + std::to_string(type);
        }
        const uint64_t pi = fields[1];
        // With dpc 0x5, types 1 and 3 pass and type 2 is refused, since bit 1 is clear. The test
        // for more than 3 comes first so that a huge typed value never becomes a shift count; 0
        // needs no support bit.
        if (pi > 3 || (pi >= 1 && ((dpc >> (pi - 1)) & 1) == 0))
        {
            std::cout << "Error: Invalid value for protection information. " << supported << std::endl;
            status = Status::InvalidArguments;
        }
    }
    if (values.size() > 3 && fields[2] > 1)
    {
        std::cout << "Error: Invalid value for Multi-path IO Capabilities. Supported values are 0 and 1." << std::endl;
        return Status::InvalidArguments;
    }
    // Bad arguments are answered before the drive's eligibility, so a wrong value on an
    // unsupported drive reports the arguments.
    if (status != Status::Ready)
        return status;
    if (GetStatus() != Status::Ready)
        return GetStatus();
    // Capacity equals size, so the whole namespace is allocated. Protection (at most 3) and
    // multi-path (at most 1) fit their byte after the tests above.
    status = createNamespace(size, size, static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
                             static_cast<uint8_t>(fields[2]));
    if (status == Status::Success && cli != nullptr)
        std::cout << "Successfully created namespace: " << createdNamespaceId_ << std::endl;
    return status;
}

int NamespaceManagement::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    // A run that did nothing must not end with "Ready to run.".
    if (!SelectedDrive::Named(cli) || devices.empty())
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    // Only the first selected device is used, even when there are more.
    Device* device = devices.front();
    int status = Status::InvalidArguments;
    // The options are tried in a fixed order and one runs per call: create wins over delete, and
    // delete over attach and detach.
    if (cli->IsPresent(CreateOption))
    {
        NamespaceManagement feature(device, nullptr);
        status = feature.RunCreate(cli, cli->GetValues(CreateOption));
    }
    else if (cli->IsPresent(DeleteOption))
    {
        const bool force = cli->IsPresent("-force");
        const std::string text = cli->GetValue(DeleteOption);
        uint64_t value = 0;
        // 4294967295 is accepted and means every namespace; 4294967296 is refused, because
        // narrowed to 32 bits it would become 0.
        if (!MaintenanceValues::ParseDecimal(text, 0xFFFFFFFFu, value))
            return ZydCLI::PrintStatus(Status::InvalidArguments);
        const uint32_t namespaceId = static_cast<uint32_t>(value);
        NamespaceManagement feature(device, nullptr);
        // This first look takes no claim and only shapes the question. Erase checks again through
        // NamespaceCheck and holds the disks.
        const int32_t partitions = PartitionCheck::ForNamespace(device, namespaceId);
        // The namespaces the delete reaches.
        status = MaintenanceRun::Erase(
            feature,
            {.shown = partitions == Status::PartitionsFound ? Status::PartitionsFound : Status::Ready,
             .force = force,
             .onCommandLine = true,
             .refusal = [&]() -> std::optional<FeatureStatus>
             {
                 // Road::shown has no value for an unread check here, so an unforced run has to
                 // stop at this point. A feature that is not Ready skips this and reports its own
                 // status further down.
                 if (!force && partitions == Status::PartitionCheckFailed && feature.GetStatus() == Status::Ready)
                     return Status::FileReadFailed;
                 // Force passes over both the unread check above and the question, but not the
                 // eligibility test below.
                 if (!force)
                 {
                     const std::string extra =
                         namespaceId == PartitionCheck::AllNamespaces
                             ? "WARNING! Namespace ID 4294967295 deletes every namespace of the drive!"
                             : "";
                     if (!MaintenanceRun::Confirmed("WARNING! You have selected to delete the namespace!", extra,
                                                    partitions == Status::PartitionsFound, "Proceed with the delete?"))
                         return Status::CanceledBeforeStart;
                 }
                 // Applies to forced runs too, so -force cannot send a delete to a drive that
                 // failed Initialize.
                 if (feature.GetStatus() != Status::Ready)
                     return feature.GetStatus();
                 return std::nullopt;
             },
             .check = NamespaceCheck(device, namespaceId, false),
             .checked = nullptr,
             .command =
                 [&]
             {
                 // A failure prints nothing here; its status stays in the feature, and Erase
                 // answers with it.
                 if (feature.deleteNamespace(namespaceId) == Status::Success)
                     std::cout << "Successfully deleted namespace: " << text << std::endl;
             }});
    }
    else if (cli->IsPresent(AttachOption) || cli->IsPresent(DetachOption))
    {
        // Attach wins when both options are given.
        const bool attach = cli->IsPresent(AttachOption);
        const std::vector<std::string> values = cli->GetValues(attach ? AttachOption : DetachOption);
        uint64_t namespaceId = 0;
        uint64_t controllerId = 0;
        // Exactly two values are needed. The limits match the 32-bit namespace ID and 16-bit
        // controller ID, so the casts in send lose nothing.
        if (values.size() != 2 || !MaintenanceValues::ParseDecimal(values[0], 0xFFFFFFFFu, namespaceId) ||
            !MaintenanceValues::ParseDecimal(values[1], 0xFFFF, controllerId))
            return ZydCLI::PrintStatus(Status::InvalidArguments);
        NamespaceManagement feature(device, nullptr);
        status = feature.GetStatus();
        // Shared by attach, which calls it directly, and detach, which hands it to Erase. It
        // captures locals by reference, which works because both uses finish within this branch.
        const auto send = [&]
        {
            if (feature.namespaceAttachment(static_cast<uint32_t>(namespaceId), static_cast<uint16_t>(controllerId),
                                            attach) == Status::Success)
                std::cout << "Successfully " << (attach ? "attached" : "detached")
                          << " namespace. Please reboot the system for changes to take affect." << std::endl;
        };
        if (status == Status::Ready && attach)
        {
            // An attach takes nothing away from a user of the namespace, so it needs no question,
            // check or claim.
            send();
            status = feature.GetStatus();
        }
        else if (status == Status::Ready)
        {
            // A detach takes the namespace away from whatever uses it: one in use is asked about
            // unless forced, and one whose use cannot be read stops an unforced run; a free one
            // is detached unasked.
            const bool force = cli->IsPresent("-force");
            // The gate turns the check's result into the status that Refusal and Road::shown both
            // work with, so the user's answer and the later recheck rest on the same finding.
            const FeatureStatus use = EligibilityCheck::PartitionGate(
                PartitionCheck::ForAttachedNamespace(device, static_cast<uint32_t>(namespaceId)));
            status = MaintenanceRun::Erase(
                feature,
                {.shown = use,
                 .force = force,
                 .onCommandLine = true,
                 .refusal =
                     [&]
                 {
                     // Refusal stops an unforced run on an unread check before it asks anything;
                     // the null text means no extra line is printed for that.
                     return MaintenanceRun::Refusal(
                         use, force, true, nullptr,
                         [&]
                         {
                             // Answers yes without a prompt when no partitions were found, so only
                             // a namespace in use leads to a question.
                             return use != Status::PartitionsFound ||
                                    MaintenanceRun::Confirmed("WARNING! You have selected to detach the namespace!",
                                                              "", true, "Proceed with the detach?");
                         });
                 },
                 .check = NamespaceCheck(device, static_cast<uint32_t>(namespaceId), true),
                 .checked = nullptr,
                 .command = send});
        }
    }
    return ZydCLI::PrintStatus(status);
}

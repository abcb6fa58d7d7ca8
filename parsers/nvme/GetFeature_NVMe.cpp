/*
 * Reads one NVMe feature per object and turns the completion of its Get Features command into
 * table rows and device attributes. Three entry points share this work: a command line option, a
 * message runner and a property getter. Each picks factories from a constant table, builds
 * decoders on the chosen device and runs them only while their status is still Ready from
 * construction. Execute fills the completion buffer before it calls the virtual SetData, and the
 * decoding helpers depend on that order. Decoders are heap objects that RunParsers or
 * ReadThroughSource deletes once their results have been handed on.
 */
#include "parsers/nvme/GetFeature_NVMe.h"

#include <cstring>
#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "parsers/nvme/GetFeature_NVMe_Arbitration.h"
#include "parsers/nvme/GetFeature_NVMe_AsyncEventConfig.h"
#include "parsers/nvme/GetFeature_NVMe_ErrorRecovery.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptCoalescing.h"
#include "parsers/nvme/GetFeature_NVMe_InterruptVectorConfig.h"
#include "parsers/nvme/GetFeature_NVMe_LatencyTracking.h"
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"
#include "parsers/nvme/GetFeature_NVMe_NativeMaxLBA.h"
#include "parsers/nvme/GetFeature_NVMe_NumberOfQueues.h"
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"
#include "parsers/nvme/GetFeature_NVMe_PowerManagement.h"
#include "parsers/nvme/GetFeature_NVMe_SMBus.h"
#include "parsers/nvme/GetFeature_NVMe_TempThreshold.h"
#include "parsers/nvme/GetFeature_NVMe_VolatileWriteCache.h"
#include "parsers/nvme/GetFeature_NVMe_WriteAtomicity.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
namespace VendorFeature = DeviceManagement::NvmeVendorFeature;

const char* const SourceName = "GetFeature_NVMe";
const char* const OptionName = "-get_feature";

using Factory = GetFeature_NVMe::Factory;
using PropertySource = GetFeature_NVMe::PropertySource;

// Gives every decoder's constructor the same plain function signature, so the tables below can
// hold decoders of different classes as Factory pointers. The caller owns the object returned.
template <class Member>
GetFeature_NVMe* Make(Device* device)
{
    return new Member(device);
}

// What "-get_feature" builds for each value it accepts, in build order; 201 builds the six LED
// settings. 6 (volatile write cache) and 217 (thermal throttle) have decoders but are not
// offered here.
struct CommandLineFeature
{
    int64_t featureId;
    Factory make;
};
// RunCLI builds every row whose ID matches, so row order is also the order of the printed tables.
// FidHelpLines is a separate list: an ID added here needs its own help line there.
const CommandLineFeature CommandLineFeatures[] = {
    {1, &Make<GetFeature_NVMe_Arbitration>},
    {2, &Make<GetFeature_NVMe_PowerManagement>},
    {4, &Make<GetFeature_NVMe_TempThreshold>},
    {5, &Make<GetFeature_NVMe_ErrorRecovery>},
    {7, &Make<GetFeature_NVMe_NumberOfQueues>},
    {8, &Make<GetFeature_NVMe_InterruptCoalescing>},
    {9, &Make<GetFeature_NVMe_InterruptVectorConfig>},
    {10, &Make<GetFeature_NVMe_WriteAtomicity>},
    {11, &Make<GetFeature_NVMe_AsyncEventConfig>},
    {VendorFeature::NativeMaxLba, &Make<GetFeature_NVMe_NativeMaxLBA>},
    {VendorFeature::PowerGovernor, &Make<GetFeature_NVMe_PowerGovernor>},
    {VendorFeature::SmBusAddress, &Make<GetFeature_NVMe_SMBus>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedIdleState>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedDurationBase>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedFormatOff>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedFormatOn>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedIoOff>},
    {VendorFeature::LedBlinkActivity, &Make<GetFeature_NVMe_LedIoOn>},
    {VendorFeature::LatencyTracking, &Make<GetFeature_NVMe_LatencyTracking>},
};

// The help lines of the "(fid)" argument, in order.
const char* const FidHelpLines[] = {
    "(Required) The feature ID to parse. fid must be a decimal integer literal. Supported feature ID's are:",
    "1 - Arbitration",
    "2 - Power Management",
    "4 - Temperature Threshold",
    "5 - Error Recovery",
    "7 - Number of Queues",
    "8 - Interrupt Coalescing",
    "9 - Interrupt Vector Configuration",
    "10 - Write Atomicity",
    "11 - Asynchronous Event Configuration",
    "194 - Native Max LBA",
    "198 - Power Governor",
    "200 - SM Bus Address",
    "201 - LED Blink Activity",
    "226 - Latency Tracking",
};

// The decoders the message runner reads, in its order.
const Factory MessageFeatures[] = {
    &Make<GetFeature_NVMe_Arbitration>,
    &Make<GetFeature_NVMe_AsyncEventConfig>,
    &Make<GetFeature_NVMe_ErrorRecovery>,
    &Make<GetFeature_NVMe_InterruptCoalescing>,
    &Make<GetFeature_NVMe_InterruptVectorConfig>,
    &Make<GetFeature_NVMe_NativeMaxLBA>,
    &Make<GetFeature_NVMe_NumberOfQueues>,
    &Make<GetFeature_NVMe_PowerGovernor>,
    &Make<GetFeature_NVMe_PowerManagement>,
    &Make<GetFeature_NVMe_TempThreshold>,
    &Make<GetFeature_NVMe_VolatileWriteCache>,
    &Make<GetFeature_NVMe_WriteAtomicity>,
    &Make<GetFeature_NVMe_LatencyTracking>,
    &Make<GetFeature_NVMe_SMBus>,
    &Make<GetFeature_NVMe_LedIdleState>,
    &Make<GetFeature_NVMe_LedDurationBase>,
    &Make<GetFeature_NVMe_LedFormatOff>,
    &Make<GetFeature_NVMe_LedFormatOn>,
    &Make<GetFeature_NVMe_LedIoOff>,
    &Make<GetFeature_NVMe_LedIoOn>,
};

// Which decoder writes each device attribute the property getter is asked for.
const PropertySource PropertySources[] = {
    {&DevAttr::IOCompletionQueuesRequested, &Make<GetFeature_NVMe_NumberOfQueues>},
    {&DevAttr::IOSubmissionQueuesRequested, &Make<GetFeature_NVMe_NumberOfQueues>},
    {&DevAttr::TimeLimitedErrorRecovery, &Make<GetFeature_NVMe_ErrorRecovery>},
    {&DevAttr::ArbitrationBurst, &Make<GetFeature_NVMe_Arbitration>},
    {&DevAttr::HighPriorityWeightArbitration, &Make<GetFeature_NVMe_Arbitration>},
    {&DevAttr::MediumPriorityWeightArbitration, &Make<GetFeature_NVMe_Arbitration>},
    {&DevAttr::LowPriorityWeightArbitration, &Make<GetFeature_NVMe_Arbitration>},
    {&DevAttr::NVMePowerState, &Make<GetFeature_NVMe_PowerManagement>},
    {&DevAttr::AggregationThreshold, &Make<GetFeature_NVMe_InterruptCoalescing>},
    {&DevAttr::AggregationTime, &Make<GetFeature_NVMe_InterruptCoalescing>},
    {&DevAttr::WriteAtomicityDisableNormal, &Make<GetFeature_NVMe_WriteAtomicity>},
    {&DevAttr::AsynchronousEventConfiguration, &Make<GetFeature_NVMe_AsyncEventConfig>},
    {&DevAttr::LatencyTrackingEnabled, &Make<GetFeature_NVMe_LatencyTracking>},
};

} // namespace

GetFeature_NVMe::GetFeature_NVMe(Device* device, int32_t featureId, int32_t namespaceId, int32_t cdw11,
                                 const char* displayName)
    : Parser(device), data_(AllocZeroed(BufferSize)), completion_(AllocZeroed(BufferSize)), featureId_(featureId),
      namespaceId_(namespaceId), cdw11_(cdw11), displayName_(displayName)
{
    // Virtual dispatch inside a constructor cannot reach a derived override, because that part of
    // the object does not exist yet; the qualified name makes this visible.
    GetFeature_NVMe::Initialize();
}

GetFeature_NVMe::GetFeature_NVMe(Device* device, int32_t featureId, const char* displayName,
                                 std::span<const FieldRow> rows, std::span<const FieldAttribute> attributes)
    : GetFeature_NVMe(device, featureId, 0, 0, displayName)
{
    // Set in the body because a delegating constructor may not have member initializers of its
    // own. The spans only point at the caller's arrays and copy nothing.
    rows_ = rows;
    attributes_ = attributes;
}

// Copying is deleted in the header, so no second object can hold these two pointers and each
// buffer is freed once.
GetFeature_NVMe::~GetFeature_NVMe()
{
    FreeBuffer(completion_);
    FreeBuffer(data_);
}

void GetFeature_NVMe::Initialize()
{
    // The first matching check decides. The null test must stay first, since the later branches
    // dereference the device; a null device therefore reports NotVendorDrive. The error string
    // counts only for a vendor drive that has a command set.
    FeatureStatus result = Status::Ready;
    if (device == nullptr || !device->GetBoolAttribute(DevAttr::Vexel))
        result = Status::NotVendorDrive;
    else if (nvmeCommandSet == nullptr)
        result = Status::FeatureNotSupported;
    // The drive's own error string; a device that is no drive carries its own attribute store,
    // which is read instead.
    else if (!device->GetStringAttribute(DevAttr::ErrorString).empty())
        result = Status::DisableLogical;
    SetStatus(result);
    LogInitialized(SourceName);
}

bool GetFeature_NVMe::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Entering");
    // A dynamic_cast of a null pointer gives null, so a missing command set and one of another
    // type both leave the result at FeatureNotSupported and send nothing.
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    int32_t result = Status::FeatureNotSupported;
    if (nvme != nullptr)
    {
        DeviceManagement::NvmeCompletion completion;
        // Only the low 8 bits of the feature ID are sent: an ID of 457 (1C9h) set through SetFid
        // would go out as 201 (C9h).
        result = nvme->nvmeGetFeatures(static_cast<uint8_t>(featureId_ & 0xFF), static_cast<uint32_t>(namespaceId_),
                                       static_cast<uint32_t>(cdw11_), 0, &completion,
                                       DeviceManagement::DataBuffer(data_, static_cast<uint32_t>(dataSize_)));
        // Copied whatever the result, so GetCompletion also shows the completion of a failed
        // command. It must precede SetData, whose helpers read this buffer and not the local
        // object.
        std::memcpy(completion_, &completion, sizeof(completion));
    }
    const bool passed = result == Status::Success;
    if (passed)
    {
        SetData();
        SetState(FeatureState::Passed);
    }
    else
    {
        SetState(FeatureState::Failed);
    }
    // Set after SetData, so the final status is the command's result even if a decoder set one of
    // its own. It also replaces Ready, which callers test before a run.
    SetStatus(result);
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Exiting");
    return passed;
}

std::string GetFeature_NVMe::GetDisplayName()
{
    return displayName_;
}

// Adds nothing to the tree; results leave through the table and the device attributes.
void GetFeature_NVMe::ToPropertyTree(boost::property_tree::ptree&) {}

void GetFeature_NVMe::SetData()
{
    // The rows alone decide: attributes given without any rows would not be stored here.
    if (!rows_.empty())
        ShowFields(rows_, attributes_);
}

// The pointer stays owned by this object and is valid only until its destruction. The same holds
// for GetCompletion.
uint8_t* GetFeature_NVMe::GetData(int32_t& size) const
{
    size = dataSize_;
    return data_;
}

uint8_t* GetFeature_NVMe::GetCompletion(int32_t& size) const
{
    size = completionSize_;
    return completion_;
}

// Takes the low half of the 64-bit result. Completion bytes 01 00 00 00 02 00 00 00 give 1 here,
// while CompletionResult gives 200000001h.
uint32_t GetFeature_NVMe::CompletionDword0() const
{
    return static_cast<uint32_t>(CompletionResult() & 0xFFFFFFFFu);
}

uint64_t GetFeature_NVMe::CompletionResult() const
{
    return ReadUInt64LE(completion_, 0);
}

uint32_t GetFeature_NVMe::Bits(uint32_t value, uint8_t lowBit, uint8_t width)
{
    // The mask is built in 64 bits because a field may be 32 bits wide, and shifting a 32-bit 1 by
    // 32 is undefined. For value 04030201h, lowBit 8 and width 8, the shift leaves 040302h and the
    // mask FFh keeps 2.
    const uint64_t mask = (uint64_t{1} << width) - 1;
    return static_cast<uint32_t>((static_cast<uint64_t>(value) >> lowBit) & mask);
}

// Needs a table, which ShowFields has checked. The comma splits a row into its columns, and the
// padding keeps the raw value at a fixed width: 12h is shown as 0x00000012.
void GetFeature_NVMe::AddOpeningRows(uint32_t dword0)
{
    table->AddHeader("Field,Value", ",");
    table->AddRow("Raw Value,0x" + ToHexString(dword0, 8), ",");
}

void GetFeature_NVMe::AddFieldRows(std::span<const FieldRow> rows, uint32_t dword0)
{
    // The label brings its own trailing comma, so the number appended lands in the value column:
    // "Arbitration Burst," with 3 becomes "Arbitration Burst,3".
    for (const FieldRow& row : rows)
        table->AddRow(std::string(row.label) + ToDecimalString(Bits(dword0, row.lowBit, row.width)), ",");
}

// Attributes carry their own bit ranges, independent of the rows, so a decoder can show 8 bits of
// the dword and store all 32.
void GetFeature_NVMe::StoreFieldAttributes(std::span<const FieldAttribute> fields, uint32_t dword0)
{
    for (const FieldAttribute& field : fields)
        StoreAttribute(new Attribute(*field.key, Bits(dword0, field.lowBit, field.width)));
}

void GetFeature_NVMe::ShowFields(std::span<const FieldRow> rows, std::span<const FieldAttribute> attributes)
{
    // Leaves before the attributes are stored, so without a table the device stays unchanged too.
    if (table == nullptr)
        return;
    const uint32_t dword0 = CompletionDword0();
    StoreFieldAttributes(attributes, dword0);
    AddOpeningRows(dword0);
    AddFieldRows(rows, dword0);
}

// Takes ownership in both cases. With no device nothing would hold the attribute, so it is deleted
// here; callers must not use the pointer after the call.
void GetFeature_NVMe::StoreAttribute(Attribute* attribute)
{
    if (device == nullptr)
    {
        delete attribute;
        return;
    }
    device->GetAttributes()->Add(attribute);
}

// ---- Command line ----

CLIParser* GetFeature_NVMe::GetCLI()
{
    // Only describes the option. Which IDs are accepted is decided by CommandLineFeatures in
    // RunCLI, not by the help lines added here.
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Text, CLIGroup::Feature,
                                       "Display the given NVMe feature ID data to the screen.",
                                       std::string("-drive_index 1 ") + OptionName + " 4");
    for (const char* line : FidHelpLines)
        parameter->AddArgument("(fid)", line);
    parser->AddParameter(parameter);
    return parser;
}

int GetFeature_NVMe::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    // Left without a reply: RunParsers gets a front end from this path and then prints the tables
    // without looking at the context.
    RunnerContext context;
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    // The checks go from option to number to drive to feature ID, and the first failure is
    // reported. An unlisted ID with no drive present therefore gives DriveNotFound, not
    // InvalidFeatureId.
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::string value = cli->GetValue(OptionName);
    if (!IsDigits(value))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);

    // The whole number selects: a value that only matches in its low bits (4294967297) is no
    // feature identifier of the list.
    const int64_t featureId = ToInteger(value);
    std::vector<GetFeature_NVMe*> parsers;
    for (const CommandLineFeature& entry : CommandLineFeatures)
    {
        if (entry.featureId == featureId)
            parsers.push_back(entry.make(device));
    }
    // Nothing has been built when no row matched, so there is nothing to delete on this return.
    // Otherwise RunParsers takes over every pointer.
    if (parsers.empty())
        return ZydCLI::PrintStatus(Status::InvalidFeatureId);
    return ZydCLI::PrintStatus(RunParsers(&context, parsers, cli));
}

// The vector is a copy but its pointers are not: all of them are deleted here, so the caller's own
// vector must not be used afterwards.
int32_t GetFeature_NVMe::RunParsers(RunnerContext* context, std::vector<GetFeature_NVMe*> parsers, ZydCLI* cli)
{
    TextTable combined;
    int32_t result = Status::Success;
    bool failed = false;
    for (GetFeature_NVMe* parser : parsers)
    {
        if (parser == nullptr)
            continue;
        // A decoder that is not Ready is never executed. It keeps the status from its
        // construction, which the failure check below then reports like a failed command.
        if (parser->GetStatus() == Status::Ready && parser->Execute())
        {
            // With neither a front end nor a reply, a successful read still leaves its attributes
            // on the device, but its table goes nowhere.
            if (cli != nullptr)
            {
                combined.AddRows(*parser->GetTable());
            }
            else if (context != nullptr && context->reply != nullptr)
            {
                XmlMessaging::List* list = parser->GetTableList();
                list->SetProperty("name", parser->GetDisplayName());
                context->reply->Lists.push_back(list);
            }
        }
        // Several parsers (the LED settings) report the first one that failed, so a failure is
        // never hidden behind a later success.
        if (!failed && parser->GetStatus() != Status::Success)
        {
            result = parser->GetStatus();
            failed = true;
        }
        // Reached for skipped and failed decoders as well as for successful ones, after the last
        // use of the status and table.
        delete parser;
    }
    // Runs once after the loop, so several decoders print as one combined table. It also runs when
    // no decoder succeeded.
    if (cli != nullptr)
    {
        WriteMarkupText(std::cout, combined.ToText(false, true));
        std::cout << "\n";
        std::cout.flush();
    }
    return result;
}

// ---- Message interface ----

XmlMessaging::Object* GetFeature_NVMe::DescribeMethod(Device* device)
{
    XmlMessaging::Object* descriptor =
        MessageInterface::NewMethodDescriptor("GetFeatureNVMe", "", "standard", "device");
    MessageInterface::AddOutputList(*descriptor, "table");
    if (device != nullptr)
    {
        // Only the constructor's checks are wanted. The probe is never executed, so feature ID 0
        // is not sent to the drive.
        const GetFeature_NVMe probe(device, 0, 0, 0);
        const FeatureStatus status = probe.GetStatus();
        // An error string on the drive (DisableLogical) does not hide the method, and a null
        // device skips the probe and gets the descriptor as well.
        if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
        {
            delete descriptor;
            return nullptr;
        }
    }
    return descriptor;
}

FeatureStatus GetFeature_NVMe::RunAllParsers(RunnerContext* context, XmlMessaging::Element*,
                                             std::vector<Device*>& devices)
{
    // Called before the device lookup, so the hook runs even when the call ends in DriveNotFound.
    if (context != nullptr)
        context->CallEntryHook(1);
    Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    std::vector<GetFeature_NVMe*> parsers;
    // All decoders are built before the first one runs, so each initial status reflects the device
    // before any of these reads.
    for (Factory make : MessageFeatures)
        parsers.push_back(make(device));
    // The null front end makes RunParsers put one named list per successful decoder into the
    // context's reply.
    return RunParsers(context, parsers, nullptr);
}

XmlMessaging::Property* GetFeature_NVMe::GetCimProperty(void*, const Attribute& key, Device* device)
{
    XmlMessaging::Property* property = Attribute::ToProperty(key);
    property->Value = "";
    if (device == nullptr)
        return property;
    // A reading of -1 is taken as "no value stored". Any other value is answered from the device's
    // attributes without sending a command, so it can be older than the drive's current setting.
    if (device->GetInt32Attribute(key) != -1)
    {
        property->Value = ToDecimalString(device->GetUInt32Attribute(key));
        return property;
    }
    Logger::Log(SourceName, __LINE__, "GetCimProperty", LogInfo, "Attribute Name = " + key.GetName());
    return ReadThroughSource(property, key, device, PropertySources);
}

XmlMessaging::Property* GetFeature_NVMe::ReadThroughSource(XmlMessaging::Property* property, const Attribute& key,
                                                           Device* device, std::span<const PropertySource> sources)
{
    Factory make = nullptr;
    for (const PropertySource& source : sources)
    {
        // Compared by name, not by address, so any attribute object with the right name finds its
        // decoder. The first match wins.
        if (source.key->GetName() == key.GetName())
        {
            make = source.make;
            break;
        }
    }
    if (make == nullptr)
        return property;

    GetFeature_NVMe* parser = make(device);
    const FeatureStatus status = parser->GetStatus();
    // Execute's return value can be ignored because the status tells the same. A failed command
    // leaves Value as it was passed in and shows its result only in "status".
    if (status == Status::Ready)
    {
        parser->Execute();
        // The value the read has just stored; the key handed in is only a name.
        if (parser->GetStatus() == Status::Success)
        {
            const Attribute* stored = device->FindAttribute(key.GetName());
            property->Value = stored != nullptr ? stored->ToText() : key.ToText();
        }
        property->SetProperty("status", ToSignedDecimalString(parser->GetStatus()));
    }
    else if (status == Status::FeatureNotSupported)
    {
        // The property passed in is gone after this, so callers must go on with the returned
        // pointer only.
        delete property;
        property = nullptr;
    }
    else
    {
        property->SetProperty("status", ToSignedDecimalString(status));
    }
    delete parser;
    return property;
}

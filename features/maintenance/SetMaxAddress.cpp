/*
 * Changes or restores a drive's highest LBA, from the command line or through a property. The
 * constructor reads the native maximum, then Initialize checks the drive and builds the ATA or
 * NVMe sender. Both entry points create the feature with a placeholder maximum, turn the user's
 * metric into an LBA with ComputeMaximum, store it with SetMaxAddressValue and only then call
 * Execute. RunCLI formats the drive between those last two steps. Both take the outcome from the
 * feature's status, not from Execute's return value.
 */
#include "features/maintenance/SetMaxAddress.h"

#include <cctype>
#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/EligibilityCheck.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "features/maintenance/Format.h"
#include "features/maintenance/GetMaxAddress.h"
#include "features/maintenance/MaintenanceRun.h"
#include "features/maintenance/SendSetMaxAddress_ATA.h"
#include "features/maintenance/SendSetMaxAddress_NVMe.h"
#include "features/settings/SCT.h"
#include "products/Products.h"


namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
namespace CSType = DeviceManagement::CSType;

const char* const SourceName = "SetMaxAddress";
const char* const OptionName = "-max_address";
// 10^9 bytes, not 2^30; the capacity metric uses it both for the upper limit and for the
// conversion to sectors.
constexpr uint64_t GigaByte = 1000000000ull;

// One line of help text for an argument. An argument with a longer text takes several rows under
// the same name, and GetCLI adds them in table order.
struct ArgumentLine
{
    const char* argument;
    const char* line;
};
constexpr ArgumentLine ArgumentLines[] = {
    {"(metric)", "(Required) Specify how you want to determine the max LBA value. Supported metric values are:"},
    {"(metric)", "value; Must specify (value) argument. This represents a specific LBA value and must be at least: "
                 "2097151. Must be a decimal integer literal."},
    {"(metric)", ""},
    {"(metric)", "percent; Must specify (value) argument. This represents a percentage of overall drive capacity. "
                 "Given value must be between 1-100"},
    {"(metric)", ""},
    {"(metric)", "capacity; Must specify (value) argument. This represents the size in GB to set . Must be a decimal "
                 "integer literal."},
    {"(metric)", ""},
    {"(metric)", "native; (value) argument is not required. This will reset the selected drive back to it's native "
                 "max."},
    {"(value)", "(Required) The value is required for all metrics except native."},
};
} // namespace

// The reader runs before Initialize and gets no callbacks. A reader that is not Ready is left
// unexecuted; construction goes on, and GetNativeMaxAddress then returns 0.
SetMaxAddress::SetMaxAddress(Device* device, uint64_t maximum, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), maximum_(maximum)
{
    reader_ = std::make_unique<GetMaxAddress>(device, nullptr);
    if (reader_->GetStatus() == Status::Ready)
        reader_->Execute();
    SetMaxAddress::Initialize();
}

SetMaxAddress::~SetMaxAddress() = default;

// The last LBA of the full drive, or 0 when it was not read successfully. ComputeMaximum relies on
// that 0 to refuse a request it cannot measure against the drive.
uint64_t SetMaxAddress::GetNativeMaxAddress() const
{
    return reader_ != nullptr && reader_->GetStatus() == Status::Success ? reader_->GetNativeMaxAddress() : 0;
}

// The sender took its own copy of the maximum when it was built, so both copies are updated
// together; maximum_ is what a later Initialize would give a new sender. Without a sender the call
// changes nothing.
void SetMaxAddress::SetMaxAddressValue(uint64_t value)
{
    if (sender_ == nullptr)
        return;
    sender_->SetMaxAddressValue(value);
    maximum_ = value;
}

// Settles whether the drive may be changed and, if so, builds its sender. The sender receives the
// current maximum_, which may still be the placeholder, so callers set the real value afterwards.
void SetMaxAddress::Initialize()
{
    using Check = EligibilityCheck::Check;
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        Check::Fault,
        Check::ErrorText,
    };
    FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    // A drive in use is refused outright; one whose table cannot be read is too.
    if (result == Status::Ready)
        result = MaintenanceRun::PartitionGate(device, false);
    // Stands after the other checks and replaces whatever they found, so such a drive reports
    // InvalidDriveSku even if an earlier check had failed.
    if (device != nullptr && device->GetBoolAttribute(DevAttr::LSI) &&
        device->GetStringAttribute(DevAttr::OEM) == OEMS::Mavik)
        result = Status::InvalidDriveSku;
    SetStatus(result);
    if (GetStatus() == Status::Ready)
    {
        // Drops a sender from an earlier Initialize. If the device has neither command set, the
        // pointer stays null and the check in Execute sees that.
        sender_.reset();
        // The ATA command set is tried first; NVMe is considered only when there is none.
        if (ataCommandSet != nullptr)
        {
            sender_ = std::make_unique<SendSetMaxAddress_ATA>(device, maximum_, callbacks);
            // The maximum is an SCT-saved setting on the maker's SATA line: warn when few saves
            // are left, and stop when the count cannot be read.
            if (IsSATAProductLine(device->GetStringAttribute(DevAttr::Product)))
            {
                SCT saves(device, 1, nullptr);
                SetStatus(saves.CheckSctSavesRemaining(false));
            }
        }
        else if (nvmeCommandSet != nullptr)
            sender_ = std::make_unique<SendSetMaxAddress_NVMe>(device, maximum_, callbacks);
    }
    LogInitialized(SourceName);
}

// Copies the sender's status and state into this object, since callers hold only the feature and
// cannot see the sender.
bool SetMaxAddress::Execute()
{
    if (!OpenRun(SourceName, "Execute", [this] { return sender_ != nullptr; }, LogDebug))
        return false;
    const bool result = sender_->Execute();
    SetStatus(sender_->GetStatus());
    SetState(sender_->GetState());
    return result;
}

// Turns the metric words into a last LBA no higher than nativeMax. Use maximum only when Ready is
// returned. On a refusal, message holds a text for the user or stays empty if there is none beyond
// the status.
int SetMaxAddress::ComputeMaximum(const std::vector<std::string>& values, uint64_t nativeMax, uint32_t sectorSize,
                                  uint64_t& maximum, std::string& message)
{
    message.clear();
    // True only for exactly two words with a number second. "percent" alone, or "value 1 2",
    // matches no metric below and reaches the final refusal.
    const bool numeric = values.size() == 2 && !values[1].empty() && IsNumeric(values[1]);
    // Each number counts something whole: "percent 12.5" read as 12, "capacity 1.5" as 1 GB or
    // "value 2097151.9" as 2097151 would set a capacity the user did not type, and the format
    // before it erases the drive. A fraction, or a sign, is refused with the metric's own line.
    const bool whole = numeric && IsWholeNumber(values[1]) && values[1][0] != '-';
    // Accepts the single word only; "native 5" is refused at the end.
    if (values.size() == 1 && values[0] == "native")
    {
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "native option set.");
        // Without a native maximum read there is nothing to set back to.
        if (nativeMax == 0)
            return Status::InvalidArguments;
        maximum = nativeMax;
        return Status::Ready;
    }
    if (numeric && values[0] == "percent")
    {
        if (!whole)
        {
            message = "Invalid percent value given.";
            return Status::InvalidArguments;
        }
        const int64_t percent = ToInteger(values[1]);
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                    "percent option set with value of " + std::to_string(percent));
        if (percent < 1 || percent > 100)
        {
            message = "Invalid percent value given.";
            return Status::InvalidArguments;
        }
        // A percentage of an unknown maximum would come out as 0, so it is refused here without a
        // message.
        if (nativeMax == 0)
            return Status::InvalidArguments;
        // The share is taken of the last LBA and the fraction is dropped: 25 percent of 1000215215
        // is 250053803.75, stored as 250053803.
        maximum = static_cast<uint64_t>(static_cast<double>(percent) / 100.0 * static_cast<double>(nativeMax));
        // A double holds 53 significant bits, so a very large nativeMax may round upwards; the cap
        // keeps 100 percent from passing the end of the drive.
        if (maximum > nativeMax)
            maximum = nativeMax;
        // A tiny maximum can round down to nothing: 1 percent of 50 is 0.5, which becomes 0 and is
        // refused.
        return maximum != 0 ? Status::Ready : Status::InvalidArguments;
    }
    if (numeric && values[0] == "capacity")
    {
        // An unreported sector size counts as 512 bytes, which also keeps the division further
        // down from dividing by zero.
        const uint32_t sector = sectorSize != 0 ? sectorSize : 512;
        // Computed in 128 bits because the product can exceed 64 bits. The added one turns the
        // last LBA into a sector count.
        const unsigned __int128 bytes = static_cast<unsigned __int128>(sector) * (static_cast<unsigned __int128>(nativeMax) + 1);
        // With 512-byte sectors and a last LBA of 1000215215 the drive holds 512110190592 bytes,
        // so 512 is the largest capacity accepted. An unknown native maximum gives 0, which
        // refuses every request.
        const uint64_t maximumCapacity = nativeMax == 0 ? 0 : static_cast<uint64_t>(bytes / GigaByte);
        if (!whole)
        {
            message = "Invalid capacity value given: " + values[1] + ". Max Capacity = " + std::to_string(maximumCapacity);
            return Status::InvalidArguments;
        }
        const int64_t gigabytes = ToInteger(values[1]);
        if (gigabytes < 1 || static_cast<uint64_t>(gigabytes) > maximumCapacity)
        {
            message = "Invalid capacity value given: " + std::to_string(gigabytes) +
                      ". Max Capacity = " + std::to_string(maximumCapacity);
            return Status::InvalidArguments;
        }
        // g GB hold g x 10^9 / SectorSize sectors; the last LBA is one less.
        const unsigned __int128 sectors = static_cast<unsigned __int128>(gigabytes) * GigaByte / sector;
        // Guards the subtraction below: with zero sectors the unsigned value would wrap to a huge
        // number and the minimum would pick the whole drive.
        if (sectors == 0)
            return Status::InvalidArguments;
        // 50 GB in 512-byte sectors is 97656250 sectors, so the last LBA is 97656249. In 4096-byte
        // sectors it is 12207031.25, cut to 12207031, and the last LBA is 12207030.
        maximum = static_cast<uint64_t>(std::min<unsigned __int128>(sectors - 1, nativeMax));
        return Status::Ready;
    }
    if (numeric && values[0] == "value")
    {
        if (!whole)
        {
            message = "Invalid LBA value given: " + values[1] + ". Min value = " + std::to_string(MinimumValue) +
                      " Max value = " + std::to_string(nativeMax);
            return Status::InvalidArguments;
        }
        const int64_t lba = ToInteger(values[1]);
        // The comparison is signed. A nativeMax above INT64_MAX would turn negative in the cast
        // and refuse every value, so it is capped first.
        const int64_t top = nativeMax > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(nativeMax);
        // Both ends are allowed. With an unknown native maximum the top is 0, so no positive LBA
        // passes.
        if (lba < MinimumValue || lba > top)
        {
            message = "Invalid LBA value given: " + std::to_string(lba) + ". Min value = " +
                      std::to_string(MinimumValue) + " Max value = " + std::to_string(nativeMax);
            return Status::InvalidArguments;
        }
        Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "value option set with value " + std::to_string(lba));
        maximum = static_cast<uint64_t>(lba);
        return Status::Ready;
    }
    // Reached by an unknown metric, a missing or non-numeric value and extra words. Only the log
    // tells why; message stays empty.
    Logger::Log(SourceName, __LINE__, "RunCLI", LogError, "Invalid options given for -max_address.");
    return Status::InvalidArguments;
}

// The parser is allocated here and no pointer to it is kept, so its lifetime is up to the caller.
CLIParser* SetMaxAddress::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Set the drive's maximum LBA value. THIS FEATURE WILL FORMAT THE DRIVE BEFORE CHANGING THE MAX LBA! The Tool "
        "will prompt prior to formatting the drive. The max LBA can be set based on different metrics: value, "
        "percent, capacity, and native. Use this function if you wish to over provision your drive.",
        example + " native");
    for (const ArgumentLine& row : ArgumentLines)
        parameter->AddArgument(row.argument, row.line);
    parameter->AddExample(example + " capacity 50");
    parameter->AddExample(example + " percent 25");
    parameter->AddExample(example + " value 12345");
    parameter->AddExample(example + " native");
    parser->AddParameter(parameter);
    return parser;
}

// Works on the first device only. Everything that can be refused, the drive as well as the
// arguments, is checked before the format, because the format cannot be undone.
int SetMaxAddress::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    Device* device = devices.front();
    int status = Status::Ready;
    {
        // UINT64_MAX only fills the place until the arguments are worked out; the native maximum
        // needed for that comes from this same object.
        SetMaxAddress feature(device, UINT64_MAX, nullptr);
        status = feature.GetStatus();
        if (status == Status::Ready)
        {
            uint64_t maximum = 0;
            std::string message;
            status = ComputeMaximum(values, feature.GetNativeMaxAddress(),
                                    device->GetUInt32Attribute(DevAttr::SectorSize), maximum, message);
            if (!message.empty())
                std::cout << message << std::endl;
            if (status == Status::Ready)
            {
                // Stored before the format but not sent yet; the drive receives it in Execute
                // below.
                feature.SetMaxAddressValue(maximum);
                uint32_t namespaceId = 0;
                uint8_t lbaFormat = 0;
                uint8_t protection = 0;
                uint8_t location = 0;
                uint8_t metadata = 0;
                // On NVMe the format is given the drive's own reported settings. For other drives
                // these values stay 0.
                if (device->HasCommandSet(CSType::NVME))
                {
                    namespaceId = device->GetUInt32Attribute(DevAttr::NamespaceId);
                    lbaFormat = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::LBAFormat));
                    protection = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::ProtectionInformation));
                    location = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::ProtectionInformationLocation));
                    metadata = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::MetadataSetting));
                }
                std::cout << "WARNING! Changing the drive's MAX LBA requires a Secure Erase! " << std::endl;
                RunnerContext context;
                status = Format::Runner(device, namespaceId, 0, protection, lbaFormat, location, metadata, cli,
                                        &context, cli->IsPresent("-force"));
                // Any other status from the format, such as a failure, skips the change of the
                // maximum and is the status printed at the end.
                if (status == Status::Success)
                {
                    std::cout << "Setting Max LBA..." << std::endl;
                    feature.Execute();
                    // The status is read instead of Execute's return value: on NVMe the setter can
                    // succeed and the reset or rescan after it fail, which only the status shows.
                    status = feature.GetStatus();
                    if (status == Status::Success)
                        std::cout << "Successfully set MAX LBA. Please power cycle the drive." << std::endl;
                }
            }
        }
    }
    return ZydCLI::PrintStatus(status);
}

// Translates the property's text into the same metric words the command line uses: "25%" becomes
// percent 25, "50GB" becomes capacity 50, and a bare number becomes a value in LBAs.
// ComputeMaximum then applies the same limits to both routes.
int SetMaxAddress::SetCimProperty(XmlMessaging::Property* element, Device* device)
{
    if (element == nullptr || device == nullptr || element->GetProperty("name") != "MaximumLBA")
        return Status::InvalidArguments;
    SetMaxAddress feature(device, UINT64_MAX, nullptr);
    if (feature.GetStatus() != Status::Ready)
        return feature.GetStatus();
    std::string text;
    // Lower case lets "Native" and "GB" match in any spelling. The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (char ch : element->Value)
        text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    std::vector<std::string> values;
    if (text == "native")
        values = {"native"};
    else if (!text.empty() && text.back() == '%')
        values = {"percent", text.substr(0, text.size() - 1)};
    else if (ContainsNoCase(text, "gb"))
    {
        // The first "gb" must also be the end of the text: "50gb" has it at 2, which is 4 - 2,
        // while "50gb1" would need it at 3 and is refused.
        if (text.find("gb") != text.size() - 2)
            return Status::InvalidArguments;
        values = {"capacity", text.substr(0, text.size() - 2)};
    }
    else
        values = {"value", text};
    uint64_t maximum = 0;
    std::string message;
    // A lone "%" or "gb", like an empty text, leaves an empty number and is refused here. The
    // explanatory message is dropped; the caller receives just the status.
    if (ComputeMaximum(values, feature.GetNativeMaxAddress(), device->GetUInt32Attribute(DevAttr::SectorSize),
                       maximum, message) != Status::Ready)
        return Status::InvalidArguments;
    feature.SetMaxAddressValue(maximum);
    feature.Execute();
    // The power cycle mark is set only once the new maximum has been accepted; after a failure the
    // element is left as it came.
    if (feature.GetStatus() == Status::Success)
        element->SetProperty("powercycle", "True");
    return feature.GetStatus();
}

/*
 * Formats a drive on behalf of the command line and of the message interface. RunCLI, RunCIM and
 * RunCIMDelete each turn their input into a namespace id and five byte-sized settings, and all
 * three hand these to Runner. Runner checks them against the drive's attributes, builds a Format
 * object and passes MaintenanceRun::Erase the callbacks that refuse, confirm, check and run. The
 * object delegates the format itself to a SendFormat for ATA or NVMe, which Initialize picks once
 * the eligibility checks pass. That command stays null when a check fails at construction or no
 * command set fits, so the methods that forward to it test for null first.
 */
#include "features/maintenance/Format.h"
#include "features/maintenance/MaintenanceRun.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Confirm.h"
#include "cli/EligibilityCheck.h"
#include "cli/MessageInterface.h"
#include "cli/RunnerContext.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "features/maintenance/MaintenanceValues.h"
#include "features/maintenance/Sanitize.h"
#include "features/maintenance/SecureErase.h"
#include "features/maintenance/SecureEraseTime.h"
#include "features/maintenance/SendFormat.h"
#include "features/maintenance/SendFormat_ATA.h"
#include "features/maintenance/SendFormat_NVMe.h"

namespace
{
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
namespace CSType = DeviceManagement::CSType;

const char* const SourceName = "Format";
// GetCLI registers the option under this name and RunCLI reads its values by it, so both must use
// the same constant.
const char* const OptionName = "-format";

// One line of help for one positional value; an argument with several lines of help takes several
// rows under the same name, as [SES] does with four.
struct ArgumentLine
{
    const char* argument;
    const char* line;
};
// The arguments stand in the order RunCLI reads the values: SES, PI, LBAF, PIL, MS become
// fields[0] to fields[4]. Moving a group here without changing RunCLI would make the help describe
// the wrong position.
constexpr ArgumentLine ArgumentLines[] = {
    {"[SES]", "(Optional) Secure Erase Setting. Supported values are:"},
    {"[SES]", "0 = No Secure Erase{ NVMe: Default } / Standard Secure Erase{ ATA: Default }"},
    {"[SES]", "1 = User Data Erase {NVMe} / Enhanced Secure Erase {ATA}"},
    {"[SES]", "2 = Crypto Erase {NVMe Only}"},
    {"[PI]", "(Optional) Protection Information {NVMe Only. Selected drive may not support all options}. Supported "
             "values are:"},
    {"[PI]", "0 = Protection Information not enabled {Default }"},
    {"[PI]", "1 = Protection Information Type 1 enabled"},
    {"[PI]", "2 = Protection Information Type 2 enabled"},
    {"[PI]", "3 = Protection Information Type 3 enabled"},
    {"[LBAF]", "(Optional) LBA Format {NVMe Only. Selected drive may not support all options.} See identify "
               "information for supported values. Default = 0"},
    {"[PIL]", "(Optional) Protection Information Location {NVMe Only}. Supported values are:"},
    {"[PIL]", "0 = Protection information is transferred as the last 8 bytes of metadata when protection "
              "information is enabled. {Default}"},
    {"[PIL]", "1 = Protection information is transferred as the first 8 bytes of metadata when protection "
              "information is enabled."},
    {"[MS]", "(Optional) Metadata Settings {NVMe Only}. Supported values are:"},
    {"[MS]", "0 = Metadata is transferred as part of a separate contiguous buffer. {Default}"},
    {"[MS]", "1 = Metadata is transferred as part of an extended data LBA."},
};

// CheckValues serves both interfaces; with print false a message request gets its verdict from the
// status alone and nothing reaches the console.
void Say(bool print, const std::string& line)
{
    if (print)
        std::cout << line << std::endl;
}
} // namespace

Format::Format(Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil, uint8_t ms,
               bool force, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), force_(force), namespaceId_(namespaceId), ses_(ses), pi_(pi), lbaf_(lbaf),
      pil_(pil), ms_(ms)
{
    // The initializer list has already stored every setting Initialize passes to the command. The
    // qualified call names this class's version, which is also the one a virtual call would reach
    // during construction.
    Format::Initialize();
}

Format::~Format() = default;

void Format::Initialize()
{
    using Check = EligibilityCheck::Check;
    // The order decides which status is reported when several checks fail, since the first failing
    // row wins.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::NotMakers,
        Check::RAIDMember,
        Check::StorageSpaceMember,
        Check::Fault,
        Check::ErrorText,
    };
    FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    if (result == Status::Ready)
    {
        // The old command is dropped before a new one is chosen, so a drive with neither command
        // set ends with null and FeatureNotSupported instead of a command from an earlier call.
        formatCommand_.reset();
        // ATA is tested first, so a device holding both command sets gets the ATA command. That
        // one takes just the erase setting and force; namespace, protection and layout values go
        // to NVMe alone.
        if (ataCommandSet != nullptr)
            formatCommand_ = std::make_unique<SendFormat_ATA>(device, ses_, force_, callbacks);
        else if (nvmeCommandSet != nullptr)
            formatCommand_ =
                std::make_unique<SendFormat_NVMe>(device, namespaceId_, ses_, pi_, lbaf_, pil_, ms_, force_, callbacks);
        // Passing the eligibility rows is not enough to be ready: the new command judges the drive
        // too, and its status becomes this feature's status.
        result = formatCommand_ != nullptr ? formatCommand_->GetStatus() : Status::FeatureNotSupported;
    }
    SetStatus(result);
    LogInitialized(SourceName);
}

bool Format::Execute()
{
    // Runs before the command is touched; a refusal here ends Execute without sending the format.
    if (!MaintenanceRun::ConnectedWithoutPartitions(*this, device, SourceName, force_))
        return false;
    // Reached when Initialize made no command. Execute then ends as a failed run with
    // CommunicationFailed rather than dereferencing null.
    if (formatCommand_ == nullptr)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Format - invalid send format.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Format - Secure Erase Setting = " + std::to_string(ses_));
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Format - Protection Information = " + std::to_string(pi_));
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Format - LBA Format = " + std::to_string(lbaf_));
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo,
                "Format - Protection Info Location = " + std::to_string(pil_));
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Format - Metadata settings = " + std::to_string(ms_));
    const bool result = formatCommand_->Execute();
    // Status, state and progress are copied after the command returns, on failure as well as
    // success, because callers such as Runner ask this object for the outcome and not the command.
    SetStatus(formatCommand_->GetStatus());
    SetState(formatCommand_->GetState());
    SetProgress(formatCommand_->GetProgress());
    return result;
}

// The flag lives in two places: Execute reads force_ for its own partition check, while the
// command got a copy when it was built. Both must change together or the two would disagree.
void Format::SetForce(bool value)
{
    force_ = value;
    if (formatCommand_ != nullptr)
        formatCommand_->SetForce(value);
}

// Goes straight to the command and leaves ses_ as it was, so the setting Execute logs does not
// change. Without a command the call does nothing.
void Format::SetEnhancedErase(bool value)
{
    if (formatCommand_ != nullptr)
        formatCommand_->SetEnhancedErase(value);
}

bool Format::FormatsEveryNamespace() const
{
    return formatCommand_ != nullptr && formatCommand_->ErasesEveryNamespace();
}

// With no command the answer is NamedNamespace, the value for which Runner's confirmation adds no
// warning about reach.
SendFormat::Reach Format::GetReach() const
{
    return formatCommand_ != nullptr ? formatCommand_->GetReach() : SendFormat::Reach::NamedNamespace;
}

std::string Format::GetUnseenWarning() const
{
    return formatCommand_ != nullptr ? formatCommand_->GetUnseenWarning() : std::string();
}

// Returns a newly allocated parser that the caller must take over.
CLIParser* Format::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Format the selected drive. The tool will prompt prior to issuing the format.",
                                       std::string("-drive_index 1 ") + OptionName);
    parameter->AddDescription("WARNING! FORMAT WILL ERASE ALL DATA ON THE DRIVE!");
    parameter->AddExample(std::string("-drive_index 1 ") + OptionName + " 1 2 0");
    for (const ArgumentLine& row : ArgumentLines)
        parameter->AddArgument(row.argument, row.line);
    parser->AddParameter(parameter);
    return parser;
}

// Reads up to five positional values and an optional namespace id. Values left out stay 0, so
// "-format 1 2 0" on an NVMe drive gives SES 1, PI 2 and LBAF, PIL and MS 0.
int Format::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    if (!MaintenanceRun::CommandLineReady(cli, OptionName, devices, SourceName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    // front() needs a non-empty list, so this must stay behind the CommandLineReady test.
    Device* device = devices.front();
    // The drive's own namespace id is the default; "-nsid" replaces it below.
    uint32_t namespaceId = device->GetUInt32Attribute(DevAttr::NamespaceId);
    const std::vector<std::string> values = cli->GetValues(OptionName);

    int status = values.size() > 5 ? Status::InvalidArguments : Status::Ready;
    // Each value is read whole: 258 is no secure erase setting, not SES 2.
    uint8_t fields[5] = {};
    const bool nvme = device->HasCommandSet(CSType::NVME);
    // A drive without the NVMe command set uses the first value alone, so later ones are not
    // parsed there and cannot fail the run. More than five values are still refused on any drive.
    const size_t examined = nvme ? values.size() : std::min<size_t>(values.size(), 1);
    for (size_t i = 0; i < examined && i < 5; ++i)
    {
        uint64_t value = 0;
        // The limit 255 is the largest uint8_t, which makes the narrowing below lossless. A bad
        // value does not stop the loop, but nothing sets the status back to Ready, so one is
        // enough to refuse the run.
        if (!MaintenanceValues::ParseDecimal(values[i], 255, value))
            status = Status::InvalidArguments;
        else
            fields[i] = static_cast<uint8_t>(value);
    }
    // On other drives "-nsid" is not looked at, not even to reject a malformed number.
    if (nvme && cli->IsPresent("-nsid"))
    {
        // A namespace id that is not the whole decimal number typed would format another one.
        uint64_t value = 0;
        if (MaintenanceValues::ParseDecimal(cli->GetValue("-nsid"), 0xFFFFFFFFu, value))
            namespaceId = static_cast<uint32_t>(value);
        else
            status = Status::InvalidArguments;
    }
    if (status == Status::Ready)
    {
        RunnerContext context;
        status = Runner(device, namespaceId, fields[0], fields[1], fields[2], fields[3], fields[4], cli, &context,
                        cli->IsPresent("-force"));
    }
    return ZydCLI::PrintStatus(status);
}

// Tests the settings against the drive's attributes without changing anything. It carries on after
// a bad value, so a user who typed several wrong ones sees a message for each; the result can go
// from Ready to InvalidArguments but never back.
int Format::CheckValues(Device* device, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil, uint8_t ms, bool print)
{
    int result = Status::Ready;
    const bool nvme = device->HasCommandSet(CSType::NVME);
    if (nvme && ses > 2)
    {
        Say(print, "Error: Invalid value for secure erase setting. Supported values are: 0, 1, and 2.");
        result = Status::InvalidArguments;
    }
    // The ATA limit is lower: 2 passes the NVMe test above but is refused here.
    if (device->HasCommandSet(CSType::ATA) && ses > 1)
    {
        Say(print, "Error: Invalid value for secure erase setting. Supported values are: 0, and 1 for ATA drives.");
        result = Status::InvalidArguments;
    }
    // The other four settings have no meaning for a drive without NVMe, so they are ignored there
    // and not refused.
    if (!nvme)
        return result;

    const Attribute* dpcAttribute = device->FindAttribute(DevAttr::EndToEndDataProtCapabilities.GetName());
    // A drive that lacks the attribute gets all bits set, so protection types 1 to 3 and location
    // 1 all pass. Falling back to 0 would refuse every one of them.
    const uint32_t dpc = dpcAttribute != nullptr ? static_cast<uint32_t>(dpcAttribute->GetInt32()) : 0xFFFFFFFFu;
    std::string supported = "Selected drive supports type 0";
    for (int type = 1; type <= 3; ++type)
    {
        // Type n is bit n-1. With dpc 0x05, bits 0 and 2 are set and the text ends as "type 0, 1,
        // 3".
        if ((dpc >> (type - 1)) & 1)
            supported += ", " + std::to_string(type);
    }
    // Type 0 needs no capability bit, and testing pi >= 1 first also keeps the shift count from
    // going negative. With dpc 0x05, type 2 looks at bit 1, finds 0 and is refused.
    if (pi > 3 || (pi >= 1 && ((dpc >> (pi - 1)) & 1) == 0))
    {
        Say(print, "Error: Invalid value for protection information. " + supported);
        result = Status::InvalidArguments;
    }
    const uint8_t formats = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::NumLBAFormats));
    // The attribute is used as the highest valid index, not as a count: 3 allows formats 0 to 3,
    // and 0 allows format 0 alone.
    if (lbaf > formats)
    {
        Say(print, "Error: Invalid value for LBA Format. Supported values are: 0-" + std::to_string(formats));
        result = Status::InvalidArguments;
    }
    // Bit 3 says whether protection information may go in the first bytes of the metadata. With
    // dpc 0x05 it is clear, so location 1 is refused and the message offers 0 alone.
    const bool firstBytes = (dpc & 0x08) != 0;
    if (pil > 1 || (pil == 1 && !firstBytes))
    {
        Say(print, firstBytes ? "Error: Invalid value for protection information location. Supported values are: 0 "
                                "and 1."
                              : "Error: Invalid value for protection information location. Supported value is: 0");
        result = Status::InvalidArguments;
    }
    // Just the range is checked; no attribute of the drive is consulted for this setting.
    if (ms > 1)
    {
        Say(print, "Error: Invalid value for metadata settings. Supported values are: 0 and 1.");
        result = Status::InvalidArguments;
    }
    return result;
}

// The common path of all entry points. A null cli marks a message request: nothing is printed and
// no command-line prompting mode is passed on, while refusals still come back as a status.
int Format::Runner(Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil,
                   uint8_t ms, ZydCLI* cli, RunnerContext* context, bool force)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    // Comes before the Format object is built, so a value out of range never reaches a format
    // command.
    const int checked = CheckValues(device, ses, pi, lbaf, pil, ms, cli != nullptr);
    if (checked != Status::Ready)
        return checked;

    // Built with force false even when the caller asked for force, so the status shows what an
    // unforced run would meet. The caller's flag goes to MayProceed, Refusal and Erase, and the
    // object itself is switched by the checked callback below.
    Format feature(device, namespaceId, ses, pi, lbaf, pil, ms, false, context != nullptr ? context->callbacks : nullptr);
    // Taken once; the callbacks judge by this value even if the feature's status changes while it
    // runs.
    const FeatureStatus status = feature.GetStatus();
    // An ATA format that erases through the security feature set puts the tool's password on
    // the drive, as "-secure_erase" does, and tells the user the same things.
    const auto* ataFormat = dynamic_cast<const SendFormat_ATA*>(feature.formatCommand_.get());
    const bool setsPassword = ataFormat != nullptr && ataFormat->SetsPassword();
    // The time estimate is shown just for a run that may go ahead, and is read for the enhanced
    // erase when ses is 1.
    if (cli != nullptr && setsPassword && MaintenanceRun::MayProceed(status, force))
        std::cout << SecureEraseTime::Describe(SecureEraseTime::Read(device, ses == 1)) << std::endl;
    // Builds the prompt when it is called, so the reach is asked of the command at that moment.
    const auto confirm = [&feature, namespaceId, status]
    {
        std::string extra;
        const SendFormat::Reach reach = feature.GetReach();
        // An unknown reach comes first because nothing definite can then be said about which
        // namespaces are hit; the branch below is skipped.
        if (reach == SendFormat::Reach::Unknown)
            extra = "WARNING! The drive did not say which namespaces it formats!";
        else if (feature.FormatsEveryNamespace())
        {
            // A controller that formats (or secure-erases) all its namespaces together widens any
            // NSID to all of them.
            if (reach == SendFormat::Reach::FormatsAll)
                extra = "WARNING! The drive formats all its namespaces together.\n";
            else if (reach == SendFormat::Reach::SecureEraseReachesAll)
                extra = "WARNING! The drive's secure erase reaches all its namespaces.\n";
            // Follows the reason when there is one. With FormatsAll and namespace 1 the user reads
            // that the drive formats its namespaces together, then that namespace ID 1 formats
            // every one. When the reach gives no reason, this line stands alone.
            extra += "WARNING! Namespace ID " + std::to_string(namespaceId) + " formats every namespace of the drive!";
        }
        const std::string unseen = feature.GetUnseenWarning();
        // Added whatever the reach was; the line break goes in just when there is text before it.
        if (!unseen.empty())
            extra += (extra.empty() ? "" : "\n") + unseen;
        return MaintenanceRun::Confirmed("WARNING! You have selected to format the drive!", extra,
                                         status == Status::PartitionsFound, "Proceed with the format?");
    };
    const bool onCommandLine = cli != nullptr;
    // The callbacks capture locals of Runner by reference, so they must not be kept or called
    // after this function returns.
    return MaintenanceRun::Erase(
        feature,
        {.shown = status,
         .force = force,
         .onCommandLine = onCommandLine,
         .refusal = [&]
         { return MaintenanceRun::Refusal(status, force, onCommandLine, "Unable to format the selected drive.", confirm); },
         // Everything the format reaches, not only the drive's own disks.
         .check =
             [&feature, device](DeviceManagement::DiskClaim& claim, std::vector<std::string>& users,
                                DeviceManagement::PartitionCheck::Mode mode)
         {
             // The command's Gate knows the reach of the format. Without a command the check falls
             // back to the partitions of the drive itself, filling the same claim and user list.
             return feature.formatCommand_ != nullptr
                        ? feature.formatCommand_->Gate(&claim, &users, mode)
                        : DeviceManagement::PartitionCheck::ForDrive(device, &claim, &users, mode);
         },
         .checked = [&] { feature.SetForce(true); },
         .command =
             [&]
         {
             // Mirrors the ATA meaning of setting 1, enhanced erase, and must come before Execute
             // to have an effect on this run.
             if (ses == 1)
                 feature.SetEnhancedErase(true);
             if (onCommandLine)
             {
                 std::cout << "Formatting the drive..." << std::endl;
                 if (setsPassword)
                     std::cout << SecureErase::InterruptsWaitLine << std::endl;
             }
             const bool formatted = feature.Execute();
             // Asked after Execute, since whether the password may still be on the drive depends
             // on how the run ended.
             if (onCommandLine && !formatted && ataFormat != nullptr && ataFormat->PasswordMayRemain())
                 std::cout << SecureErase::PasswordMayRemainWarning << std::endl;
             // A frozen security feature set makes the ATA format a sanitize.
             if (onCommandLine && ataFormat != nullptr && feature.GetStatus() == Status::SanitizeTimedOut)
                 std::cout << Sanitize::MayStillBeSanitizingWarning << std::endl;
         }});
}

namespace
{
// A request's value read whole: a text that is no number of the field's width refuses the run.
bool MessageValue(XmlMessaging::Element* request, const char* name, uint64_t maximum, uint64_t& value)
{
    // The third argument is the fallback for a missing parameter, chosen so that an absent value
    // can be told from one sent empty.
    const std::string text = MessageInterface::GetParameterValue(request, name, "\x01");
    // An absent parameter succeeds and leaves value untouched, so the caller must store the
    // default in it beforehand.
    if (text == "\x01")
        return true;
    return MaintenanceValues::ParseDecimal(text, maximum, value);
}
} // namespace

// Describes the method for a message client. A null device gives the full description, a device
// without NVMe gives null, and otherwise the caller takes ownership of the result.
XmlMessaging::Object* Format::GetCimMethod(Device* device)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(MessageInterface::NewMethodDescriptor("Format", "Format"));
    descriptor->SetProperty("prompt", "True");
    // These names must match the ones RunCIM looks up; a parameter renamed on one side would be
    // treated as absent and silently take its default of 0.
    for (const char* name : {"SecureEraseSetting", "ProtectionInformation", "LBAFormat",
                             "ProtectionInformationLocation", "MetadataSetting"})
        MessageInterface::AddParameter(*descriptor, name, "uint8", false);
    MessageInterface::AddParameter(*descriptor, "force", "boolean", false);
    MessageInterface::AddParameter(*descriptor, "nsid", "uint32", false);
    // The unique_ptr frees the half-used descriptor on this return.
    if (device != nullptr && !device->HasCommandSet(CSType::NVME))
        return nullptr;
    return descriptor.release();
}

FeatureStatus Format::RunCIM(RunnerContext* context, XmlMessaging::Element* request, std::vector<Device*>& devices)
{
    Device* device = MaintenanceRun::EnterMessage(context, devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    // Asked again here because a request can arrive without the description having been fetched
    // first.
    if (!device->HasCommandSet(CSType::NVME))
        return Status::FeatureNotSupported;
    uint64_t values[5] = {};
    // Held in 64 bits because MessageValue writes that width; the limit 0xFFFFFFFF below makes the
    // later cast lossless. A request without "nsid" keeps the drive's own id.
    uint64_t namespaceId = device->GetUInt32Attribute(DevAttr::NamespaceId);
    const char* names[5] = {"SecureEraseSetting", "ProtectionInformation", "LBAFormat",
                            "ProtectionInformationLocation", "MetadataSetting"};
    for (int i = 0; i < 5; ++i)
    {
        if (!MessageValue(request, names[i], 255, values[i]))
            return Status::InvalidArguments;
    }
    if (!MessageValue(request, "nsid", 0xFFFFFFFFu, namespaceId))
        return Status::InvalidArguments;
    // The comparison is exact, so "true" or "1" does not force.
    const bool force = MessageInterface::GetParameterValue(request, "force") == "True";
    return Runner(device, static_cast<uint32_t>(namespaceId), static_cast<uint8_t>(values[0]),
                  static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3]),
                  static_cast<uint8_t>(values[4]), nullptr, context, force);
}

// Describes the delete form of the format. Without a device the description is generic; with one
// it also carries a status list, or is null where the method cannot apply. The caller owns the
// result.
XmlMessaging::Object* Format::GetCimDeleteMethod(Device* device)
{
    std::unique_ptr<XmlMessaging::Object> descriptor(
        MessageInterface::NewMethodDescriptor("Delete", "Format", "advanced", "device"));
    descriptor->SetProperty("prompt", "True");
    descriptor->SetProperty("cancelSupported", "False");
    MessageInterface::AddParameter(*descriptor, "force", "boolean", false);
    XmlMessaging::Property* crypto = MessageInterface::AddParameter(*descriptor, "Crypto", "boolean", false);
    crypto->Value = "True";
    if (device == nullptr)
        return descriptor.release();
    // Built for its status alone: construction runs the eligibility checks and Execute is never
    // called. The zeros are placeholders that take no part in a format.
    const Format probe(device, 0, 0, 0, 0, 0, 0, false, nullptr);
    const FeatureStatus status = probe.GetStatus();
    // These three verdicts hide the method altogether. Any other status, even one that prevents a
    // format now, still returns the description with that status listed.
    if (status == Status::NotVendorDrive || status == Status::RaidVolume || status == Status::FeatureNotSupported)
        return nullptr;
    MaintenanceRun::AddStatusList(*descriptor, status);
    return descriptor.release();
}

// Erases the drive with settings taken from the drive itself instead of the request, which may
// choose just force and Crypto. Unlike RunCIM it also accepts drives without NVMe.
FeatureStatus Format::RunCIMDelete(RunnerContext* context, XmlMessaging::Element* request,
                                   std::vector<Device*>& devices)
{
    Device* device = MaintenanceRun::EnterMessage(context, devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    const bool nvme = device->HasCommandSet(CSType::NVME);
    uint32_t namespaceId = 0;
    uint8_t lbaf = 0, pi = 0, pil = 0, ms = 0;
    // The crypto choice is the default: setting 2 on NVMe, setting 1 elsewhere, since CheckValues
    // refuses 2 on ATA.
    uint8_t ses = nvme ? 2 : 1;
    if (nvme)
    {
        // Passing back the layout the drive reports asks for the same LBA format, protection and
        // metadata settings again; leaving the zeros would request format 0 without protection.
        // Runner still checks these values like typed ones.
        namespaceId = device->GetUInt32Attribute(DevAttr::NamespaceId);
        lbaf = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::LBAFormat));
        pi = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::ProtectionInformation));
        pil = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::ProtectionInformationLocation));
        ms = static_cast<uint8_t>(device->GetUInt16Attribute(DevAttr::MetadataSetting));
    }
    const bool force = MessageInterface::GetParameterValue(request, "force") == "True";
    // Just the exact text "False" turns crypto off, giving user data erase (1) on NVMe and
    // standard erase (0) elsewhere. A missing or different text keeps the default chosen above.
    if (MessageInterface::GetParameterValue(request, "Crypto") == "False")
        ses = nvme ? 1 : 0;
    return Runner(device, namespaceId, ses, pi, lbaf, pil, ms, nullptr, context, force);
}

/*
 * Estimates how many years an SSD would last under the workload it has just run, from the wear and
 * time counters in its SMART data, and resets those counters for a new measurement. A measurement
 * needs this order: reset, apply a workload, then Execute. Initialize chooses the ATA or NVMe
 * resetter; Execute and ResetSmartAttributes both reload the counters through readSmartAttributes,
 * and GetResultText shows what was loaded last. The command line and the CIM property functions
 * each build their own analyzer and go on only when it is Ready.
 */
#include "features/diagnostics/EnduranceAnalyzer.h"

#include <cctype>
#include <iostream>
#include <list>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/EligibilityCheck.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes_ATA.h"
#include "features/diagnostics/ResetTimedWorkloadAttributes_NVMe.h"
#include "features/diagnostics/SmartDriveEligibility.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartParser.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "EnduranceAnalyzer";
const char* const OptionName = "-endurance_analyzer";
// A wear of 65535 marks counters that were reset and not yet measured again, so it is kept out of
// the calculation.
constexpr uint32_t ResetWear = 0xFFFF;

void Log(int line, const char* function, int32_t level, const std::string& message)
{
    Logger::Log(SourceName, line, function, level, message);
}

void PrintLine(const std::string& text)
{
    WriteMarkupText(std::cout, text);
    std::cout << "\n";
}

// Letter by letter, as the option's value is read.
std::string Lowered(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so each character passes
    // through unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

EnduranceAnalyzer::EnduranceAnalyzer(Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), smartReader(std::make_unique<SmartParser>(boundDevice))
{
    EnduranceAnalyzer::Initialize();
}

EnduranceAnalyzer::~EnduranceAnalyzer() = default;

void EnduranceAnalyzer::Initialize()
{
    // Dropped first, so that a repeated Initialize that fails its checks does not leave an earlier
    // resetter in use.
    resetter.reset();
    using Check = EligibilityCheck::Check;
    // The rows that follow the opening checks of every SMART diagnostic.
    const EligibilityCheck rows[] = {
        Check::Fault,
        ResetTimedWorkloadAttributes::GenerationCheck(device, Status::EnduranceAnalyzerUnsupported),
        ResetTimedWorkloadAttributes::GenerationCheck(device, Status::EnduranceAnalyzerFirmwareTooOld),
        Check::ErrorText,
    };
    FeatureStatus status = SmartDriveEligibility::FirstFailing(device, rows);
    if (status == Status::Ready)
    {
        if (ataCommandSet != nullptr)
            resetter = std::make_unique<ResetTimedWorkloadAttributes_ATA>(device, callbacks);
        else if (nvmeCommandSet != nullptr)
            resetter = std::make_unique<ResetTimedWorkloadAttributes_NVMe>(device, callbacks);
        // The resetter's own status becomes the analyzer's, so the analyzer is Ready only when a
        // reset is possible too, even if just the calculation is wanted. With neither command set
        // no resetter exists and the drive counts as not supported.
        status = resetter != nullptr ? resetter->GetStatus() : Status::FeatureNotSupported;
    }
    SetStatus(status);
    LogInitialized(SourceName);
}

// Loads the four counters into the fields. Counters that are found are stored even when another is
// missing and the call fails, so the fields are a complete new set only after Success.
int32_t EnduranceAnalyzer::readSmartAttributes()
{
    SmartParserCore::AttributeMap attributes;
    // Success is accepted besides Ready because the reader is kept between calls and still holds
    // Success from an earlier read. With any other status the drive is not read, and that status
    // is returned as the error.
    if (smartReader->GetStatus() == Status::Success || smartReader->GetStatus() == Status::Ready)
    {
        Log(__LINE__, "readSmartAttributes", LogDebug, "Reading SMART data from the drive.");
        if (smartReader->Execute())
        {
            Log(__LINE__, "readSmartAttributes", LogInfo, "Successfully read the drives SMART data.");
            smartReader->GetAttributes(attributes);
        }
    }
    const FeatureStatus readStatus = smartReader->GetStatus();
    Log(__LINE__, "readSmartAttributes", LogInfo, "SMART status code = " + ToSignedDecimalString(readStatus));
    if (readStatus != Status::Success)
        return readStatus;

    // Keeps the low 32 bits of the raw value, so 0x100000005 would be stored as 5. A missing or
    // null entry returns false and leaves the field as it was.
    auto take = [&attributes](const char* id, uint32_t& field)
    {
        const auto found = attributes.find(id);
        if (found == attributes.end() || found->second == nullptr)
            return false;
        field = static_cast<uint32_t>(found->second->GetRawValue() & 0xFFFFFFFFull);
        return true;
    };
    // The result is ignored because host writes are only shown in the table; a drive without E1
    // can still be analyzed.
    take("E1", hostWrites);
    const bool wear = take("E2", mediaWear);
    if (wear)
        Log(__LINE__, "readSmartAttributes", LogInfo, "Found Workload Media Wear = " + ToDecimalString(mediaWear));
    const bool ratio = take("E3", readWriteRatio);
    if (ratio)
        Log(__LINE__, "readSmartAttributes", LogInfo,
            "Found Workload Host Read/Write ratio = " + ToDecimalString(readWriteRatio));
    const bool time = take("E4", workloadTime);
    if (time)
        Log(__LINE__, "readSmartAttributes", LogInfo, "Found Workload Time = " + ToDecimalString(workloadTime));
    // E3 is required as well, although the life span is worked out from E2 and E4 alone.
    if (!wear || !ratio || !time)
    {
        Log(__LINE__, "readSmartAttributes", LogError, "Could not find SMART attribute E2, E3, or E4.");
        return Status::EnduranceAnalyzerUnsupported;
    }
    return Status::Success;
}

double EnduranceAnalyzer::LifeSpanYears(uint32_t time, uint32_t wear)
{
    // Zero wear would divide by zero, and the reset mark is not a measurement. Execute tests the
    // same two values again to choose its status.
    if (wear == 0 || wear == ResetWear)
        return 0.0;
    // Scales the elapsed time up to 100 percent wear. The wear counter is in 1/1024 of a percent,
    // so 600 minutes with a wear of 512 is 0.5 percent: 600 x 100 / 0.5 = 120000 minutes, and
    // dividing by the minutes in a year gives about 0.23 years.
    const double minutes = static_cast<double>(time) * 100.0;
    const double wearPercent = static_cast<double>(wear) * 0.0009765625;
    return minutes / wearPercent / 525948.766;
}

bool EnduranceAnalyzer::Execute()
{
    Log(__LINE__, "Execute", LogInfo, "Executing...");
    const int32_t read = readSmartAttributes();
    // This return leaves the life span and its text as they were before the call.
    if (read != Status::Success)
    {
        SetStatus(read);
        SetState(FeatureState::Failed);
        return false;
    }
    Log(__LINE__, "Execute", LogInfo, "Successfully read the drives SMART attributes.");
    Log(__LINE__, "Execute", LogInfo, "Workload Time = " + ToDecimalString(workloadTime));
    Log(__LINE__, "Execute", LogInfo, "workload Media Wear = " + ToDecimalString(mediaWear));
    // Both are set even when there is no estimate, in which case the life span is 0. A caller has
    // to look at the status to tell that from a result.
    lifeSpan = LifeSpanYears(workloadTime, mediaWear);
    valueText = ToFixedString(1, 2, lifeSpan) + " Years";
    Log(__LINE__, "Execute", LogInfo, "Calculated life span = " + valueText);
    // Two reasons for having no estimate are kept apart: a wear of 0 means the workload caused no
    // measurable wear, 65535 that the counters still hold their reset mark.
    if (mediaWear == 0 || mediaWear == ResetWear)
    {
        SetStatus(mediaWear == 0 ? Status::NoWearMeasured : Status::WorkloadIndicatorsReset);
        SetState(FeatureState::Failed);
        return false;
    }
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

// Runs the resetter, reads the counters back so that GetResultText shows the values after the
// reset, and on ATA finishes with a standby immediate. The first step that fails decides the
// status returned.
int32_t EnduranceAnalyzer::ResetSmartAttributes()
{
    Log(__LINE__, "ResetSmartAttributes", LogDebug, "Resetting SMART attributes.");
    // No resetter exists when Initialize stopped at a failed check or found no command set.
    if (resetter == nullptr)
    {
        Log(__LINE__, "ResetSmartAttributes", LogError, "Drive connection failed.");
        SetStatus(Status::CommunicationFailed);
        SetState(FeatureState::Failed);
        return Status::CommunicationFailed;
    }
    if (resetter->GetStatus() == Status::Ready && resetter->Execute())
    {
        const int32_t read = readSmartAttributes();
        if (read != Status::Success)
        {
            SetStatus(read);
            SetState(FeatureState::Failed);
            return read;
        }
        // Without an ATA command set the work ends with the read-back; the standby command below
        // is for ATA drives.
        if (ataCommandSet == nullptr)
        {
            SetStatus(Status::Success);
            SetState(FeatureState::Passed);
            return Status::Success;
        }
        Log(__LINE__, "ResetSmartAttributes", LogDebug, "Execute stand by immediate.");
        if (SendStandbyImmediate())
        {
            Log(__LINE__, "ResetSmartAttributes", LogInfo, "Stand by immediate completed successfully.");
            SetStatus(Status::Success);
            SetState(FeatureState::Passed);
            return Status::Success;
        }
        Log(__LINE__, "ResetSmartAttributes", LogError, "Stand by immediate failed.");
        // The resetter has already succeeded at this point, so this status does not mean that the
        // counters kept their old values.
        SetStatus(Status::StandbyImmediateFailed);
        SetState(FeatureState::Failed);
        return Status::StandbyImmediateFailed;
    }
    // Reached when the resetter was not Ready or its Execute returned false; its own status
    // becomes the result.
    const FeatureStatus status = resetter->GetStatus();
    SetStatus(status);
    SetState(status == Status::Success ? FeatureState::Passed : FeatureState::Failed);
    return status;
}

std::string EnduranceAnalyzer::GetResultText()
{
    TextTable table;
    table.AddHeaderRow(std::vector<std::string>{"SMART Attribute", "Description", "Raw Value"});
    const struct
    {
        const char* id;
        const char* label;
        uint32_t value;
    } rows[] = {
        {"E1", "Host Writes", hostWrites},
        {"E2", "Workload Media Wear", mediaWear},
        {"E3", "Workload Host Read/Write", readWriteRatio},
        {"E4", "Workload Time", workloadTime},
    };
    for (const auto& row : rows)
    {
        std::list<std::string> cells{row.id, row.label, ToDecimalString(row.value)};
        table.AddRowCells(cells, false);
    }
    std::string text = table.ToText(false, true);
    // LifeSpanYears never returns a negative number, so -1.0 marks a life span that has not been
    // calculated and the line is left out. After a run with zero wear the line is there and shows
    // zero years.
    if (lifeSpan != -1.0)
        text += "\nExpected Life Span: " + ToFixedString(1, 2, lifeSpan) + " Years";
    return text;
}

// ---- Command line ----

CLIParser* EnduranceAnalyzer::GetCLI()
{
    auto* parser = new CLIParser();
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Run the endurance analyzer calculation to determine drives life expectancy. "
                                       "Follow these steps to run the Endurance Analyzer:",
                                       example + " reset");
    parameter->AddDescription("Step 1: Reset Timed Workload SMART Attributes using [reset] option.");
    parameter->AddDescription("Step 2: Install the SSD into a test system if it is not already.");
    parameter->AddDescription("Step 3: Apply minimum 60 minute workload to SSD.");
    parameter->AddDescription("Step 4: Compute expected life span using -endurance_analyzer.");
    parameter->AddArgument("[reset]", "(Optional) Specify 'reset' to reset the necessary SMART attributes to run a "
                                      "new Endurance Analyzer calculation.");
    parameter->AddExample(example);
    parser->AddParameter(parameter);
    return parser;
}

int EnduranceAnalyzer::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Log(__LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::InvalidArguments;
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // Lower-cased so that "RESET" works as well. An empty value asks for the calculation; another
    // word is rejected only after the eligibility checks, so an unsuitable drive is reported
    // first.
    const std::string value = Lowered(cli->GetValue(OptionName));
    EnduranceAnalyzer analyzer(device, nullptr);
    FeatureStatus status = analyzer.GetStatus();
    if (status != Status::Ready)
        return ZydCLI::PrintStatus(status);
    if (value == "reset")
    {
        PrintLine("Resetting SMART attributes...");
        status = analyzer.ResetSmartAttributes();
        if (status == Status::Success)
        {
            PrintLine(analyzer.GetResultText());
            PrintLine("Timed workload SMART attributes reset. Now run a 1+ hour workload on the drive.");
        }
    }
    else if (value.empty())
    {
        analyzer.Execute();
        status = analyzer.GetStatus();
        // Zero wear gives no estimate, but the counters were read, so the table is still worth
        // showing. After other failures only the status is printed.
        if (status == Status::Success || status == Status::NoWearMeasured)
        {
            PrintLine("SMART Data after user workload");
            PrintLine(analyzer.GetResultText());
        }
    }
    else
    {
        status = Status::InvalidArguments;
    }
    return ZydCLI::PrintStatus(status);
}

// ---- Message interface ----

XmlMessaging::Property* EnduranceAnalyzer::GetCimProperty(const Attribute& attribute, Device* device)
{
    XmlMessaging::Property* property = Attribute::ToProperty(attribute);
    // Cleared so that the property carries a value only after a successful calculation. With a
    // null device it goes back with neither value nor status.
    property->Value.clear();
    if (device == nullptr)
        return property;
    EnduranceAnalyzer analyzer(device, nullptr);
    const FeatureStatus status = analyzer.GetStatus();
    // Only this status withholds the property, which is deleted here because the caller gets null.
    // Other failing checks return it without a value and with their code as "status".
    if (status == Status::FeatureNotSupported)
    {
        delete property;
        return nullptr;
    }
    if (status == Status::Ready)
    {
        // Getting the property runs the whole calculation, including a fresh SMART read. The
        // status written below is the one left by that run, so NoWearMeasured, for example, comes
        // with an empty value.
        analyzer.Execute();
        if (analyzer.GetStatus() == Status::Success)
            property->Value = analyzer.GetValueText();
        property->SetProperty("status", ToSignedDecimalString(analyzer.GetStatus()));
    }
    else
    {
        property->SetProperty("status", ToSignedDecimalString(status));
    }
    return property;
}

int32_t EnduranceAnalyzer::SetCimProperty(XmlMessaging::Property* property, Device* device)
{
    if (property == nullptr || device == nullptr)
        return Status::InvalidArguments;
    const std::string value = Lowered(property->Value);
    // A reset is the only write accepted. The name has to match exactly, while the value may be in
    // any letter case.
    if (property->GetProperty("name") != DevAttr::EnduranceAnalyzer.GetName() || value != "reset")
        return Status::InvalidArguments;
    EnduranceAnalyzer analyzer(device, nullptr);
    if (analyzer.GetStatus() != Status::Ready)
        return analyzer.GetStatus();
    return analyzer.ResetSmartAttributes();
}

#include "features/settings/SCT_Write_Same.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "features/maintenance/MaintenanceRun.h"

namespace
{

using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SCT_Write_Same";
const char* const OptionName = "-write_same";

// The function code of each write-same type.
const uint16_t FunctionCodes[] = {0x0001, 0x0002, 0x0101, 0x0102};

const char* const Selected = "WARNING! You have selected to issue SCT Write Same command to the selected drive!";
const char* const RaidMemberLine = "WARNING! Tool has detected that the drive is a RAID member!";
const char* const Question = "Proceed with the command?";

SCT_Write_Same::Sleeper& DefaultSleeper()
{
    static SCT_Write_Same::Sleeper sleeper = [](int32_t seconds) { SleepSeconds(seconds); };
    return sleeper;
}

// A whole decimal number read exactly into 64 bits; a text past them is refused, never clamped.
// (The command line takes no value that starts with '-', so no sign reaches here.)
bool ReadWhole64(const std::string& text, uint64_t& value)
{
    if (!IsWholeNumber(text) || text[0] == '-')
        return false;
    uint64_t read = 0;
    for (const char c : text)
    {
        const auto digit = static_cast<uint64_t>(c - '0');
        if (read > (UINT64_MAX - digit) / 10)
            return false;
        read = read * 10 + digit;
    }
    value = read;
    return true;
}

// The pattern is four bytes: at most 8 hexadecimal digits, with or without "0x" (digits alone are
// hexadecimal). A fraction or more digits than fit is a typo, refused rather than cut.
bool ReadPattern(const std::string& text, uint32_t& pattern)
{
    constexpr size_t PatternDigits = 8;
    if (!IsHexNumber(text))
        return false;
    const bool prefixed = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (text.size() - (prefixed ? 2 : 0) > PatternDigits)
        return false;
    pattern = static_cast<uint32_t>(HexToInteger(text));
    return true;
}

} // namespace

void SCT_Write_Same::SetDefaultSleeper(Sleeper sleeper)
{
    DefaultSleeper() = std::move(sleeper);
}

SCT_Write_Same::SCT_Write_Same(Device* boundDevice, int32_t type, uint64_t startLba, uint64_t count, uint32_t pattern,
                               FeatureCallbacks* featureCallbacks)
    : SCT(boundDevice, 0, featureCallbacks), startLba_(startLba), count_(count), sleeper_(DefaultSleeper())
{
    sectorsPerRead = 0;
    actionCode = Action;
    functionCode = type >= 0 && type < static_cast<int32_t>(std::size(FunctionCodes)) ? FunctionCodes[type]
                                                                                      : FunctionCodes[0];
    commandBlock.SetWide(2, startLba, 4);
    commandBlock.SetWide(6, count, 4);
    commandBlock.SetWide(10, pattern, 2);
    SCT_Write_Same::Initialize();
}

SCT_Write_Same::~SCT_Write_Same() = default;

void SCT_Write_Same::Initialize()
{
    SCT::Initialize();
    if (GetStatus() == Status::Ready)
    {
        if (!IsSataProductLine())
            SetStatus(Status::FeatureNotSupported);
        else if (device->GetBoolAttribute(DevAttr::RAIDMember))
            SetStatus(Status::RaidMember);
    }
    LogInitialized(SourceName);
}

bool SCT_Write_Same::Issue()
{
    DeviceManagement::CommandSet_ATA* ata = AtaCommands();
    if (ata != nullptr &&
        ata->ataSmartWriteLog(DeviceManagement::DataBuffer(commandBlock.Data(), SctCommandBlock::Size), CommandLog,
                              1) == 0)
        return true;
    Logger::Log(SourceName, __LINE__, "Execute", LogError, "Write SMART Log command failed.");
    SetStatus(Status::WriteSmartLogFailed);
    SetState(FeatureState::Failed);
    return false;
}

bool SCT_Write_Same::Execute()
{
    if (!OpenRun(SourceName, "Execute", [this] { return device != nullptr && device->TestDevice(); }))
        return false;
    PrepareCommandBlock();

    // The range as asked: [start, end). A re-issue starts beyond the previous start and inside
    // the range, so every pass writes less than the one before and nothing outside the range.
    const uint64_t end = startLba_ + count_;
    uint64_t issuedFrom = startLba_;
    bool passed = false;
    // A status read that fails after the drive took the command: nothing says the drive stopped
    // writing in the background, so the run says so instead of a plain failure.
    bool pollLost = false;
    int counter = 0;
    StatusSector status;
    for (;;)
    {
        if (!Issue())
            break;
        if (!ReadStatusSector(status))
        {
            Logger::Log(SourceName, __LINE__, "Execute", LogError, "Read SMART log command failed.");
            pollLost = true;
            break;
        }
        bool readFailed = false;
        while (status[DeviceStateOffset] == BackgroundCommandRunning &&
               ReadUInt16LE(status.data(), ExtendedStatusOffset) == StatusRunning)
        {
            if (counter % 4 == 0)
            {
                std::cout << "\r" << std::string(38, ' ') << "\r" << "Writing pattern to the drive " << std::flush;
                counter = 1;
            }
            else
            {
                ++counter;
            }
            sleeper_(1);
            std::cout << ". " << std::flush;
            if (!ReadStatusSector(status))
            {
                Logger::Log(SourceName, __LINE__, "Execute", LogError, "Read SMART log command failed.");
                readFailed = true;
                break;
            }
        }
        if (readFailed)
        {
            pollLost = true;
            break;
        }
        const uint64_t extended = ReadUInt16LE(status.data(), ExtendedStatusOffset);
        if (extended != StatusCompleted && extended != StatusRunning)
            break;
        const uint64_t reached = ReadUInt64LE(status.data(), StatusLbaOffset);
        if (reached >= end)
        {
            passed = true;
            break;
        }
        if (reached <= issuedFrom || reached < startLba_)
        {
            // The drive stopped without getting past where this pass began: re-issuing from there
            // would never end.
            Logger::Log(SourceName, __LINE__, "Execute", LogError,
                        "The drive stopped at LBA " + ToDecimalString(reached) + " without progress.");
            break;
        }
        commandBlock.SetWide(2, reached, 4);
        commandBlock.SetWide(6, end - reached, 4);
        issuedFrom = reached;
    }

    std::cout << "\n" << std::flush;
    bytesRead = 0;
    if (passed)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
        SetStatus(Status::Success);
        SetState(FeatureState::Passed);
        return true;
    }
    if (pollLost)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Lost the SCT status; the drive may still be writing.");
        SetStatus(Status::WriteSamePollLost);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogError, "Write same command failed.");
    SetStatus(Status::WriteSameFailed);
    SetState(FeatureState::Failed);
    return false;
}

CLIParser* SCT_Write_Same::GetCLI()
{
    auto* parser = new CLIParser();
    auto* parameter = new CLIParameter(
        OptionName, CLIType::Optional, CLIGroup::Feature,
        "Issue SCT Write Same command to the selected drive. The start LBA, number of sectors, and data pattern must "
        "be specified. The tool will prompt prior to issuing the Write Same command.",
        std::string("-drive_index 1 ") + OptionName + " 0 5 0x0000ABAB");
    parameter->AddArgument("(LBA)", "(Required) The start LBA to begin the write. Value must be a decimal integer literal.");
    parameter->AddArgument("(count)", "(Required) Number of logical sectors to fill with given pattern. Value must be a "
                                      "decimal integer literal.");
    parameter->AddArgument("(pattern)", "(Required) 4-byte hex pattern to use for repeated write.");
    parser->AddParameter(parameter);
    return parser;
}

int SCT_Write_Same::RunCLI(ZydCLI* cli, std::vector<Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (!SelectedDrive::NamedByOption(cli, OptionName))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    const std::vector<std::string> values = cli->GetValues(OptionName);
    Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr || values.size() != 3)
        return ZydCLI::PrintStatus(Status::InvalidWriteSameOptions);
    const std::string& lbaText = values[0];
    const std::string& countText = values[1];
    const std::string& patternText = values[2];
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo,
                "LBA = " + lbaText + " Count = " + countText + " Pattern = " + patternText);

    // Every test below is made before anything reaches the drive. Differences, never sums, are
    // compared, so no value can wrap past the end of the drive.
    FeatureStatus result = Status::Ready;
    uint64_t lba = 0;
    uint64_t count = 0;
    // Whole numbers of 64 bits only: "0.5" would read as 0, which is "to the end of the drive",
    // and a number past 64 bits would be cut to another sector than asked.
    if (ReadWhole64(lbaText, lba) && ReadWhole64(countText, count))
    {
        const uint64_t maximumLba = device->GetInt64Attribute(DevAttr::MaximumLBA);
        // The sector at MaximumLBA itself is never in range.
        if (lba >= maximumLba)
            result = Status::LbaOutOfRange;
        else
        {
            // 0 fills up to the end of the drive, one sector short of MaximumLBA.
            if (count == 0)
                count = maximumLba - lba - 1;
            // A count of 0 would tell the drive to write up to its last sector.
            if (count == 0 || count > maximumLba - lba)
                result = Status::CountExceedsRange;
        }
    }
    else
    {
        result = Status::InvalidWriteSameParameters;
    }

    // A pattern needs a digit: "0x", "." or "" would write zeros.
    uint32_t pattern = 0;
    if (!ReadPattern(patternText, pattern))
        result = Status::InvalidWriteSamePattern;
    if (result != Status::Ready)
        return ZydCLI::PrintStatus(result);

    SCT_Write_Same command(device, 0, lba, count, pattern, nullptr);
    result = command.GetStatus();
    if (result == Status::Ready || result == Status::RaidMember)
    {
        const bool force = cli->IsPresent("-force");
        // The range is overwritten in place, as a trim discards it: a partition, a holder, a
        // whole-disk mount or swap on the drive is asked about, and a check that cannot be read
        // stops an unforced run.
        const FeatureStatus use = MaintenanceRun::PartitionGate(device, false);
        const bool raidMember = result == Status::RaidMember;
        // The drive is held until the background write and its polling are done. The command
        // has no flag to skip a check of its own: it makes none.
        result = MaintenanceRun::Erase(
            command,
            {.shown = use,
             .force = force,
             .onCommandLine = true,
             .refusal =
                 [&]
             {
                 // A stopped run says nothing but its status.
                 return MaintenanceRun::Refusal(use, force, true, nullptr,
                                                [&]
                                                {
                                                    return MaintenanceRun::Confirmed(
                                                        Selected, raidMember ? RaidMemberLine : "",
                                                        use == Status::PartitionsFound, Question);
                                                });
             },
             .check = MaintenanceRun::DriveCheck(device),
             .checked = nullptr,
             .command = [&] { command.Execute(); }});
    }
    return ZydCLI::PrintStatus(result);
}

/*
 * Translates between the words a user types or reads and the drive's state numbers. Showing builds
 * a parser whose constructor makes the queries, and Execute rewrites the number as a word. A
 * change needs no parser object: RunCLI checks the switch word and passes a set command straight
 * to Apply.
 */
#include "parsers/ata/WriteCacheReorderingStateParser.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Write_Cache_Reordering_State.h"
#include "parsers/ata/OptionEntry.h"

namespace
{
const char* const SourceName = "WriteCacheReorderingStateParser";

// Handed to MakeQueries as a pointer; optionFlags tells whether the state or its option flags are
// wanted.
SCT* NewQuery(DeviceManagement::Device* device, bool optionFlags)
{
    return new SCT_Write_Cache_Reordering_State(device, true, optionFlags, false, 0, nullptr);
}
} // namespace

WriteCacheReorderingStateParser::WriteCacheReorderingStateParser(DeviceManagement::Device* device)
    : FeatureControlParser(device)
{
    WriteCacheReorderingStateParser::Initialize();
}

WriteCacheReorderingStateParser::~WriteCacheReorderingStateParser() = default;

void WriteCacheReorderingStateParser::Initialize()
{
    MakeQueries("Write Cache Reordering State", &NewQuery, SourceName);
}

bool WriteCacheReorderingStateParser::Execute()
{
    if (!FeatureControlParser::Execute())
        return false;
    // Overwrites the number with its word, so code that runs after this can no longer compare
    // stateText with "1" or "2".
    stateText = stateText == "1" ? "enabled" : stateText == "2" ? "disabled" : "Unkown";
    AddSettingRows(stateText);
    return true;
}

CLIParser* WriteCacheReorderingStateParser::GetCLI()
{
    auto* parser = new CLIParser();
    CLIParameter* parameter =
        NewOption(OptionName, "Display the selected drive's write cache reordering state, and option flag.");
    parameter->AddArgument("[enable OR disable]", "");
    parameter->AddExample(ExamplePrefix(OptionName) + " enable");
    parameter->AddExample(ExamplePrefix(OptionName) + " disable -volatile");
    parser->AddParameter(parameter);
    return parser;
}

int WriteCacheReorderingStateParser::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    std::vector<std::string> values;
    if (!OptionEntry::ReadValues(cli, OptionName, SourceName, values))
        return ZydCLI::PrintStatus(Status::InvalidArguments);
    // Used only by a change; next to the bare option it has no effect.
    const bool isVolatile = cli->IsPresent("-volatile");
    if (values.size() > 1)
        return ZydCLI::PrintStatus(Status::InvalidFeatureControlOption);
    DeviceManagement::Device* device = SelectedDrive::FirstDevice(devices);
    if (device == nullptr)
        return ZydCLI::PrintStatus(Status::DriveNotFound);
    // Without a value the state is shown, and values.front() below is never reached with an empty
    // list.
    if (values.empty())
        return ZydCLI::PrintStatus(Show(new WriteCacheReorderingStateParser(device)));

    bool enable = false;
    if (!ReadSwitch(values.front(), enable))
        return ZydCLI::PrintStatus(Status::InvalidWriteCacheReorderingOption);
    // Disabled is 2 here, not 0, so the bool cannot be passed on directly. For "disable -volatile"
    // enable is false, state becomes 2 and isVolatile is true.
    const uint16_t state = enable ? 1 : 2;
    return ZydCLI::PrintStatus(
        Apply(new SCT_Write_Cache_Reordering_State(device, false, true, isVolatile, state, nullptr), true));
}

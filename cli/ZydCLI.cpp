/*
 * Takes a command line from the banner to an exit status. Construction clones the device options,
 * declares the built-in options and merges the features' options with their handlers, so all of
 * them are known before runCLI parses. runCLI then starts the log, scans for drives, runs the
 * global and selector options and hands the drives to at most one feature. The selection vector
 * and driveSelected_ carry the chosen drive between these steps. An option's method answers GoOn
 * to let the run continue; another value ends it and is printed as its status.
 */
#include "cli/ZydCLI.h"


#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iostream>

#include "cli/CLIParameter.h"
#include "cli/DriveScreens.h"
#include "cli/ProgramConstants.h"
#include "cli/StatusCodes.h"
#include "cli/ToolInfo.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/PrintableText.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "core/TimeUtils.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"

using DeviceManagement::Device;

namespace
{

constexpr int64_t HelpDescriptionWidth = 70;
constexpr int64_t LicenseWidth = 75;
constexpr int64_t StatusWidth = 77;
constexpr size_t BannerWidth = 76;

// Where the run's start is recorded in the debug log.
constexpr const char* LogSource = "ZydCLI";
constexpr int32_t LogStartLine = 533;

// When a built-in option is declared.
enum class Declared
{
    Always,
    WithPartitions,    // only when the scan gathers partitions
    UnlessOmitted,     // unless the tool information names it among the omitted options
    WithNVMeAdapters,  // unless omitted, and only when NVMe adapters are scanned
};

// One row of the table below. argumentLine is read only when argumentName is set.
struct BuiltinOption
{
    const char* name;
    int32_t type;
    int32_t group;
    Declared declared;
    const char* description;
    const char* argumentName;  // null: the option shows no argument
    const char* argumentLine;
    // Needs at least one entry: registration passes the first to the CLIParameter constructor
    // without testing for an empty list.
    std::initializer_list<const char*> examples;
};

// In this order: the order is also the precedence among global options, whatever the order on
// the command line.
const BuiltinOption BuiltinOptions[] = {
    {"-help", CLIType::Optional, CLIGroup::Global, Declared::Always,
     "Display the help string and exit.All other arguments will be ignored.", "[keyword]",
     "(Optional) Perform a keyword search on each feature name and feature description. Put quotes around the "
     "keyword when wanting to include spaces.",
     {"-help", "-help drive_index"}},
    {"-license", CLIType::Flag, CLIGroup::Global, Declared::Always, "Display the tool's software license.", nullptr,
     nullptr, {"-license"}},
    {"-log", CLIType::Optional, CLIGroup::Global, Declared::Always,
     "Saves a debug log of the execution steps the tool took to run the selected functionality. By default the log "
     "is saved to a file with the name in the following format: 'LOG_{date}_{time}.txt'",
     "[filename]", "(Optional) Save the log file using the given name instead of the default.",
     {"-log", "-log myLog.txt"}},
    {"-drive_list", CLIType::Optional, CLIGroup::Global, Declared::Always,
     "Display a list of attached drives to the screen. All other arguments besides -help will be ignored. For each "
     "detected drive, the drive's index, model string, serial number, firmware revision, and device path will be "
     "displayed.",
     "[filename]", "(Optional) Save the drive list information to the given file. File will be in CSV format.",
     {"-drive_list", "-drive_list drive_list_output.txt"}},
    {"-drive_index", CLIType::Numeric, CLIGroup::Selector, Declared::Always,
     "Use to select a specific drive to interact with. Drive selection is made by index value. You must specify a "
     "drive for most features to work. If no other parameters are specified then basic information of the selected "
     "drive will be displayed.",
     "(index_num)",
     "(Required) A valid drive index number. See the output of -drive_list for the index value of each attached "
     "drive.",
     {"-drive_index 1"}},
    {"-drive_letter", CLIType::Text, CLIGroup::Selector, Declared::WithPartitions,
     "Use to select a specific drive to interact with. Drive selection is made by drive letter. You must specify a "
     "drive for most features to work.If no other parameters are specified then basic information of the selected "
     "drive will be displayed.",
     "(partition_string)",
     "(Required) A valid drive partition string. See the output of -drive_list for the partition string of each "
     "attached drive.",
     {"-drive_letter C"}},
    {"-drive_serial", CLIType::Text, CLIGroup::Selector, Declared::Always,
     "Use to select a specific drive to interact with. Drive selection is made by drive serial number. You must "
     "specify a drive for most features to work.If no other parameters are specified then basic information of the "
     "selected drive will be displayed.",
     "(serial_num)",
     "(Required) A valid serial number of an attached drive. See the output of -drive_list for the serial number of "
     "each attached drive.",
     {"-drive_serial SN0123456789"}},
    {"-drive_path", CLIType::Text, CLIGroup::Selector, Declared::Always,
     "Use to select a specific drive to interact with. Drive selection is made by drive's path. You must specify a "
     "drive for most features to work. If no other parameters are specified then basic information of the selected "
     "drive will be displayed.",
     "(path)",
     "(Required) A valid drive path of an attached drive. See the output of -drive_list for the drive path of each "
     "attached drive.",
     {"-drive_path \\\\.\\PHYSICALDRIVE2"}},
    {"-force", CLIType::Flag, CLIGroup::Modifier, Declared::UnlessOmitted, "Use to bypass all the user prompts.",
     nullptr, nullptr, {"-drive_index 1 -[Feature_with_prompt] -force"}},
    // The flag makes an SCT Feature Control change last only until the next power cycle.
    {"-volatile", CLIType::Flag, CLIGroup::Modifier, Declared::UnlessOmitted,
     "Set the volatile option flag for SCT Feature Control. Setting this flag will make the changes not persist "
     "after a power cycle.",
     nullptr, nullptr, {"-drive_index 1 -wc_state 2 -volatile"}},
    {"-controller", CLIType::Optional, CLIGroup::Modifier, Declared::WithNVMeAdapters,
     "Use to parse NVMe identify controller data. Must be used with -identify option; it is ignored with all other "
     "options. Selected drive must support NVMe commands",
     nullptr, nullptr, {"-drive_index 2 -identify -controller"}},
    {"-filename", CLIType::Text, CLIGroup::Selector, Declared::Always,
     "If supported by a feature, this option will allow for saving output to the specified filename. File type is "
     "defined by the feature",
     nullptr, nullptr, {"-drive_index 2 -get_log 1 -filename bin.bin"}},
    {"-nsid", CLIType::Numeric, CLIGroup::Selector, Declared::Always,
     "Used to specify a namespace ID. Used with NVMe commands that may require a namespace ID such as the namespace "
     "management command.",
     nullptr, nullptr, {"-drive_index 2 -identify_active_ns -nsid 1"}},
};

// The flush makes finished lines visible before a slow step; the banner, for one, is out before
// the drive scan starts.
void NewLine()
{
    std::cout << "\n";
    std::cout.flush();
}

// Interprets markup such as the colour tags of StatusLine. Text typed by the user or reported by a
// drive goes to std::cout directly, so that a tag in it is not acted on.
void WriteText(const std::string& text)
{
    WriteMarkupText(std::cout, text);
}

// A file the run was asked to write and could not (missing folder, refused target): the name is
// shown as typed, not read as markup, so the user sees which file it was; its control characters
// are shown escaped, so it stays on one line.
int FileNotWritten(const std::string& path)
{
    // An empty name leaves nothing to show, so only the status line printed by the caller tells of
    // the failure.
    if (!path.empty())
    {
        std::cout << "Failed to save data to: " << PrintableText(path);
        NewLine();
    }
    return Status::FileWriteFailed;
}

// The drive index a selector value names: a whole decimal number that fits an int. An empty
// value or one without a leading digit names no drive (it must never be read as drive 0), and
// neither does one with a fraction: "1.5" read as drive 1 would let a typo pick the drive that a
// format erases.
bool ReadDriveIndex(const std::string& value, int& index)
{
    if (value.empty() || value[0] < '0' || value[0] > '9' || !IsWholeNumber(value))
    {
        return false;
    }
    const int64_t number = ToInteger(value);
    // The range is checked before the cast because narrowing could turn a wrong number into a
    // valid index: "4294967297" would become 1 and pick drive 1.
    if (number < INT_MIN || number > INT_MAX)
    {
        return false;
    }
    index = static_cast<int>(number);
    return true;
}

}  // namespace

// The tool information is borrowed, not copied, and is read again during the run, so it must
// outlive the front end. The adapter manager created here is owned and deleted by the destructor.
ZydCLI::ZydCLI(const DeviceManagement::DeviceOptions* deviceOptions, const FeatureRegistry* featureRegistry,
               ToolInfo* toolInfo)
    : featureRegistry_(featureRegistry), toolInfo_(toolInfo)
{
    adapterManager_ = new DeviceManagement::AdapterManager();
    Construct(deviceOptions);
}

// Takes ownership of the adapter manager passed in: the destructor deletes it, so the caller must
// not. Null gives a default one, as in the other constructor.
ZydCLI::ZydCLI(const DeviceManagement::DeviceOptions* deviceOptions, const FeatureRegistry* featureRegistry,
               ToolInfo* toolInfo, DeviceManagement::AdapterManager* adapterManager)
    : adapterManager_(adapterManager), featureRegistry_(featureRegistry), toolInfo_(toolInfo)
{
    if (adapterManager_ == nullptr)
    {
        adapterManager_ = new DeviceManagement::AdapterManager();
    }
    Construct(deviceOptions);
}

// The order matters. Registration reads the scan flags from deviceOptions_ and copies programPath_
// into every record, so both are set first. Built-in options are registered before feature
// options, which puts them ahead in the order runCLI walks.
void ZydCLI::Construct(const DeviceManagement::DeviceOptions* deviceOptions)
{
    // A private clone, so later changes to the caller's options do not reach this run; null means
    // default options.
    deviceOptions_ = deviceOptions != nullptr ? deviceOptions->Clone() : new DeviceManagement::DeviceOptions();
    if (toolInfo_ != nullptr)
    {
        programPath_ = toolInfo_->programPath;
    }
    driveSelected_ = false;
    RegisterBuiltinOptions();
    MergeFeatureOptions();
}

ZydCLI::~ZydCLI()
{
    delete deviceOptions_;
    delete adapterManager_;
    // The shared instance is cleared before the logger is destroyed, otherwise Logger would keep a
    // pointer to a dead object. The adapter manager goes first, while the log is still installed.
    Logger::SetInstance(nullptr);
    logger_.reset();
    // The map's keys are pointers to the records deleted below, so it is emptied before them.
    optionHandlers_.clear();
    // The records were the front end's for the whole run; nothing uses them after it.
    for (CLIParameter* parameter : parameters_)
    {
        delete parameter;
    }
    parameters_.clear();
}

// Turns the table rows that apply to this run into CLIParameter records. An option left out here
// is unknown to the parser, not merely hidden from the help.
void ZydCLI::RegisterBuiltinOptions()
{
    const auto omitted = [this](const char* name) {
        return toolInfo_ != nullptr && std::find(toolInfo_->omittedOptions.begin(), toolInfo_->omittedOptions.end(),
                                                 name) != toolInfo_->omittedOptions.end();
    };
    for (const BuiltinOption& option : BuiltinOptions)
    {
        // In this switch, break accepts the row and goes on to build its record, while continue
        // skips to the next row of the table.
        switch (option.declared)
        {
        case Declared::Always:
            break;
        case Declared::WithPartitions:
            if (!deviceOptions_->ScanPartitions)
            {
                continue;
            }
            break;
        case Declared::UnlessOmitted:
            if (omitted(option.name))
            {
                continue;
            }
            break;
        case Declared::WithNVMeAdapters:
            if (omitted(option.name) || !deviceOptions_->ScanNVMeAdapters)
            {
                continue;
            }
            break;
        }
        const char* const* example = option.examples.begin();
        auto* record = new CLIParameter(option.name, option.type, option.group, option.description, *example);
        if (option.argumentName != nullptr)
        {
            record->AddArgument(option.argumentName, option.argumentLine);
        }
        // The loop starts at the second example, since the constructor already took the first. For
        // "-log" it adds "-log myLog.txt".
        for (++example; example != option.examples.end(); ++example)
        {
            record->AddExample(*example);
        }
        record->SetProgramPath(programPath_);
        AddParameter(record);
    }
}

// Asks each registry entry for its parser and takes over the option records in it. Entries without
// a parser and null records are skipped. getCLI must return an object made with new, since it is
// deleted here.
void ZydCLI::MergeFeatureOptions()
{
    if (featureRegistry_ == nullptr)
    {
        return;
    }
    for (const FeatureRow& entry : featureRegistry_->GetEntries())
    {
        CLIParser* featureParser = entry.getCLI();
        if (featureParser == nullptr)
        {
            continue;
        }
        for (CLIParameter* record : featureParser->GetParameters())
        {
            if (record == nullptr)
            {
                continue;
            }
            record->SetProgramPath(programPath_);
            // The handler is stored under the record's address, not its name, and all options of
            // one entry share one handler, which has to find out itself which of them was given.
            optionHandlers_[record] = entry.runCLI;
            AddParameter(record);
        }
        // Releases the feature's parser and its list; the records are this list's now.
        delete featureParser;
    }
}

// Built-in options are not in the map, so they give null, as does a null option.
FeatureRunCLI ZydCLI::GetOptionHandler(const CLIParameter* option) const
{
    const auto found = optionHandlers_.find(option);
    return found == optionHandlers_.end() ? nullptr : found->second;
}

// Runs one command line and returns its exit status. The steps depend on each other: parsing comes
// before anything that touches a drive, the log before the scan, the scan before the selectors
// that search its result, and the selectors before the feature that uses the drive.
int ZydCLI::runCLI(int argc, const char* const* argv)
{
    PrintBanner();

    // A mistyped option or value must never let anything run: after a parse error no option
    // counts as given, so the run ends here, before any drive is touched.
    if (Parse(argc, argv) != 0)
    {
        return PrintStatus(Status::InvalidArguments);
    }

    std::vector<Device*> selection;

    bool logGiven = false;
    // "-log" is taken out of turn, ahead of the scan and the other options, so that the log covers
    // them.
    if (IsPresent("-log"))
    {
        CLIParameter* logOption = FindParameter("-log");
        if (logOption != nullptr)
        {
            const int result = RunGlobalOption(logOption, selection);
            if (result != GoOn)
            {
                return PrintStatus(result);
            }
            // Clearing the flag keeps the loop below from opening the log a second time. It also
            // makes "-log" count as no option there, so a run with nothing else reaches the
            // default option.
            logOption->SetPresent(false);
            logGiven = true;
        }
    }

    Logger::Log(LogSource, LogStartLine, "runCLI", LogInfo,
                toolInfo_ != nullptr ? toolInfo_->productName + " " + toolInfo_->version : std::string());

    // The selectors and "-drive_list" look drives up in the collection this fills, so it has to
    // come before them.
    adapterManager_->Scan(DeviceManagement::DeviceOptions(*deviceOptions_));

    // Stays true when no option is left or only modifiers are: "-force" alone leads to the default
    // option. "-nsid 1" belongs to the selector group and makes it false, so alone it ends in
    // InvalidArguments.
    bool onlyModifiers = true;
    for (CLIParameter* option : parameters_)
    {
        if (!option->IsPresent())
        {
            continue;
        }
        // Feature options wait for the second loop, when the selection is complete.
        if (option->GetGroup() != CLIGroup::Feature)
        {
            const int result = RunGlobalOption(option, selection);
            if (result != GoOn)
            {
                return PrintStatus(result);
            }
        }
        if (option->GetGroup() != CLIGroup::Modifier)
        {
            onlyModifiers = false;
        }
    }

    // Without a selector the feature gets every drive found. driveSelected_ stays false, which is
    // how a choice is told apart from this fallback.
    if (selection.empty())
    {
        adapterManager_->GetDeviceCollection()->GetDevices(selection);
    }

    for (CLIParameter* option : parameters_)
    {
        // Only the first feature option in list order runs; its status ends the run even if others
        // were given.
        if (option->IsPresent() && option->GetGroup() == CLIGroup::Feature)
        {
            if (driveSelected_)
            {
                PrintDriveInformation(selection);
            }
            return RunFeature(option, selection);
        }
    }

    // An argc of 1 is the program name alone, and 2 with a log is the name and "-log". "-log
    // myLog.txt" has an argc of 3 and gets here through onlyModifiers.
    if (argc == 1 || (logGiven && argc == 2) || onlyModifiers)
    {
        CLIParameter* defaultOption =
            toolInfo_ != nullptr ? FindParameter(toolInfo_->defaultOption) : nullptr;
        if (defaultOption == nullptr)
        {
            return PrintStatus(Status::InvalidArguments);
        }
        // The option is marked as given because a feature's handler may ask for it, as
        // SelectedDrive::NamedByOption does, and would otherwise refuse the run.
        defaultOption->SetPresent(true);
        if (defaultOption->GetGroup() == CLIGroup::Feature)
        {
            return RunFeature(defaultOption, selection);
        }
        return PrintStatus(RunGlobalOption(defaultOption, selection));
    }
    // A drive was chosen but no feature: "-drive_index 1" alone shows that drive's information and
    // succeeds.
    if (driveSelected_)
    {
        PrintDriveInformation(selection);
        return PrintStatus(Status::Success);
    }
    return PrintStatus(Status::InvalidArguments);
}

// Returns the handler's status without printing it, unlike the global options, whose status runCLI
// prints. A feature's status line therefore has to come from its handler.
int ZydCLI::RunFeature(const CLIParameter* option, std::vector<Device*>& selection)
{
    const FeatureRunCLI run = GetOptionHandler(option);
    if (run == nullptr)
    {
        // Only merged records have the feature group, so this is a declaration fault; it must
        // not look like success.
        return PrintStatus(Status::InvalidArguments);
    }
    return run(this, selection);
}

// driveSelected_ chooses both the kind of screen and its set of rows. Without tool information the
// key set is passed on as null.
std::string ZydCLI::GetDriveInformation(std::vector<Device*>& devices) const
{
    const AttributeCollection* keys = nullptr;
    if (toolInfo_ != nullptr)
    {
        keys = driveSelected_ ? &toolInfo_->driveInfoAttributes : &toolInfo_->driveListAttributes;
    }
    return DriveScreens::GetDriveInformation(driveSelected_, keys, devices);
}

void ZydCLI::PrintDriveInformation(std::vector<Device*>& selection) const
{
    NewLine();
    // Written as it is: the drives' own texts in it are shown exactly as reported.
    std::cout << GetDriveInformation(selection);
    NewLine();
    NewLine();
}

// Sends a non-feature option to its method by name. Every name not listed goes to SelectDrive,
// which also receives the modifiers and answers GoOn for them.
int ZydCLI::RunGlobalOption(CLIParameter* option, std::vector<Device*>& selection)
{
    if (option == nullptr)
    {
        return GoOn;
    }
    const std::string& name = option->GetName();
    if (name == "-help")
    {
        return RunHelp(*option);
    }
    if (name == "-license")
    {
        return RunLicense();
    }
    if (name == "-log")
    {
        return RunLog(*option);
    }
    if (name == "-drive_list")
    {
        return RunDriveList(*option);
    }
    return SelectDrive(*option, selection);
}

// Prints the tool's description, then the help of each enabled option whose name or one of whose
// descriptions contains the keyword, ignoring case. A search without matches still returns
// Success.
int ZydCLI::RunHelp(const CLIParameter& option) const
{
    TextTable table;
    table.SetColumnWidth(0, HelpDescriptionWidth);
    table.AddHeader(programPath_ + " Description", ",");
    table.AddRow(toolInfo_ != nullptr ? toolInfo_->description : std::string(), ";");
    NewLine();
    WriteText(table.ToText(false, false));
    NewLine();
    NewLine();

    const std::string keyword = option.GetFirstValue();
    std::string result;
    for (const CLIParameter* parameter : parameters_)
    {
        if (!parameter->IsEnabled())
        {
            continue;
        }
        bool matches = ContainsNoCase(parameter->GetName(), keyword);
        // Descriptions are searched only when the name did not match, and the search stops at the
        // first hit, so an option's help is added once.
        for (size_t i = 0; !matches && i < parameter->GetDescriptions().size(); ++i)
        {
            matches = ContainsNoCase(parameter->GetDescriptions()[i], keyword);
        }
        if (matches)
        {
            result += parameter->GetHelp();
        }
    }
    if (result.empty())
    {
        // The keyword is shown as typed, not read as markup.
        std::cout << "No matches found for: " << keyword;
    }
    else
    {
        WriteText(result);
    }
    NewLine();
    return Status::Success;
}

int ZydCLI::RunLicense() const
{
    std::string text = ProgramConstants::LicenseHeading;
    if (toolInfo_ != nullptr)
    {
        text += toolInfo_->productName + ", Version " + toolInfo_->version + "\n";
    }
    // Without tool information the licence is shown as in mode 1, only without the product line.
    if (toolInfo_ == nullptr || toolInfo_->licenseMode == 1)
    {
        text += ProgramConstants::LicenseText;
    }
    else
    {
        text += "UNDEFINED LICENSE!!!\n";
    }

    TextTable table;
    table.SetColumnWidth(0, LicenseWidth);
    // Each line becomes a row of its own, which keeps the line breaks of the licence. The "~"
    // separator leaves commas in the text from splitting a line into cells.
    for (const std::string& line : SplitString(text, "\n"))
    {
        table.AddRow(line, "~");
    }
    WriteText(table.ToText(false, true));
    NewLine();
    NewLine();
    return Status::Success;
}

// Opens the debug log and installs it as the shared logger. Returns GoOn on success, so that the
// rest of the run goes ahead and is recorded.
int ZydCLI::RunLog(const CLIParameter& option)
{
    std::string path = option.GetFirstValue();
    if (path.empty())
    {
        path = "LOG_" + GetDateTimeText(true) + ".txt";
    }
    // A log that cannot be written would silently record nothing; say so and run nothing. The
    // logger's own open is the only check (no link another user owns followed, a regular file or
    // the null device, judged on the node before it is opened, so a drive's node is never
    // written and a FIFO never waited on): nothing looks at the name before it, so the file
    // tested is the file written.
    if (path.empty())
    {
        return FileNotWritten(path);
    }
    // The new logger stays in a local until it is known to be open, so a failure leaves the
    // installed one untouched.
    auto logger = std::make_unique<Logger>(path, false);
    if (!logger->IsOpen())
    {
        return FileNotWritten(path);
    }
    // The assignment below destroys a logger held before, so the shared pointer is cleared first
    // and never refers to a deleted one.
    Logger::SetInstance(nullptr);
    logger_ = std::move(logger);
    Logger::SetInstance(logger_.get());
    Logger::SetLevel(5);
    return GoOn;
}

// Shows all drives and, given a file name, also saves them with commas. It comes before the
// selectors in the option table, so driveSelected_ is still false and GetDriveInformation gives
// the list form.
int ZydCLI::RunDriveList(const CLIParameter& option) const
{
    const DeviceManagement::DeviceCollection& collection = *adapterManager_->GetDeviceCollection();
    std::vector<Device*> devices;
    collection.GetDevices(devices);
    NewLine();
    std::cout << GetDriveInformation(devices);
    NewLine();
    NewLine();

    // The screen output is already done here, so a file that cannot be written changes only the
    // status, not what the user sees of the drives.
    if (option.GetValues().size() == 1)
    {
        const std::string path = option.GetFirstValue();
        // The checked file writer judges the name (see RunLog): a block node typed by mistake
        // beside the drive paths, or a SCSI generic node that would take the text as a command,
        // is refused before it is opened.
        if (path.empty() || !collection.WriteDeviceTable(path, ",", false))
        {
            return FileNotWritten(path);
        }
    }
    return Status::Success;
}

// Looks up the drive a selector names, adds it to the selection and sets driveSelected_. A value
// that names no drive returns the selector's own status, which ends the run before a feature could
// fall back to all drives.
int ZydCLI::SelectDrive(const CLIParameter& option, std::vector<Device*>& selection)
{
    const std::string& name = option.GetName();
    const std::string value = option.GetFirstValue();
    const DeviceManagement::DeviceCollection& collection = *adapterManager_->GetDeviceCollection();

    Device* device = nullptr;
    // Each branch sets this before it looks at the value, so an unreadable value and an unknown
    // drive give the same answer: both "1.5" and an index without a drive end in
    // DriveIndexNotFound.
    int notFound = GoOn;
    if (name == "-drive_index")
    {
        notFound = Status::DriveIndexNotFound;
        int index = 0;
        if (ReadDriveIndex(value, index))
        {
            device = collection.FindByIndex(index);
        }
    }
    else if (name == "-drive_letter")
    {
        notFound = Status::DriveLetterNotFound;
        if (!value.empty())
        {
            device = collection.FindByPartition(value);
        }
    }
    else if (name == "-drive_serial")
    {
        notFound = Status::DriveSerialNotFound;
        // An empty serial selects nothing, not the first drive that reports none.
        if (!value.empty())
        {
            device = collection.FindBySerialNumber(value);
        }
    }
    else if (name == "-drive_id")
    {
        notFound = Status::DeviceIdNotFound;
        if (!value.empty())
        {
            device = collection.FindByPnpString(value);
        }
    }
    else if (name == "-drive_path")
    {
        notFound = Status::DrivePathNotFound;
        if (!value.empty())
        {
            device = collection.FindByDevicePath(value);
        }
    }
    else if (name == "-drive_csmi")
    {
        // This selector takes a pair of numbers, and the count is checked before both are read by
        // position.
        if (option.GetValues().size() != 2)
        {
            return Status::InvalidArguments;
        }
        notFound = Status::CsmiAddressNotFound;
        device = collection.FindByCsmiAddress(static_cast<int>(ToInteger(option.GetValues()[0])),
                                              static_cast<int>(ToInteger(option.GetValues()[1])));
    }
    else
    {
        // Modifiers and values that features read themselves.
        return GoOn;
    }

    if (device == nullptr)
    {
        return notFound;
    }
    // Each selector that succeeds appends its drive, so with two of them the one declared first
    // supplies the front entry, which SelectedDrive::FirstDevice returns.
    selection.push_back(device);
    driveSelected_ = true;
    return GoOn;
}

void ZydCLI::PrintBanner() const
{
    const std::string rule(BannerWidth, '=');
    const std::string productName = toolInfo_ != nullptr ? toolInfo_->productName : std::string();
    const std::string version = toolInfo_ != nullptr ? toolInfo_->version : std::string();
    const int32_t mode = toolInfo_ != nullptr ? toolInfo_->bannerMode : 0;

    std::cout << rule;
    NewLine();
    WriteText(productName);
    NewLine();
    WriteText(version);
    NewLine();
    std::cout << ProgramConstants::CopyrightNotice;
    NewLine();
    switch (mode)
    {
    case 0:
        std::cout << "DO NOT FORWARD OR REUSE WITHOUT AUTHORIZATION";
        NewLine();
        break;
    case 1:
        WriteText("For " + (toolInfo_ != nullptr ? toolInfo_->customerName : std::string()) +
                  "* Only. DO NOT FORWARD OR REUSE WITHOUT AUTHORIZATION.");
        NewLine();
        std::cout << std::string(BannerWidth, '-');
        NewLine();
        std::cout << "* Other names and brands may be claimed as the property of others.";
        NewLine();
        break;
    case 2:
        std::cout << " *** AUTHORIZED FOR VEXEL NDA CUSTOMERS ONLY *** ";
        NewLine();
        break;
    default:
        break;
    }
    std::cout << rule;
    NewLine();
}

// Returns the code it prints, so a caller can print and return in one statement.
int ZydCLI::PrintStatus(int status)
{
    WriteText(StatusLine(status));
    NewLine();
    return status;
}

std::string ZydCLI::StatusLine(int status)
{
    // FirmwareCurrent is shown in green like Success, although it is a code of its own; all others
    // are red.
    const char* colour = (status == Status::Success || status == Status::FirmwareCurrent) ? "<c:LIGHTGREEN>" : "<c:LIGHTRED>";
    return WrapText(colour + StatusText(status) + "</c>");
}

// Uses a table with one cell to break long text at StatusWidth. The "~" separator keeps commas in
// a message from cutting it into several cells.
std::string ZydCLI::WrapText(const std::string& text)
{
    TextTable table;
    table.SetColumnWidth(0, StatusWidth);
    table.AddRow(text, "~");
    return table.ToText(false, false);
}

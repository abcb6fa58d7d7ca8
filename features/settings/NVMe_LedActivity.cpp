/*
 * Shows or changes the activity LED settings from the command line, and changes them from the
 * message interface. Both routes look the setting up in the one Settings table, by command-line
 * name or by attribute key, and turn the value text into command dword 11 with Pack. A packed
 * value goes to Write, which builds an NVMe_LedActivity and runs it. Showing instead creates the
 * decoder objects named in the table and hands them to GetFeature_NVMe::RunParsers. Text that
 * names no setting or holds no valid value ends in Refusal before a command is built.
 */
#include "features/settings/NVMe_LedActivity.h"

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/RunnerContext.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/NumericText.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "parsers/nvme/GetFeature_NVMe_LedDurationBase.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedFormatOn.h"
#include "parsers/nvme/GetFeature_NVMe_LedIdleState.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOff.h"
#include "parsers/nvme/GetFeature_NVMe_LedIoOn.h"
#include "products/Products.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "NVMe_LedActivity";
const char* const OptionName = "-led_activity";
constexpr uint32_t HighestMultiplier = 15;

using Factory = GetFeature_NVMe* (*)(DeviceManagement::Device*);
// A constructor has no address to store in a table, so each decoder type gets one of these
// functions with the common Factory signature. The result is a new object held by raw pointer.
template <class Member>
GetFeature_NVMe* Make(DeviceManagement::Device* device)
{
    return new Member(device);
}

// How a setting's value text becomes its 24-bit value.
enum class Values
{
    OnOff,     // "on" 1, "off" 0
    Duration,  // "25" 1, "50" 0
    Multiplier // 0-15 in digits
};

// One row serves lookup, packing and reading, so a new setting needs a row here, and its help text
// in GetCLI.
struct Setting
{
    const char* name;     // command-line name
    // Kept as a pointer and read only at lookup, so building the table does not depend on the
    // attribute objects being constructed first.
    const Attribute* key; // message-interface name
    // Stated in each row because the table follows display order, not selector order:
    // format_off_multiplier stands third but has selector 04h.
    uint32_t selector;
    Values values;
    Factory read;
};

// In the order the option shows them without a value.
const Setting Settings[] = {
    {"idle_state", &DevAttr::LedIdleState, 0x00, Values::OnOff, &Make<GetFeature_NVMe_LedIdleState>},
    {"duration_base", &DevAttr::LedDurationBase, 0x01, Values::Duration, &Make<GetFeature_NVMe_LedDurationBase>},
    {"format_off_multiplier", &DevAttr::LedOffDurationFormatMultiplier, 0x04, Values::Multiplier,
     &Make<GetFeature_NVMe_LedFormatOff>},
    {"format_on_multiplier", &DevAttr::LedOnDurationFormatMultiplier, 0x05, Values::Multiplier,
     &Make<GetFeature_NVMe_LedFormatOn>},
    {"io_off_multiplier", &DevAttr::LedOffDurationIOMultiplier, 0x02, Values::Multiplier,
     &Make<GetFeature_NVMe_LedIoOff>},
    {"io_on_multiplier", &DevAttr::LedOnDurationIOMultiplier, 0x03, Values::Multiplier,
     &Make<GetFeature_NVMe_LedIoOn>},
};

// The match is exact and case-sensitive; null means that no setting has this name.
const Setting* FindByName(const std::string& name)
{
    for (const Setting& setting : Settings)
    {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

// Compares with the attribute's own name, so "idle_state" is not found here although FindByName
// accepts it.
const Setting* FindByKey(const std::string& key)
{
    for (const Setting& setting : Settings)
    {
        if (key == setting.key->GetName())
            return &setting;
    }
    return nullptr;
}

// Puts the selector in the top byte and the value below it. For example, "io_on_multiplier" with
// "7" gives 03000007h, and "duration_base" with "25" gives 01000001h. Text outside the setting's
// accepted values gives no result, so callers must test it before writing.
std::optional<uint32_t> Pack(const Setting& setting, const std::string& value)
{
    uint32_t field = 0;
    switch (setting.values)
    {
    case Values::OnOff:
        if (value != "on" && value != "off")
            return std::nullopt;
        field = value == "on" ? 1 : 0;
        break;
    case Values::Duration:
        if (value != "25" && value != "50")
            return std::nullopt;
        // The shorter time is the 1: "25" gives 1 and "50" gives 0.
        field = value == "25" ? 1 : 0;
        break;
    case Values::Multiplier:
    {
        // ".", "-" or "" would otherwise be read as multiplier 0.
        if (!IsNumeric(value) || !ReadsAsNumber(value))
            return std::nullopt;
        const int64_t number = ToInteger(value);
        // The range is tested on the signed 64-bit number, before narrowing. A -1 cast first would
        // become FFFFFFFFh and overwrite the selector bits.
        if (number < 0 || number > HighestMultiplier)
            return std::nullopt;
        field = static_cast<uint32_t>(number);
        break;
    }
    }
    // The field is at most 15 here, so it cannot reach bits 31:24.
    return (setting.selector << 24) | field;
}

// The same bad input is answered by product: an NVMe product line hears that the option is
// invalid, another drive that the feature is unsupported. The device must not be null.
FeatureStatus Refusal(DeviceManagement::Device* device)
{
    return IsNVMeProductLine(device->GetStringAttribute(DevAttr::Product)) ? Status::InvalidLedOption
                                                                           : Status::FeatureNotSupported;
}

// The constructor runs the eligibility checks and Run then works from that status, so callers need
// no product check of their own before a write.
FeatureStatus Write(DeviceManagement::Device* device, uint32_t cdw11)
{
    return NVMe_LedActivity(device, cdw11).Run();
}

// Adds one argument entry per help line, repeating the same argument text, and then a single
// example made from the common prefix and the tail.
void AddSettingHelp(CLIParameter& parameter, const std::string& example, const char* argument,
                    std::initializer_list<const char*> lines, const char* exampleTail)
{
    for (const char* line : lines)
        parameter.AddArgument(argument, line);
    parameter.AddExample(example + " " + exampleTail);
}
} // namespace

// The dword arrives already packed and is passed on unchanged; the constructor does not check its
// selector or value. Callers get a valid one from PackSetting or Pack.
NVMe_LedActivity::NVMe_LedActivity(DeviceManagement::Device* boundDevice, uint32_t cdw11,
                                   FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::LedBlinkActivity, cdw11, 0, featureCallbacks)
{
    LogDwords(SourceName);
    NVMe_LedActivity::Initialize();
}

NVMe_LedActivity::~NVMe_LedActivity() = default;

void NVMe_LedActivity::Initialize()
{
    InitializeWithOptionChecks(SourceName, {NeedsNvmeProductLine()});
}

// Needs no device, so a caller can test a name and value before it has chosen a drive.
std::optional<uint32_t> NVMe_LedActivity::PackSetting(const std::string& name, const std::string& value)
{
    const Setting* setting = FindByName(name);
    if (setting == nullptr)
        return std::nullopt;
    return Pack(*setting, value);
}

CLIParser* NVMe_LedActivity::GetCLI()
{
    auto* parser = new CLIParser();
    // The first operand must be a std::string, since two character pointers cannot be added. With
    // the tail "idle_state on" the full example reads "-drive_index 1 -led_activity idle_state
    // on".
    const std::string example = std::string("-drive_index 1 ") + OptionName;
    auto* parameter = new CLIParameter(OptionName, CLIType::Optional, CLIGroup::Feature,
                                       "Display the selected drive's LED blink activity settings.", example);
    AddSettingHelp(*parameter, example, "[idle_state] [on|off]",
                   {"(Optional) Set the LED idle state as solid on or off."}, "idle_state on");
    AddSettingHelp(*parameter, example, "[duration_base] [25|50]",
                   {"(Optional) Set the base frequency of LED blinking. Valid options are 25 or 50 milliseconds."},
                   "duration_base 25");
    AddSettingHelp(*parameter, example, "[format_on_multiplier] [0-15]",
                   {"(Optional) Set the on duration multiplier during format activity.",
                    "0 - Mimics the off duration multiplier during format activity.",
                    "If the format off multiplier is also zero, then the LED will remain off during format activity.",
                    "4 - During format activity the LED's on period will be 4 times the base frequency (i.e. 25 or "
                    "50ms)."},
                   "format_on_multiplier 5");
    AddSettingHelp(*parameter, example, "[format_off_multiplier] [0-15]",
                   {"(Optional) Set the off duration multiplier during format activity.",
                    "0 - Leave the LED on throughout format activity.",
                    "If the format on multiplier is also zero, then the LED will remain off during format activity.",
                    "4 - During format activity the LED's off period will be 4 times the base frequency (i.e. 25 or "
                    "50ms)."},
                   "format_off_multiplier 5");
    AddSettingHelp(*parameter, example, "[io_on_multiplier] [0-15]",
                   {"(Optional) Set the on duration multiplier during IO activity.",
                    "0 - Mimic the off duration multiplier during IO activity.",
                    "If I/O off multiplier is also zero, then the LED will remain off during I/O activity.",
                    "4 - During IO activity the LED's on period will be 4 times the base frequency (i.e. 25 or "
                    "50ms)."},
                   "io_on_multiplier 5");
    AddSettingHelp(*parameter, example, "[io_off_multiplier] [0-15]",
                   {"(Optional) Set the off duration multiplier during IO activity.",
                    "0 - Leaves the LED on throughout IO activity.",
                    "If I/O on multiplier is also zero, then the LED will remain off during I/O activity.",
                    "4 - During IO activity the LED's off period will be 4 times the base frequency (i.e. 25 or "
                    "50ms)."},
                   "io_off_multiplier 5");
    parser->AddParameter(parameter);
    return parser;
}

// The number of values selects the action: none shows every setting, one shows the named setting,
// two write it, and more are refused. Only the showing cases reach the parser run at the end.
int NVMe_LedActivity::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    Logger::Log(SourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr)
        return Status::CommunicationFailed;
    // This must succeed before devices.front() is used, because front() on an empty vector is
    // undefined.
    if (!SelectedDrive::NamedByOption(cli, OptionName, devices))
    {
        Logger::Log(SourceName, __LINE__, "RunCLI", LogError, "Drive connection failed.");
        return ZydCLI::PrintStatus(Status::CommunicationFailed);
    }
    DeviceManagement::Device* device = devices.front();
    const std::vector<std::string> values = cli->GetValues(OptionName);

    std::vector<GetFeature_NVMe*> parsers;
    if (values.empty())
    {
        // Table order is display order, so moving a row changes the output.
        for (const Setting& setting : Settings)
            parsers.push_back(setting.read(device));
    }
    else if (values.size() <= 2)
    {
        // The name is resolved before the number of values matters, so an unknown name is refused
        // whether or not a value follows it.
        const Setting* setting = FindByName(values[0]);
        if (setting == nullptr)
            return ZydCLI::PrintStatus(Refusal(device));
        if (values.size() == 1)
        {
            parsers.push_back(setting->read(device));
        }
        else
        {
            // Packing comes before the write, so a value such as "16" for a multiplier is refused
            // without sending a command.
            const std::optional<uint32_t> cdw11 = Pack(*setting, values[1]);
            if (!cdw11)
                return ZydCLI::PrintStatus(Refusal(device));
            return ZydCLI::PrintStatus(Write(device, *cdw11));
        }
    }
    else
    {
        return ZydCLI::PrintStatus(Refusal(device));
    }

    RunnerContext context;
    return ZydCLI::PrintStatus(GetFeature_NVMe::RunParsers(&context, parsers, cli));
}

// Writes one setting per property. The key comes from the "name" attribute of the property and the
// new value from its Value, which follows the same rules as command-line text because Pack reads
// both.
FeatureStatus NVMe_LedActivity::SetCimProperty(const XmlMessaging::Property* property,
                                               DeviceManagement::Device* device)
{
    // Nothing is attempted here, and the Ready status tells the caller so.
    if (property == nullptr || device == nullptr)
        return Status::Ready;
    const Setting* setting = FindByKey(property->GetProperty("name"));
    if (setting == nullptr)
        return Refusal(device);
    const std::optional<uint32_t> cdw11 = Pack(*setting, property->Value);
    if (!cdw11)
        return Refusal(device);
    return Write(device, *cdw11);
}

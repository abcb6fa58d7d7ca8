/*
 * Lays out a drive's temperature statistics page as a two-column table and sends the current
 * temperature of a list of devices as notifications. SetData fills the table from the fixed
 * offsets in Rows. SendTemperatureNotifications builds one parser per device, runs it and searches
 * the finished rows by label, so it depends on the text SetData wrote.
 */
#include "parsers/nvme/TempStatisticsParser.h"

#include "cli/Notification.h"
#include "cli/RunnerContext.h"
#include "core/Attribute.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
const char* const SourceName = "TempStatisticsParser";
// Has to match the first label in Rows without its trailing comma; changing only one of the two
// would silently stop the notifications.
const char* const CurrentTemperature = "Current Temperature";
using Row = NVMeLogParser::PageRow;

// Every field is 64 bits; values as stored, no unit conversion.
const Row Rows[] = {
    {"Current Temperature,", 0, 8},
    {"Overtemp shutdown Flag for Last Drive Overheat,", 8, 8},
    {"Overtemp shutdown Flag for Life Drive Overheat,", 16, 8},
    {"Highest Temperature,", 24, 8},
    {"Lowest Temperature,", 32, 8},
    {"Maximum operating temperature,", 80, 8},
    {"Minimum operating temperature,", 96, 8},
    {"Estimated offset in Celsius,", 104, 8, true},
};
} // namespace

TempStatisticsParser::TempStatisticsParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::TemperatureStatistics, 128)
{
}

void TempStatisticsParser::SetData()
{
    if (!StartSetData(SourceName))
        return;
    table->AddHeader("Field,Value", ",");
    AddPageRows(Rows);
}

FeatureStatus TempStatisticsParser::SendTemperatureNotifications(RunnerContext* context, XmlMessaging::Element*,
                                                                 std::vector<DeviceManagement::Device*>& devices)
{
    if (devices.empty())
        return Status::NotRun;
    FeatureStatus result = Status::NotRun;
    const Attribute temperatureKey("Temperature", "Temperature", AttributeType::SInt16);
    for (DeviceManagement::Device* device : devices)
    {
        TempStatisticsParser parser(device);
        // A parser that is not Ready is never executed, but its status still counts towards the
        // result below.
        if (parser.GetStatus() == Status::Ready && parser.Execute())
        {
            const std::string objectPath =
                "VexelSSD." + (device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::SerialNumber)
                                                 : std::string());
            for (const TextRow* row : parser.GetDataRows())
            {
                if (row->GetCellCount() != 2 || row->GetCell(0) == nullptr ||
                    row->GetCell(0)->GetText() != CurrentTemperature)
                    continue;
                Attribute temperature(temperatureKey);
                temperature.SetValue(ToInteger(row->GetCell(1)->GetText()));
                // The notification lives on the stack, so the pointer given to CallNotify is valid
                // only during that call.
                Notification notification(objectPath, 2, 0, temperature);
                if (context != nullptr)
                    context->CallNotify(&notification);
                break;
            }
        }
        // Success sticks once reached: a failed, a successful and another failed device give
        // Success, while two failures give the second one's status.
        if (result != Status::Success)
            result = parser.GetStatus();
    }
    return result;
}

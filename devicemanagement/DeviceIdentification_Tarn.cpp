/*
 * Gives a Tarn device its identity attributes from one of two fixed sets of texts, chosen by the
 * runtime class of the device's command path. The device must already have that path when Identify
 * runs; a null device, a null path or a path of another class leaves the attributes unwritten and
 * still returns Identified.
 */
#include "devicemanagement/DeviceIdentification_Tarn.h"


#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"

namespace DeviceManagement
{

namespace
{

struct TarnTexts
{
    const char* devicePath;
    const char* modelNumber;
    const char* serialNumber;
};

const TarnTexts kSimulator = {"QORDA", "Fennik Simulator Release 2013 WW48", "Zeph 1231235551"};
const TarnTexts kHardware = {"Jex", "Ostwell", "Zeph Jex 1"};

} // namespace

int32_t DeviceIdentification_Tarn::Identify()
{
    if (device == nullptr)
        return Identified;
    CommandPath* path = device->GetCommandPath();
    const TarnTexts* texts = nullptr;
    // A dynamic_cast of a null pointer yields null, so a device without a command path matches
    // neither class.
    if (dynamic_cast<CommandPath_Tarn_Fennik*>(path) != nullptr)
        texts = &kSimulator;
    else if (dynamic_cast<CommandPath_Tarn_Jex*>(path) != nullptr)
        texts = &kHardware;
    if (texts == nullptr)
        return Identified;

    Write(DevAttr::DevicePath, texts->devicePath);
    Write(DevAttr::PNPString, "Nothing");
    Write(DevAttr::ModelNumber, texts->modelNumber);
    Write(DevAttr::Firmware, "Firmware Version");
    Write(DevAttr::SerialNumber, texts->serialNumber);
    Write(DevAttr::Vendor, VendorText);
    // A literal 0 is also a null pointer constant; the cast fixes the argument as an int32_t.
    Write(DevAttr::BusType, static_cast<int32_t>(0));
    return Identified;
}

} // namespace DeviceManagement

/*
 * Carries the steps the vendor logs share, around a layout that is chosen during Initialize. That
 * step clears the old layout, picks one by product name and readies the first read; Execute then
 * reads the log by it. Messages reach the same runner type as the command line.
 */
#include "features/diagnostics/VendorLogReader.h"

#include "cli/MessageInterface.h"
#include "cli/SelectedDrive.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/Log.h"

namespace ReadLog
{

VendorLogReader::VendorLogReader(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks,
                                 bool nlog, FeatureStatus tooLongStatus, int32_t line)
    : ReadLog(boundDevice, 0, 0, featureCallbacks), nlogRead(nlog), tooLong(tooLongStatus), readerLine(line)
{
}

// Defined here because the header only declares Log, and destroying the unique_ptr needs the full
// type.
VendorLogReader::~VendorLogReader() = default;

bool VendorLogReader::Execute()
{
    // Without a layout, status and run state stay as they were.
    if (layout == nullptr)
        return false;
    return ReadWholeLog(*layout, nlogRead, tooLong, readerLine);
}

std::string VendorLogReader::ClearLayoutAndReadProduct()
{
    // Dropped first, so a product without a layout cannot keep the previous one.
    layout.reset();
    return device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Product) : "";
}

FeatureStatus VendorLogReader::ReadyChosenLayout(FirstRead read, FeatureStatus refusal)
{
    const FeatureStatus status = layout != nullptr ? ReadyVendorRead(*layout, read.ata, read.layoutPacing) : refusal;
    SetStatus(status);
    return status;
}

FeatureStatus VendorLogReader::HandleVendorMessage(RunnerContext* context, XmlMessaging::Element* request,
                                                   std::vector<DeviceManagement::Device*>& devices,
                                                   VendorRunner runner)
{
    DeviceManagement::Device* device = SelectedDrive::OnlyDevice(devices);
    if (device == nullptr)
        return Status::DriveNotFound;
    return runner(device, MessageInterface::GetParameterValue(request, "file", ""), nullptr, context);
}

} // namespace ReadLog

/*
 * Represents one physical drive by library path, controller index and device id, and settles which
 * kind of command path reaches it. The constructor only records these and sets placeholder
 * attributes. Initialize then probes ATA before SCSI and installs the first path that answers,
 * together with a command set made for it.
 */
#include "devicemanagement/Drive_LSI.h"

#include "core/Attribute.h"
#include "devicemanagement/CommandPath_LSI_ATA.h"
#include "devicemanagement/CommandPath_LSI_SCSI.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/commands/CommandSet.h"

namespace DeviceManagement
{

Drive_LSI::Drive_LSI(const DeviceOptions& options, const std::string& libraryPath, int32_t controllerIndex,
                     uint32_t physicalDeviceId)
    : Drive(options), libraryPath_(libraryPath), controllerIndex_(controllerIndex),
      physicalDeviceId_(physicalDeviceId)
{
    // Only the low 16 bits reach the name: id 0x10005 gives "LSI5", while the full id still goes
    // to the command paths.
    const std::string name = "LSI" + std::to_string(physicalDeviceId & 0xFFFF);
    GetAttributes()->Add(new Attribute(DevAttr::DevicePath, name));
    GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, name));
    GetAttributes()->Add(new Attribute(DevAttr::DriverManufacturer, "LSI API"));
}

Drive_LSI::~Drive_LSI() = default;

bool Drive_LSI::Initialize()
{
    CommandPath* path = new CommandPath_LSI_ATA(libraryPath_, controllerIndex_, static_cast<int32_t>(physicalDeviceId_));
    if (!path->TestDevice())
    {
        delete path;
        path = new CommandPath_LSI_SCSI(libraryPath_, controllerIndex_, static_cast<int32_t>(physicalDeviceId_));
        if (!path->TestDevice())
        {
            delete path;
            return false;
        }
    }
    // A failed probe deletes its own path before this point, so a false return leaves the drive's
    // earlier path in place.
    SetCommandPath(path);
    AddCommandSet(CommandSet::Create(GetAttributes(), path));
    return true;
}

Drive_LSI* Drive_LSI::Clone() const
{
    auto* clone = new Drive_LSI(*GetOptions(), libraryPath_, controllerIndex_, physicalDeviceId_);
    clone->UpdateFrom(*this);
    return clone;
}

} // namespace DeviceManagement

/*
 * Identifies a device in two stages: a system step that runs for any non-null device, then at most
 * one protocol step, chosen by the command sets the device has. Findings are stored as attributes
 * on the device through the Write overloads, and product detection works on that same attribute
 * collection.
 */
#include "devicemanagement/DeviceIdentification.h"

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DeviceIdentification_ATA.h"
#include "devicemanagement/DeviceIdentification_NVME.h"
#include "devicemanagement/DeviceIdentification_SCSI.h"
#include "devicemanagement/DeviceIdentification_System.h"
#include "devicemanagement/DeviceIdentification_Tarn.h"
#include "devicemanagement/ProductDetectionResult.h"
#include "devicemanagement/commands/CSType.h"
#include "products/ProductDetection.h"

namespace DeviceManagement
{

// Construction already writes defaults to the device. With a null device it writes nothing, and
// the other members must then not be called, as they use the pointer unchecked.
DeviceIdentification::DeviceIdentification(Device* device) : device(device)
{
    if (device == nullptr)
        return;
    Write(DevAttr::SectorSize, static_cast<int32_t>(512));
    // A RAID member keeps its mark; everything else is not one until an adapter says so.
    if (device->GetAttributes()->GetBool(DevAttr::RAIDMember))
        return;
    Write(DevAttr::RAIDMember, false);
}

CommandSet* DeviceIdentification::FindCommandSet(const std::string& type) const
{
    return device->HasCommandSet(type) ? device->GetCommandSet(type) : nullptr;
}

int32_t DeviceIdentification::IdentifyDevice(Device* device)
{
    if (device == nullptr)
        return 0;

    // This result is returned only when no command set below matches; otherwise the protocol
    // step's result, or 0 for Wuj, replaces it.
    int32_t result = 0;
    {
        DeviceIdentification_System system(device);
        result = system.Identify();
    }

    // The order of these tests is the priority: a device with both ATA and SCSI sets is identified
    // as ATA, and one with Wuj stops before the NVME test.
    if (device->HasCommandSet(CSType::ATA) || device->HasCommandSet(CSType::SMARTPT))
    {
        DeviceIdentification_ATA ata(device);
        return ata.Identify();
    }
    if (device->HasCommandSet(CSType::Wuj))
        return 0;
    if (device->HasCommandSet(CSType::NVME) || device->HasCommandSet(CSType::MMIO))
    {
        DeviceIdentification_NVME nvme(device);
        return nvme.Identify();
    }
    if (device->HasCommandSet(CSType::SCSI))
    {
        DeviceIdentification_SCSI scsi(device);
        return scsi.Identify();
    }
    if (device->HasCommandSet(CSType::Tarn))
    {
        DeviceIdentification_Tarn tarn(device);
        return tarn.Identify();
    }
    return result;
}

void DeviceIdentification::Write(const Attribute& key, const std::string& value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

// A string literal passed as the value would land here as true; wrap text in std::string to reach
// the text overload.
void DeviceIdentification::Write(const Attribute& key, bool value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

void DeviceIdentification::Write(const Attribute& key, int32_t value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

void DeviceIdentification::Write(const Attribute& key, int64_t value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

void DeviceIdentification::Write(const Attribute& key, uint16_t value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

void DeviceIdentification::Write(const Attribute& key, uint32_t value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

void DeviceIdentification::Write(const Attribute& key, uint64_t value)
{
    device->GetAttributes()->Add(new Attribute(key, value));
}

// Detection receives the attributes gathered so far, so run it after they are written. Destroy
// comes last because CopyTo still needs the result.
void DeviceIdentification::RunProductDetection()
{
    AttributeCollection& attributes = *device->GetAttributes();
    ProductDetectionResult result;
    DetectProduct(result.Slot(), attributes);
    result.CopyTo(attributes);
    result.Destroy();
}

} // namespace DeviceManagement

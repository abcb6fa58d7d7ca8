/*
 * Represents the adapter for Tarn devices and owns the creation of both adapter and devices.
 * FindAdapters and CreateDevice hand new objects to the caller's lists, while Clone copies an
 * adapter together with the devices in its two lists.
 */
#include "devicemanagement/tarn/Adapter_Tarn.h"

#include "core/Logger.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/tarn/Device_Tarn.h"

namespace DeviceManagement
{

namespace
{
constexpr const char* kFile = "Adapter_Tarn";
}

Adapter_Tarn::Adapter_Tarn(int32_t index) : index_(index)
{
    SetType("Tarn");
}

Adapter_Tarn::~Adapter_Tarn() = default;

Adapter_Tarn* Adapter_Tarn::Clone() const
{
    auto* clone = new Adapter_Tarn(index_);
    // Drives and volumes are cloned one by one, so the copy shares no device object with this
    // adapter. Null entries are dropped, which can make the copy's lists shorter.
    for (const Device* device : drives_)
    {
        if (device != nullptr)
            clone->drives_.push_back(device->Clone());
    }
    for (const Device* device : volumes_)
    {
        if (device != nullptr)
            clone->volumes_.push_back(device->Clone());
    }
    return clone;
}

std::string Adapter_Tarn::GetIdentifier() const
{
    return "Tarn Device - #" + ToSignedDecimalString(index_);
}

void Adapter_Tarn::ScanDrives(const DeviceOptions& options, Adapter*, AdapterManager*)
{
    Logger::Log(kFile, __LINE__, "ScanDrives", LogDebug, "Scanning for devices");
    // The pointers themselves move over, so the volume list is cleared right after: each device
    // must stay in one list only.
    drives_.insert(drives_.end(), volumes_.begin(), volumes_.end());
    volumes_.clear();
    std::vector<Device*> found;
    AddDrives(found, drives_, options);
}

int32_t Adapter_Tarn::ResetAdapter()
{
    return Status::Success;
}

void Adapter_Tarn::FindAdapters(std::vector<Adapter*>& adapters)
{
    adapters.push_back(new Adapter_Tarn(1));
}

void Adapter_Tarn::CreateDevice(const std::string& devicePath, std::vector<Device*>& devices)
{
    // The path attribute goes on before Initialize and Identify, so that both can find it. Until
    // the device is in the list this function owns it and has to delete it on failure.
    auto* device = new Device_Tarn();
    if (!devicePath.empty())
        device->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, devicePath));
    if (!device->Initialize())
    {
        delete device;
        return;
    }
    device->Identify();
    devices.push_back(device);
}

} // namespace DeviceManagement

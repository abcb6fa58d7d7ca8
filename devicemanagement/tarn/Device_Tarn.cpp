/*
 * Chooses how a Tarn device is driven and reports its identity as a table or property tree.
 * Initialize needs the DevicePath attribute set beforehand, since that text decides whether the
 * simulator is tried; the device and its command set then share the chosen path. Cloning goes
 * through UpdateFrom and tests no path.
 */
#include "devicemanagement/tarn/Device_Tarn.h"

#include <memory>

#include <boost/property_tree/ptree.hpp>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceSummary.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"

namespace DeviceManagement
{

Device_Tarn::Device_Tarn()
{
    SetDeviceKind(DeviceKind::Tarn);
}

Device_Tarn::~Device_Tarn() = default;

bool Device_Tarn::Initialize()
{
    const std::string devicePath = GetStringAttribute(DevAttr::DevicePath);

    std::unique_ptr<CommandPath> path;
    // A simulator path exists only for the simulator's own name.
    if (devicePath == CommandPath_Tarn_Fennik::SimulatorDevicePath)
    {
        path.reset(new CommandPath_Tarn_Fennik(devicePath));
        if (!path->TestDevice())
            path.reset();
    }
    // Also taken for "QORDA" when the simulator's folders are missing: such a device still
    // initializes, on the hardware path.
    if (!path)
    {
        path.reset(new CommandPath_Tarn_Jex(devicePath));
        if (!path->TestDevice())
            return false;
    }

    // The device is untouched up to here, so a failed test leaves it as it was.
    CommandPath* chosen = path.release();
    SetCommandPath(chosen);
    AddCommandSet(CommandSet::Create(GetAttributes(), chosen));
    return true;
}

Device_Tarn* Device_Tarn::Clone() const
{
    auto* clone = new Device_Tarn();
    clone->UpdateFrom(*this);
    return clone;
}

void Device_Tarn::UpdateFrom(const Device& other)
{
    if (&other == this)
        return;
    SetDeviceKind(other.GetDeviceKind());
    CopyFrom(other);
}

TextTable* Device_Tarn::GetInformationTable() const
{
    return MakeStorageInformationTable(*this);
}

void Device_Tarn::WriteTo(boost::property_tree::ptree& tree) const
{
    // add_child appends even when the tree already has a "tarn_device", so several devices can
    // share one tree.
    boost::property_tree::ptree& node =
        tree.add_child("tarn_device", boost::property_tree::ptree());
    WriteStorageIdentityFields(*this, node);
    // A Tarn device is never a RAID set.
    WriteStorageLocationFields(*this, node, "0");
    node.put("vendor", GetStringAttribute(DevAttr::Vendor));
}

} // namespace DeviceManagement

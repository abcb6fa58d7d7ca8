/*
 * Turns an ordered list of precondition rows into the one status a feature reports. FirstFailing
 * asks Fails of each row in turn, always with the same device, and returns the status stored in
 * the first row that fails. A shared row takes that status from SharedStatus unless its
 * constructor was given another, and a row built from a function carries its own test.
 * PartitionGate stands apart: it maps a partition check's answer to a status and touches no row.
 */
#include "cli/EligibilityCheck.h"

#include <utility>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"

namespace DevAttr = DeviceManagement::DevAttr;

EligibilityCheck::EligibilityCheck(Check check) : check_(check), status_(SharedStatus(check)) {}

EligibilityCheck::EligibilityCheck(Check check, FeatureStatus status) : check_(check), status_(status) {}

EligibilityCheck::EligibilityCheck(std::function<bool()> fails, FeatureStatus status)
    : check_(Check::Own), status_(status), fails_(std::move(fails))
{
}

bool EligibilityCheck::Fails(DeviceManagement::Device* device) const
{
    // Own rows are settled before the null check, so their test runs even without a device and has
    // to allow for that. An Own row holding no function fails here, because calling an empty
    // std::function would throw.
    if (check_ == Check::Own)
        return !fails_ || fails_();
    if (device == nullptr)
        return true;
    switch (check_)
    {
    case Check::NoDevice:
        return !device->TestDevice();
    case Check::RAID:
        return device->GetBoolAttribute(DevAttr::RAID);
    case Check::NotMakers:
        return !device->GetBoolAttribute(DevAttr::Vexel);
    case Check::RAIDMember:
        return device->GetBoolAttribute(DevAttr::RAIDMember);
    case Check::StorageSpaceMember:
        return device->GetBoolAttribute(DevAttr::StorageSpaceMember);
    case Check::Fault:
        return DeviceManagement::Drive::GetDeviceFault(device);
    case Check::ErrorText:
        return !device->GetStringAttribute(DevAttr::ErrorString).empty();
    case Check::Own:
        break;
    }
    // Own has already returned above, so this is reached for a value outside the enumeration,
    // which counts as failed rather than eligible.
    return true;
}

FeatureStatus EligibilityCheck::FirstFailing(DeviceManagement::Device* device, std::span<const EligibilityCheck> rows,
                                             FeatureStatus ready)
{
    for (const EligibilityCheck& row : rows)
    {
        // With the rows NoDevice, RAID, Fault and a RAID volume that answers, the first row
        // passes, the second ends the walk with its status, and the device fault is never asked
        // for.
        if (row.Fails(device))
            return row.GetStatus();
    }
    return ready;
}

FeatureStatus EligibilityCheck::SharedStatus(Check check)
{
    switch (check)
    {
    case Check::NoDevice:
        return Status::CommunicationFailed;
    case Check::RAID:
        return Status::RaidVolume;
    case Check::NotMakers:
        return Status::NotVendorDrive;
    case Check::RAIDMember:
        return Status::RaidMember;
    case Check::StorageSpaceMember:
        return Status::StorageSpaceMember;
    case Check::Fault:
        return Status::DeviceFault;
    case Check::ErrorText:
        return Status::DisableLogical;
    case Check::Own:
        break;
    }
    // An own row has no shared status; one built without its test always fails.
    return Status::NotRun;
}

FeatureStatus EligibilityCheck::PartitionGate(int32_t partitionAnswer)
{
    switch (partitionAnswer)
    {
    case Status::NoPartitions:
        return Status::Ready;
    case Status::PartitionsFound:
        return Status::PartitionsFound;
    case Status::CommunicationFailed:
        return Status::CommunicationFailed;
    // Any code not listed lands here: an answer of 0, for example, gives FileReadFailed and not
    // Ready.
    default:
        return Status::FileReadFailed;
    }
}

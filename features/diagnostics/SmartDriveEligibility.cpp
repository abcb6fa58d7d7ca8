#include "features/diagnostics/SmartDriveEligibility.h"

#include "core/AttributeCollection.h"
#include "devicemanagement/Device.h"

FeatureStatus SmartDriveEligibility::FirstFailing(DeviceManagement::Device* device,
                                                  std::span<const EligibilityCheck> own)
{
    using Check = EligibilityCheck::Check;
    // The attribute row runs only on a device that answered, so `device` is never null there.
    const EligibilityCheck opening[] = {
        Check::NoDevice,
        {[device] { return device->GetAttributes()->IsEmpty(); }, Status::NotVendorDrive},
        Check::RAID,
        Check::NotMakers,
    };
    const FeatureStatus status = EligibilityCheck::FirstFailing(device, opening);
    return status != Status::Ready ? status : EligibilityCheck::FirstFailing(device, own);
}

/*
 * Sends one power governor mode to a drive and to each of its member drives. Execute first gathers
 * copies of all the units, then binds itself to one copy after another and lets
 * SetFeature::Execute do the sending.
 */
#include "features/settings/NVMe_PowerGovernor.h"

#include <memory>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"

namespace
{
const char* const SourceName = "NVMe_PowerGovernor";
} // namespace

NVMe_PowerGovernor::NVMe_PowerGovernor(DeviceManagement::Device* boundDevice, uint8_t mode,
                                       FeatureCallbacks* featureCallbacks)
    : SetFeature(boundDevice, DeviceManagement::NvmeVendorFeature::PowerGovernor, mode, 0, featureCallbacks)
{
}

NVMe_PowerGovernor::~NVMe_PowerGovernor() = default;

bool NVMe_PowerGovernor::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Remembered because the loop rebinds the object to copies that die with this call.
    DeviceManagement::Device* const own = device;
    std::vector<std::unique_ptr<DeviceManagement::Device>> units;
    if (own != nullptr)
    {
        units.emplace_back(own->Clone());
        if (drive != nullptr)
        {
            for (const DeviceManagement::Device* member : *drive->GetMemberDrives())
            {
                if (member != nullptr)
                    units.emplace_back(member->Clone());
            }
        }
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Number of devices = " + std::to_string(units.size()));

    bool passed = false;
    // Units that accepted the mode before a refusal are not set back. With a drive and two
    // members, a refusal by the second unit leaves the first changed and the third untouched.
    for (const std::unique_ptr<DeviceManagement::Device>& unit : units)
    {
        SetDevice(unit.get());
        passed = SetFeature::Execute();
        if (!passed)
            break;
    }
    // Without a device the base run still happens once, so the result and status come from it.
    if (units.empty())
        passed = SetFeature::Execute();
    // The copies go now; the object must not keep pointing at them.
    SetDevice(own);
    return passed;
}

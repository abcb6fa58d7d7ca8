/*
 * Decides whether a format may start, by checking for partitions on whatever it would erase.
 * Subclasses set the gate fields that choose the scope, and must do so before Initialize runs, as
 * this constructor does not call it.
 */
#include "features/maintenance/SendFormat.h"

#include <string>

#include "cli/EligibilityCheck.h"
#include "core/Logger.h"
#include "devicemanagement/PartitionCheck.h"

using DeviceManagement::PartitionCheck;

SendFormat::SendFormat(DeviceManagement::Device* device, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil,
                       uint8_t ms, bool force, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks), ses_(ses), pi_(pi), lbaf_(lbaf), pil_(pil), ms_(ms), force_(force)
{
}

SendFormat::~SendFormat() = default;

int32_t SendFormat::Gate(DeviceManagement::DiskClaim* claim, std::vector<std::string>* users, PartitionCheck::Mode mode)
{
    // Tested first because it is the widest reach, so it wins when both flags are set.
    if (gateBySubsystem_)
        return PartitionCheck::ForSubsystem(device, &subsystemView_, claim, users, mode);
    return gateByNamespace_ ? PartitionCheck::ForNamespace(device, gateNamespace_, claim, users, mode)
                            : PartitionCheck::ForDrive(device, claim, users, mode);
}

void SendFormat::Initialize()
{
    // A forced format is ready without the partitions being looked at.
    if (force_)
        SetStatus(Status::Ready);
    else
    {
        // Called without a claim, so no disk is held after this check.
        const int32_t answer = Gate();
        SetStatus(EligibilityCheck::PartitionGate(answer));
    }
    Logger::Log("SendFormat", __LINE__, "Initialize", LogInfo,
                "Send Format - Status = " + std::to_string(GetStatus()));
}

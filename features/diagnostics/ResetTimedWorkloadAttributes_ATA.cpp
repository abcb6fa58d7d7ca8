/*
 * Sends the SMART off-line immediate command with the reset sub-command, then a SMART data read,
 * both through one scratch buffer. The constructor runs Initialize, which leaves the checks to the
 * base class and adds a log record. reset() gives its result as return value, status and run state
 * together, and the three must agree on both of its ways out.
 */
#include "features/diagnostics/ResetTimedWorkloadAttributes_ATA.h"

#include <algorithm>
#include <vector>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"

namespace
{
const char* const SourceName = "ResetTimedWorkloadAttributes_ATA";
}

ResetTimedWorkloadAttributes_ATA::ResetTimedWorkloadAttributes_ATA(DeviceManagement::Device* boundDevice,
                                                                   FeatureCallbacks* featureCallbacks)
    : ResetTimedWorkloadAttributes(boundDevice, featureCallbacks)
{
    ResetTimedWorkloadAttributes_ATA::Initialize();
}

ResetTimedWorkloadAttributes_ATA::~ResetTimedWorkloadAttributes_ATA() = default;

void ResetTimedWorkloadAttributes_ATA::Initialize()
{
    ResetTimedWorkloadAttributes::Initialize();
    LogInitialized(SourceName);
}

bool ResetTimedWorkloadAttributes_ATA::reset()
{
    Logger::Log(SourceName, __LINE__, "reset", LogInfo, "Executing Reset...");
    // The cast gives null for a missing command set and for one of another type alike.
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    // One sector: the SMART commands move 512 bytes, a drive's sector may be larger.
    std::vector<uint8_t> scratch(std::max<uint32_t>(512, device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize)),
                                 0);
    // With a null `ata` nothing is sent and FeatureNotSupported takes the place of the answer.
    // Only the log shows that value; the status becomes SmartOfflineImmediateFailed.
    const int32_t sent = ata != nullptr ? ata->ataSmartExecuteOfflineImmediate(DeviceManagement::DataBuffer(scratch),
                                                                               ResetSubcommand)
                                        : Status::FeatureNotSupported;
    Logger::Log(SourceName, __LINE__, "reset", LogInfo,
                "SMART Execute off line immediate return with status code = " + ToSignedDecimalString(sent));
    // Past this test `ata` is not null, so the read below may use it unchecked.
    if (sent != Status::Success)
    {
        SetStatus(Status::SmartOfflineImmediateFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    // The drive refreshes its attributes with the read; its answer is not needed.
    ata->ataSmartReadData(DeviceManagement::DataBuffer(scratch));
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

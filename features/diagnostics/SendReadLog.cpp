/*
 * Holds what the ATA and NVMe log reads have in common: the drive check, the opening of a run and
 * its two endings. The base constructor runs the drive check first, and a variant's Initialize
 * then builds on the status it left. A variant's Execute starts with OpenReadRun and leaves
 * through FailRead or PassRead, so that status, run state and return value stay in step.
 */
#include "features/diagnostics/SendReadLog.h"

#include <string>

#include "cli/EligibilityCheck.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace ReadLog
{

namespace
{
const char* const SourceName = "SendReadLog";
}

// A negative `sectors` wraps to a huge count: -1 becomes 4294967295, which the ATA variant refuses
// because it runs past its page limit.
SendReadLog::SendReadLog(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                         FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), logAddress(logAddressValue),
      sectorCount(static_cast<uint32_t>(sectors))
{
    SendReadLog::Initialize();
}

SendReadLog::~SendReadLog() = default;

FeatureStatus SendReadLog::CheckDrive(DeviceManagement::Device* device)
{
    namespace DevAttr = DeviceManagement::DevAttr;
    using Check = EligibilityCheck::Check;
    // A RAID volume of the maker's passes as the maker's drives do.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        {[device] { return device->GetBoolAttribute(DevAttr::RAID) && !device->GetBoolAttribute(DevAttr::VexelRAID); },
         Status::RaidVolume},
        {[device] { return !device->GetBoolAttribute(DevAttr::Vexel) && !device->GetBoolAttribute(DevAttr::VexelRAID); },
         Status::NotVendorDrive},
    };
    // The rows run in order and NoDevice must stay first, since the two lambdas use `device`
    // without a null test.
    return EligibilityCheck::FirstFailing(device, rows);
}

void SendReadLog::Initialize()
{
    SetStatus(CheckDrive(device));
    LogInitialized(SourceName);
}

void SendReadLog::InitializeWith(const char* sourceName, const DeviceManagement::CommandSet* commandSet,
                                 int32_t line)
{
    // Only a Ready status is replaced, so a refusal from the drive check survives. The check
    // itself is not repeated here.
    if (GetStatus() == Status::Ready && commandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(sourceName, line);
}

bool SendReadLog::OpenReadRun(const char* sourceName, const DeviceManagement::CommandSet* commandSet, int32_t line)
{
    return OpenRun(
        sourceName, "Execute",
        [this, commandSet] {
            // The null test must precede TestDevice, which is called through the pointer.
            return device != nullptr && device->TestDevice() && buffer != nullptr && commandSet != nullptr;
        },
        LogError, line);
}

bool SendReadLog::FailRead(const char* sourceName, const char* message, int32_t line)
{
    Logger::Log(sourceName, line, "Execute", LogError, message);
    SetStatus(Status::ReadLogExtFailed);
    SetState(FeatureState::Failed);
    return false;
}

bool SendReadLog::PassRead(const char* sourceName, int32_t line)
{
    Logger::Log(sourceName, line, "Execute", LogInfo, "Passed.");
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

} // namespace ReadLog

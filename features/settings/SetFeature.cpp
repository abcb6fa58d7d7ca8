/*
 * Takes one setting change from eligibility checks to a reported result. The constructor runs the
 * shared checks, and the first failing one becomes the status; rows added by a subclass are asked
 * only while that status is still Ready. Execute then tests the connection again, picks the
 * command set and maps the outcome to a status and a state. ConfirmFlag belongs after a successful
 * Execute, since it can turn that success into a failure.
 */
#include "features/settings/SetFeature.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/EligibilityCheck.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "products/Products.h"

namespace
{
namespace DevAttr = DeviceManagement::DevAttr;
const char* const SourceName = "SetFeature";

// A sector size read from a garbled identify page must not size a huge allocation; no drive has
// logical sectors above this.
constexpr uint32_t LargestSector = 1u << 20;
constexpr uint32_t SmallestScratch = 512;
} // namespace

SetFeature::SetFeature(DeviceManagement::Device* boundDevice, uint8_t featureId, uint32_t value, uint32_t value2,
                       FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), featureId(featureId), value(value), value2(value2)
{
    // A virtual call made during base construction does not reach a subclass override, so only the
    // shared checks run here.
    SetFeature::Initialize();
}

SetFeature::~SetFeature() = default;

bool SetFeature::TestConnection() const
{
    if (device == nullptr)
        return false;
    if (device->TestDevice())
        return true;
    // The adapter is compared as a Device so that a bound device which is itself the adapter is
    // not tested a second time.
    const DeviceManagement::Device* parent = adapter;
    return nvmeCommandSet != nullptr && parent != nullptr && parent != device && adapter->TestDevice();
}

bool SetFeature::HasAttributeValue(const DeviceManagement::Device* device, const Attribute& key)
{
    if (device == nullptr)
        return false;
    const Attribute* found = device->FindAttribute(key.GetName());
    // An attribute of size 0 counts as having no value, unless it is deferred, which is accepted
    // without looking at its size.
    return found != nullptr && (found->IsDeferred() || found->GetSize() != 0);
}

uint32_t SetFeature::NamespaceOf(const DeviceManagement::Device* device)
{
    // FFFFFFFFh is the NVMe broadcast identifier, which addresses all namespaces.
    if (device == nullptr || !HasAttributeValue(device, DevAttr::NamespaceId))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(device->GetInt32Attribute(DevAttr::NamespaceId));
}

uint32_t SetFeature::ScratchBytes(const DeviceManagement::Device* device)
{
    const uint32_t sector = device != nullptr ? device->GetUInt32Attribute(DevAttr::SectorSize) : 0;
    // A null device counts as sector size 0 and gets 512 bytes; 4096 stays 4096, and anything
    // above 1048576 is cut to that limit.
    return std::clamp(sector, SmallestScratch, LargestSector);
}

bool SetFeature::ConfirmFlag(const Attribute& flag, bool wanted)
{
    if (device != nullptr)
        device->Identify();
    const bool present = HasAttributeValue(device, flag);
    // With a null device `present` is false, so the pointer is not used here and the run ends in
    // the failure below.
    if (present && device->GetBoolAttribute(flag) == wanted)
        return true;
    Logger::Log(SourceName, __LINE__, "ConfirmFlag", LogError,
                present ? flag.GetName() + " does not show the requested state."
                        : flag.GetName() + " is missing after identifying the drive again.");
    // This replaces the Success that a preceding Execute left behind.
    SetStatus(Status::SetFeatureFailed);
    SetState(FeatureState::Failed);
    return false;
}

bool SetFeature::RunOptionChecksWhenReady(std::initializer_list<EligibilityCheck> rows)
{
    // Leaving before SetStatus matters: asking the rows anyway would overwrite the earlier
    // failure.
    if (GetStatus() != Status::Ready)
        return false;
    SetStatus(EligibilityCheck::FirstFailing(device, rows));
    return true;
}

void SetFeature::InitializeWithOptionChecks(const char* source, std::initializer_list<EligibilityCheck> rows,
                               int32_t line)
{
    // Nothing is logged after an earlier failure, because the base Initialize has already logged
    // that status.
    if (RunOptionChecksWhenReady(rows))
        LogInitialized(source, line);
}

EligibilityCheck SetFeature::NeedsAtaCommandSet() const
{
    // The pointer is read when the row is asked, not when it is built, so the row must not outlive
    // this object.
    return {[this] { return ataCommandSet == nullptr; }, Status::FeatureNotSupported};
}

EligibilityCheck SetFeature::NeedsNvmeCommandSet() const
{
    return {[this] { return nvmeCommandSet == nullptr; }, Status::FeatureNotSupported};
}

EligibilityCheck SetFeature::NeedsNvmeProductLine() const
{
    // This row uses `device` without a null test, so it may be asked only after the connection
    // check has passed, as RunOptionChecksWhenReady ensures.
    return {[this] { return !IsNVMeProductLine(device->GetStringAttribute(DevAttr::Product)); },
            Status::FeatureNotSupported};
}

void SetFeature::LogDwords(const char* source, bool withValue2, int32_t line) const
{
    Logger::Log(source, line, source, LogInfo, "DW11 = " + ToHexString(value));
    if (withValue2)
        Logger::Log(source, line, source, LogInfo, "DW12 = " + ToHexString(value2));
}

void SetFeature::Initialize()
{
    using Check = EligibilityCheck::Check;
    // The connection test is the base's own: an NVMe namespace may answer through its controller.
    const EligibilityCheck rows[] = {
        {[this] { return !TestConnection(); }, Status::CommunicationFailed},
        Check::RAID,
        Check::NotMakers,
        {[this] { return ataCommandSet == nullptr && nvmeCommandSet == nullptr; }, Status::FeatureNotSupported},
        Check::Fault,
        Check::ErrorText,
    };
    // Row order decides which status wins: a drive with a fault and no command set gets
    // FeatureNotSupported, because that row comes before the fault check.
    SetStatus(EligibilityCheck::FirstFailing(device, rows));
    LogInitialized(SourceName);
}

bool SetFeature::Execute()
{
    // The same connection rule as in Initialize is used, so a namespace that answers only through
    // its adapter can still run.
    if (!OpenRun(SourceName, "Execute", [this] { return TestConnection(); }))
        return false;

    // dynamic_cast gives null for a null pointer and for another type alike, so either case moves
    // on to the next branch.
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(nvmeCommandSet);
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    int32_t result = Status::Success;
    if (nvme != nullptr)
    {
        DeviceManagement::NvmeCompletion completion;
        const uint32_t nsid = controllerFeature ? 0u : NamespaceOf(device);
        result = nvme->nvmeSetFeatures(featureId, nsid, value, value2, 0, 0, 0, 0, &completion,
                                       DeviceManagement::DataBuffer());
    }
    else if (ata != nullptr)
    {
        // Where the path cannot send non-data commands the builder reads one block instead; the
        // scratch holds a whole logical sector so no sector size can make that overrun it.
        std::vector<uint8_t> scratch(ScratchBytes(device), 0);
        // The masks keep only what the ATA fields hold: a value of 1AAh goes out as AAh, and a
        // value2 of F0000001h as 1.
        result = ata->ataSetFeatures(DeviceManagement::DataBuffer(scratch), featureId,
                                     static_cast<uint8_t>(value & 0xFFu), value2 & 0x0FFFFFFFu);
    }
    else
    {
        // Reached when a run is started despite the refusal in Initialize, or when the command
        // sets present are of neither expected type.
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "The drive has neither an ATA nor an NVMe command set.");
        SetStatus(Status::FeatureNotSupported);
        SetState(FeatureState::Failed);
        return false;
    }

    if (result != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError,
                    "Set Feature failed with an error code = " + std::to_string(result));
        SetStatus(Status::SetFeatureFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Set Feature successful.");
    // Success here means the command was accepted; whether the drive shows the new state is for
    // ConfirmFlag to find out.
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

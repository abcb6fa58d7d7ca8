/*
 * Sets an ATA drive's maximum LBA with the command family the drive supports. SetMaxAddress opens
 * the run and picks the path: the accessible-max command alone, or the 48-bit command with a
 * possible second attempt in 28-bit form. Each path sends a native-maximum read, then the set
 * command, and lets Decide turn the result into status and state. lba48Result_ carries the raw
 * code of the 48-bit attempt back to SetMaxAddress, which needs it to judge whether a second
 * attempt is allowed.
 */
#include "features/maintenance/SendSetMaxAddress_ATA.h"

#include <string>

#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "core/Status.h"
#include "features/maintenance/MaintenanceSector.h"

namespace
{
const char* const SourceName = "SendSetMaxAddress_ATA";
// Count bit 0 of both SET MAX ADDRESS commands: keep the maximum over power-on and reset.
constexpr uint8_t ValueVolatile = 0x01;
} // namespace

SendSetMaxAddress_ATA::SendSetMaxAddress_ATA(DeviceManagement::Device* device, uint64_t maximum,
                                             FeatureCallbacks* featureCallbacks)
    : SendSetMaxAddress(device, maximum, featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, "SendSetMaxAddress_ATA", LogInfo, "Send Set Max Address - ATA");
    SendSetMaxAddress_ATA::Initialize();
}

SendSetMaxAddress_ATA::~SendSetMaxAddress_ATA() = default;

// Folds each failure code into SetNativeMaxFailed, so the status no longer tells a refusal by the
// drive from a lost connection. Code that needs the difference must keep the raw result itself.
bool SendSetMaxAddress_ATA::Decide(int32_t result)
{
    if (result != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "SetMaxAddress", LogError, "Set max address failed.");
        SetStatus(Status::SetNativeMaxFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    Logger::Log(SourceName, __LINE__, "SetMaxAddress", LogInfo, "Set max address completed successfully.");
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

bool SendSetMaxAddress_ATA::SetMaxAddress()
{
    if (!OpenRun(SourceName, "SetMaxAddress", [this] { return device != nullptr && device->TestDevice(); }, LogDebug))
        return false;
    if (device->GetBoolAttribute(DeviceManagement::DevAttr::AccessibleMaxAddressConfigurationSupported))
        return SetAccessibleMaxAddressExt();
    if (SetMaxAddressCommand(true))
        return true;
    // Tests the saved raw code, because Decide has already replaced the status with the general
    // failure.
    if (lba48Result_ != Status::AtaFailed && lba48Result_ != Status::LsiAtaFailed)
        return false;
    // The first attempt left the run marked Failed; this call's own Decide overwrites that, so a
    // successful fallback ends as Passed.
    return SetMaxAddressCommand(false);
}

bool SendSetMaxAddress_ATA::SetAccessibleMaxAddressExt()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return Decide(Status::CommunicationFailed);
    Logger::Log(SourceName, __LINE__, "SetAccessibleMaxAddressExt", LogDebug, "Using 48-bit commands.");
    MaintenanceSector scratch(device);
    // The result of this read is only logged. Even when it fails the set command is sent, and that
    // command's result alone decides the outcome. Nothing else may be sent to the drive between
    // the two.
    const int32_t read = ata->ataGetNativeMaxAddress(scratch.Buffer());
    Logger::Log(SourceName, __LINE__, "SetAccessibleMaxAddressExt", LogDebug,
                "Get native max Ext (ACS-3 spec) completed with status code = " + std::to_string(read));
    scratch.Clear();
    const int32_t result = ata->ataSetAccessibleMaxAddress(scratch.Buffer(), maximum_);
    Logger::Log(SourceName, __LINE__, "SetAccessibleMaxAddressExt", LogDebug,
                "Set Max Address Ext (ACS-3 spec) completed with status code = " + std::to_string(result));
    return Decide(result);
}

// Sends one read and set pair in the chosen width. Only the 48-bit branch updates lba48Result_,
// and only once its set command has returned.
bool SendSetMaxAddress_ATA::SetMaxAddressCommand(bool lba48)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
        return Decide(Status::CommunicationFailed);
    MaintenanceSector scratch(device);
    if (lba48)
    {
        Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug, "Using 48-bit commands.");
        const int32_t read = ata->ataReadNativeMaxAddressExt(scratch.Buffer());
        Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug,
                    "Read native max Ext completed with status code = " + std::to_string(read));
        scratch.Clear();
        const int32_t result = ata->ataSetMaxAddressExt(scratch.Buffer(), ValueVolatile, maximum_);
        lba48Result_ = result;
        Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug,
                    "Set Max Address Ext completed with status code = " + std::to_string(result));
        return Decide(result);
    }
    Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug, "Using 28-bit commands.");
    // The limit itself is still accepted: 268435455 is sent, 268435456 is not. The check stands
    // before the read, so an oversized maximum causes no command at all.
    if (maximum_ > Lba28Limit)
    {
        Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogError,
                    "The maximum does not fit the 28-bit command; not sent.");
        return Decide(Status::SetNativeMaxFailed);
    }
    const int32_t read = ata->ataReadNativeMaxAddress(scratch.Buffer());
    Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug,
                "Read native max completed with status code = " + std::to_string(read));
    scratch.Clear();
    // The cast to 32 bits loses nothing here, as the limit check has kept the maximum within 28
    // bits.
    const int32_t result = ata->ataSetMaxAddress(scratch.Buffer(), ValueVolatile, static_cast<uint32_t>(maximum_));
    Logger::Log(SourceName, __LINE__, "SetMaxAddressCommand", LogDebug,
                "Set Max Address completed with status code = " + std::to_string(result));
    return Decide(result);
}

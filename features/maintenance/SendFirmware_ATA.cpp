#include "features/maintenance/SendFirmware_ATA.h"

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

namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SendFirmware_ATA";

// DOWNLOAD MICROCODE subcommand 03h: download with offsets, save for the next activation.
constexpr uint8_t DownloadWithOffsets = 0x03;

// The scratch buffer of a non-data command sent as a one-block read on paths without non-data.
constexpr uint32_t ScratchMinimumBytes = 512;
constexpr uint32_t ScratchMaximumBytes = 64 * 1024;

// SendDownload's answer without an "ATA" command set or a segment; its callers only tell success
// from failure.
constexpr int32_t NotSent = -1;

} // namespace

SendFirmware_ATA::SendFirmware_ATA(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks,
                                   Variant)
    : SendFirmware(boundDevice, featureCallbacks)
{
    // Drives behind an LSI controller and RAID members are left as they are: their controller
    // owns SMART and power states.
    if (device != nullptr &&
        (device->GetBoolAttribute(DevAttr::LSI) || device->GetBoolAttribute(DevAttr::RAIDMember)))
        prepareDrive = false;
    SendFirmware_ATA::Initialize();
}

SendFirmware_ATA::SendFirmware_ATA(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SendFirmware_ATA(boundDevice, featureCallbacks, Variant{})
{
}

SendFirmware_ATA::~SendFirmware_ATA() = default;

void SendFirmware_ATA::Initialize()
{
    // A drive that cannot take DOWNLOAD MICROCODE here is one the system keeps in IDE mode.
    if (device == nullptr || !device->GetBoolAttribute(DevAttr::DownloadMicrocodePossible))
        SetStatus(Status::IdeMode);
    LogInitialized(SourceName);
}

int32_t SendFirmware_ATA::SendDownload(const uint8_t* segment, uint8_t subcommand, uint16_t blockCount,
                                       uint32_t bufferOffset)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr || segment == nullptr)
        return NotSent;
    // The builder sends exactly the bytes it is given; the segment buffer holds blockCount blocks.
    DeviceManagement::DataBuffer data(const_cast<uint8_t*>(segment), static_cast<uint32_t>(blockCount) * BlockSize);
    return ata->ataDownloadMicrocode(data, subcommand, blockCount, bufferOffset);
}

bool SendFirmware_ATA::DownloadSegment(const uint8_t* segment, uint16_t blockCount, uint32_t blockOffset)
{
    return SendDownload(segment, DownloadWithOffsets, blockCount, blockOffset) == Status::Success;
}

bool SendFirmware_ATA::EnableSmart()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr || device == nullptr)
        return false;
    const uint32_t sectorSize = device->GetUInt32Attribute(DevAttr::SectorSize);
    std::vector<uint8_t> scratch(std::clamp(sectorSize, ScratchMinimumBytes, ScratchMaximumBytes), 0);
    return ata->ataSmartEnableOperations(DeviceManagement::DataBuffer(scratch)) == Status::Success;
}

bool SendFirmware_ATA::DisableSmart()
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr || device == nullptr)
        return false;
    const uint32_t sectorSize = device->GetUInt32Attribute(DevAttr::SectorSize);
    std::vector<uint8_t> scratch(std::clamp(sectorSize, ScratchMinimumBytes, ScratchMaximumBytes), 0);
    return ata->ataSmartDisableOperations(DeviceManagement::DataBuffer(scratch)) == Status::Success;
}

bool SendFirmware_ATA::SetSmartState(bool enable)
{
    if (!enable && device != nullptr && device->GetBoolAttribute(DevAttr::SMARTEnabled))
    {
        if (DisableSmart())
            return true;
        SetStatus(Status::SmartDisableFailed);
        return false;
    }
    if (EnableSmart())
        return true;
    SetStatus(Status::SmartEnableFailed);
    return false;
}

bool SendFirmware_ATA::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Preparing drive for update.");
    // An empty image, or one whose offsets would wrap, is refused before the drive is touched.
    if (!CheckImage(FitsAtaOffsets(imageSize)))
        return false;

    if (prepareDrive && !SetSmartState(false))
    {
        SetState(FeatureState::Failed);
        return false;
    }
    SetProgress(8);
    if (IsCanceled())
    {
        SetSmartState(true);
        SetStatus(Status::Canceled);
        SetState(FeatureState::NotCompleted);
        return false;
    }
    if (prepareDrive && !SendStandbyImmediate())
    {
        SetSmartState(true);
        return Fail(Status::StandbyImmediateFailed);
    }
    SetProgress(10);

    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Sending the firmware.");
    const bool result = DownloadImage(imageData, imageSize);
    if (GetStatus() == Status::Canceled)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogWarning, "Canceled.");
        if (prepareDrive)
        {
            SendStandbyImmediate();
            SetSmartState(true);
        }
        SetStatus(Status::Canceled);
        SetState(FeatureState::NotCompleted);
        return false;
    }

    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Firmware sent.");
    Sleep(SettleSeconds);
    SetProgress(85);
    if (prepareDrive)
    {
        SendStandbyImmediate();
        SetProgress(87);
        // A failure here sets 84 but does not undo a download the drive took.
        SetSmartState(true);
    }
    return result;
}

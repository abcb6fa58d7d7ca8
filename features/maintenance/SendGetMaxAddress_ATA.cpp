/*
 * Finds an ATA drive's native maximum by sending a command and decoding the registers the device
 * kept from its last response. ReadNativeMax chooses the command and records in lba48_ which
 * register layout the answer has; SetNativeMax then fetches the response, and DecodeNativeMax
 * assembles the address that goes into nativeMax_. No other command may run between the successful
 * one and SetNativeMax, because the last response would then belong to that other command.
 */
#include "features/maintenance/SendGetMaxAddress_ATA.h"

#include <string>

#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "features/maintenance/MaintenanceSector.h"

namespace
{
const char* const SourceName = "SendGetMaxAddress_ATA";
}

SendGetMaxAddress_ATA::SendGetMaxAddress_ATA(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks)
    : SendGetMaxAddress(device, featureCallbacks)
{
    Logger::Log(SourceName, __LINE__, "SendGetMaxAddress_ATA", LogInfo, "Get Max Address : ATA");
}

SendGetMaxAddress_ATA::~SendGetMaxAddress_ATA() = default;

// In the 28-bit form, bytes 2 to 4 of FF FF FF and a byte 5 of EF give 0x0FFFFFFF, since the high
// nibble of byte 5 is masked off. A null image, or one under 16 bytes, gives 0.
uint64_t SendGetMaxAddress_ATA::DecodeNativeMax(const uint8_t* image, uint32_t size, bool lba48)
{
    if (image == nullptr || size < 16)
        return 0;
    uint64_t value = image[2] | (static_cast<uint64_t>(image[3]) << 8) | (static_cast<uint64_t>(image[4]) << 16);
    // Each byte is widened to 64 bits before its shift; shifts by 32 and 40 would be undefined on
    // a 32-bit int.
    if (lba48)
        value |= (static_cast<uint64_t>(image[10]) << 24) | (static_cast<uint64_t>(image[11]) << 32) |
                 (static_cast<uint64_t>(image[12]) << 40);
    else
        value |= static_cast<uint64_t>(image[5] & 0x0F) << 24;
    return value;
}

bool SendGetMaxAddress_ATA::ReadNativeMax()
{
    Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogDebug, "Determining native max of the drive...");
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr)
    {
        SetStatus(Status::ReadNativeMaxFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    MaintenanceSector scratch(device);
    if (device->GetBoolAttribute(DeviceManagement::DevAttr::AccessibleMaxAddressConfigurationSupported))
    {
        const int32_t result = ata->ataGetNativeMaxAddress(scratch.Buffer());
        Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogDebug,
                    "Get native max (ACS-3) 48-bit command returned with status = " + std::to_string(result));
        if (result != Status::Success)
        {
            SetStatus(Status::ReadNativeMaxFailed);
            SetState(FeatureState::Failed);
            return false;
        }
        lba48_ = true;
    }
    else
    {
        int32_t result = ata->ataReadNativeMaxAddressExt(scratch.Buffer());
        Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogDebug,
                    "Read native max 48-bit command returned with status = " + std::to_string(result));
        lba48_ = true;
        if (result != Status::Success)
        {
            Logger::Log(SourceName, __LINE__, "ReadNativeMax", LogWarning,
                        "Read native max ext command failed. Try issuing 28bit command.");
            scratch.Clear();
            result = ata->ataReadNativeMaxAddress(scratch.Buffer());
            // Must change with the command: left true, DecodeNativeMax would take the upper bits
            // from bytes 10 to 12 instead of the low nibble of byte 5.
            lba48_ = false;
            if (result != Status::Success)
            {
                SetStatus(Status::ReadNativeMaxFailed);
                SetState(FeatureState::Failed);
                // The failure is already recorded and the result of this read is ignored, so it
                // cannot change the outcome.
                MaintenanceSector sector(device);
                ata->ataReadDma(sector.Buffer().First(MaintenanceSector::SectorBytes(device)), 0, 1);
                return false;
            }
        }
    }
    SetNativeMax();
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

// Depends on two things ReadNativeMax leaves behind: the device's last response and lba48_, which
// must already match the command that produced it.
void SendGetMaxAddress_ATA::SetNativeMax()
{
    Logger::Log(SourceName, __LINE__, "SetNativeMax", LogDebug,
                "Reading native max from last command status. Last Command Status = " + device->GetLastResponseText());
    Logger::Log(SourceName, __LINE__, "SetNativeMax", LogDebug, "Saving native max LBA.");
    uint32_t size = 0;
    const uint8_t* image = device->GetLastResponse(&size);
    nativeMax_ = DecodeNativeMax(image, size, lba48_);
}

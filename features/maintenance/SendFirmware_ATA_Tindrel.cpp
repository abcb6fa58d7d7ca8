/*
 * Adds one more firmware command after the ordinary ATA download. Execute lets the parent class
 * finish its whole run first, closing drive steps included, and sends the extra block only when
 * that run returned true.
 */
#include "features/maintenance/SendFirmware_ATA_Tindrel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Logger.h"

namespace
{
const char* const SourceName = "SendFirmware_ATA_Tindrel";
}

SendFirmware_ATA_Tindrel::SendFirmware_ATA_Tindrel(DeviceManagement::Device* boundDevice,
                                                   FeatureCallbacks* featureCallbacks)
    : SendFirmware_ATA(boundDevice, featureCallbacks, Variant{})
{
}

SendFirmware_ATA_Tindrel::~SendFirmware_ATA_Tindrel() = default;

bool SendFirmware_ATA_Tindrel::Execute()
{
    // On false the status and state stay as the parent left them.
    if (!SendFirmware_ATA::Execute())
        return false;
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Sending extra download.");
    // The first block of the image; an image shorter than a block is zero-padded.
    std::vector<uint8_t> block(BlockSize, 0);
    // The smaller size bounds the copy on both sides: a 300-byte image copies 300 bytes and leaves
    // 212 zeros.
    std::memcpy(block.data(), imageData, static_cast<size_t>(std::min<uint64_t>(imageSize, BlockSize)));
    if (SendDownload(block.data(), ExtraDownloadSubcommand, 1, ExtraDownloadOffset) == Status::Success)
        return true;
    Logger::Log(SourceName, __LINE__, "Execute", LogError, "Failed extra download.");
    return Fail(Status::FirmwareUpdateFailed);
}

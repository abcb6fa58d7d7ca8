/*
 * Sends a firmware image to a SCSI drive as a row of WRITE BUFFER commands. Execute checks that
 * the offsets fit and then calls Run under the longer command timeout. Run has no separate
 * activation step, so it is done when the last piece is accepted.
 */
#include "features/maintenance/SendFirmware_SCSI.h"

#include <algorithm>
#include <vector>

#include "core/Logger.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/DataBuffer.h"

namespace
{

const char* const SourceName = "SendFirmware_SCSI";

// WRITE BUFFER's buffer offset, CDB bytes 3 to 5.
constexpr uint64_t MaximumByteOffset = 0xFFFFFF;

bool FitsByteOffsets(uint64_t size)
{
    if (size == 0)
        return true;
    // Start of the last piece, the largest offset sent. 16777216 bytes pass with 16773120; one
    // byte more gives 16777216, which needs a 25th bit.
    return (size - 1) / SendFirmware_SCSI::PieceBytes * SendFirmware_SCSI::PieceBytes <= MaximumByteOffset;
}

} // namespace

SendFirmware_SCSI::SendFirmware_SCSI(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : SendFirmware(boundDevice, featureCallbacks)
{
}

SendFirmware_SCSI::~SendFirmware_SCSI() = default;

void SendFirmware_SCSI::Initialize() {}

bool SendFirmware_SCSI::DownloadSegment(const uint8_t*, uint16_t, uint32_t)
{
    return false;
}

bool SendFirmware_SCSI::Execute()
{
    // An empty image would otherwise report success with nothing sent.
    if (!CheckImage(FitsByteOffsets(imageSize)))
        return false;
    return RunUnderTimeout(DownloadTimeoutSeconds, [this]() { return Run(); });
}

bool SendFirmware_SCSI::Run()
{
    auto* scsi = dynamic_cast<DeviceManagement::CommandSet_SCSI*>(scsiCommandSet);
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Sending the firmware.");
    uint64_t offset = 0;
    while (offset < imageSize)
    {
        // The last piece is cut to what is left: 10000 bytes go out as 4096, 4096 and 1808,
        // without padding.
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(imageSize - offset, PieceBytes));
        std::vector<uint8_t> piece(imageData + offset, imageData + offset + length);
        // A missing command set fails at the first piece, with the same status as a refusal.
        if (scsi == nullptr || scsi->scsiWriteBuffer(DeviceManagement::DataBuffer(piece), 0, DownloadMicrocodeSaveMode,
                                                     static_cast<uint32_t>(offset), length) != 0)
            return Fail(Status::FirmwareUpdateFailed);
        offset += length;
    }
    return true;
}

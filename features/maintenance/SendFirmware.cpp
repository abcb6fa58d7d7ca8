/*
 * Provides the common steps of a firmware download: checking the image, running the transfer under
 * its own time-out, and cutting the image into segments passed one by one to DownloadSegment.
 * SegmentBlocks sets the cut for both the offset check and the sending loop, so the two agree on
 * the last offset. Errors go through Fail, which records status and state and returns false for
 * the caller to pass on.
 */
#include "features/maintenance/SendFirmware.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Logger.h"
#include "core/Platform.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{

namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SendFirmware";

// DOWNLOAD MICROCODE's buffer offset: LBA 15:8, LBA 23:16 and the Device register's low nibble.
constexpr uint64_t MaximumAtaBlockOffset = 0xFFFFF;

void SleepWholeSeconds(int32_t seconds)
{
    SleepSeconds(seconds);
}

// A function-local static is built on first use, so the hook is valid even if called during static
// initialisation. All SendFirmware objects share it.
SendFirmware::SleepFunction& SleepHook()
{
    static SendFirmware::SleepFunction hook = &SleepWholeSeconds;
    return hook;
}

} // namespace

SendFirmware::SendFirmware(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks)
{
    SetStatus(Status::Ready);
}

SendFirmware::~SendFirmware() = default;

void SendFirmware::SetSleepFunction(SleepFunction function)
{
    SleepHook() = function != nullptr ? function : &SleepWholeSeconds;
}

void SendFirmware::Sleep(int32_t seconds)
{
    SleepHook()(seconds);
}

uint16_t SendFirmware::SegmentBlocks() const
{
    // The RAID case is tested before IDE mode, so a drive matching both gets 255 blocks.
    if (device == nullptr)
        return 256;
    if (device->GetStringAttribute(DevAttr::DriverManufacturer) == "LSI API" &&
        device->GetBoolAttribute(DevAttr::RAIDMember))
        return 255;
    if (device->GetBoolAttribute(DevAttr::ControllerIDEMode))
        return 1;
    return 256;
}

bool SendFirmware::FitsAtaOffsets(uint64_t size) const
{
    if (size == 0)
        return true;
    // Rounded up through the remainder, since adding BlockSize - 1 first could overflow for a huge
    // size.
    const uint64_t blocks = size / BlockSize + (size % BlockSize != 0 ? 1 : 0);
    const uint64_t segment = SegmentBlocks();
    // The start of the last segment counts, not the last block: 1000 blocks in segments of 256
    // give 999 / 256 * 256 = 768.
    const uint64_t lastOffset = (blocks - 1) / segment * segment;
    return lastOffset <= MaximumAtaBlockOffset;
}

bool SendFirmware::Fail(FeatureStatus failure)
{
    SetStatus(failure);
    SetState(FeatureState::Failed);
    return false;
}

bool SendFirmware::CheckImage(bool fits)
{
    if (imageData == nullptr || imageSize == 0)
    {
        Logger::Log(SourceName, __LINE__, "CheckImage", LogError, "The firmware image holds no data; nothing is sent.");
        return Fail(Status::FileReadFailed);
    }
    if (!fits)
    {
        Logger::Log(SourceName, __LINE__, "CheckImage", LogError,
                    "The firmware image of " + std::to_string(imageSize) +
                        " bytes does not fit the download command's offsets; nothing is sent.");
        return Fail(Status::FileReadFailed);
    }
    return true;
}

// A false result from the download passes through unchanged, so the download sets its own status;
// only a null device is reported here.
bool SendFirmware::RunUnderTimeout(int32_t seconds, const std::function<bool()>& download)
{
    if (device == nullptr)
        return Fail(Status::FirmwareUpdateFailed);
    const int32_t savedTimeout = device->GetTimeout();
    device->SetTimeout(seconds);
    const bool result = download();
    device->SetTimeout(savedTimeout);
    return result;
}

bool SendFirmware::DownloadImage(const uint8_t* data, uint64_t size)
{
    const uint64_t total = size / BlockSize + (size % BlockSize != 0 ? 1 : 0);
    const uint16_t segment = SegmentBlocks();
    if (data == nullptr || total == 0 || !FitsAtaOffsets(size))
        return Fail(Status::FirmwareUpdateFailed);

    uint64_t remaining = total;
    uint64_t offset = 0;
    uint64_t sent = 0;
    while (remaining > 0)
    {
        const uint16_t count = static_cast<uint16_t>(std::min<uint64_t>(segment, remaining));
        remaining -= count;
        const uint64_t start = offset * BlockSize;
        // The last block may be partly filled: the copy stops at the image's end and the zeroed
        // buffer pads the rest, so nothing past the source is read.
        const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(count) * BlockSize, size - start);
        std::vector<uint8_t> buffer(static_cast<size_t>(count) * BlockSize, 0);
        std::memcpy(buffer.data(), data + start, bytes);
        if (!DownloadSegment(buffer.data(), count, static_cast<uint32_t>(offset)))
            return Fail(Status::FirmwareUpdateFailed);
        offset += count;
        sent += count;
        // Progress moves from 10 up to 75: four equal segments of 256 blocks show 26, 42, 58 and
        // 75.
        SetProgress(static_cast<int32_t>(sent * 65 / total + 10));
        // A cancel takes effect between segments, after the current one has been sent; it ends as
        // NotCompleted rather than Failed.
        if (IsCanceled())
        {
            SetStatus(Status::Canceled);
            SetState(FeatureState::NotCompleted);
            return false;
        }
    }
    return true;
}

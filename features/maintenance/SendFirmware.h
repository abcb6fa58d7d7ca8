#pragma once

#include <cstdint>
#include <functional>

#include "cli/Function.h"

// The base of the objects that carry one firmware image to one drive (SendFirmware_ATA and its
// Tindrel variant, SendFirmware_NVMe, SendFirmware_SCSI). The owner builds one on a drive, hands
// it the image (not owned: the owner keeps it alive until Execute returns), may rebind it to
// another drive with SetDevice, runs Execute and reads the status:
//   1 ready (set here) · 2 canceled · 10 no image, or one whose last piece would not fit its
//   command's offset field · 19 the drive refused a piece · each subclass's own codes.
//
// The segment loop the ATA classes use lives here: the image is cut into 512-byte blocks, the
// unit DOWNLOAD MICROCODE counts its block count and offset in whatever the drive's logical
// sector size, and sent in segments through DownloadSegment.
class SendFirmware : public Function
{
public:
    ~SendFirmware() override;

    // The image reference; both are set before Execute.
    void SetImageData(const uint8_t* data) { imageData = data; }
    void SetImageSize(uint64_t size) { imageSize = size; }
    const uint8_t* GetImageData() const { return imageData; }
    uint64_t GetImageSize() const { return imageSize; }

    // Sends one segment of `blockCount` 512-byte blocks that starts `blockOffset` blocks into the
    // image; true when the drive accepted it.
    virtual bool DownloadSegment(const uint8_t* segment, uint16_t blockCount, uint32_t blockOffset) = 0;

    // The segment loop: blocks = size / 512 rounded up, segments of 255 blocks on a RAID member
    // behind the LSI library, 1 when the controller is in IDE mode, else 256; the last segment is
    // zero-padded. Progress runs 10 to 75; a cancel between segments gives 2 (state 2), a refused
    // segment or an empty image 19 (state 1).
    bool DownloadImage(const uint8_t* data, uint64_t size);

    // The unit of DOWNLOAD MICROCODE's block count and offset.
    static constexpr uint32_t BlockSize = 512;
    // The segment length in blocks DownloadImage uses on the bound device.
    uint16_t SegmentBlocks() const;
    // Whether an image of `size` bytes, cut as DownloadImage cuts it, keeps every segment's
    // offset within DOWNLOAD MICROCODE's 20-bit buffer offset.
    bool FitsAtaOffsets(uint64_t size) const;

    // Waits between steps go through this function (seconds); tests put a recorder in.
    using SleepFunction = void (*)(int32_t seconds);
    static void SetSleepFunction(SleepFunction function);
    static void Sleep(int32_t seconds);


protected:
    // The Function part with both arguments; no image; status 1. Initialize is the subclass's.
    SendFirmware(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);

    // The check every Execute starts with, before any command: an image with bytes, whose size
    // `fits` the command's offsets. False with status 10 and state 1 otherwise.
    bool CheckImage(bool fits);
    // Sets the status and run state 1; false, for `return Fail(...)`.
    bool Fail(FeatureStatus failure);
    // Runs `download` with the bound device's command timeout set to `seconds`, the previous
    // value restored on every path; without a device, 19.
    bool RunUnderTimeout(int32_t seconds, const std::function<bool()>& download);

    const uint8_t* imageData = nullptr;
    uint64_t imageSize = 0;
};

#pragma once

#include <cstdint>
#include <vector>

#include "cli/Function.h"

namespace ReadLog
{

// One read of a device log into a buffer that belongs to the caller (the log reader ReadLog).
// The caller sets buffer, read parameters and, for NVMe, the segments before every Execute, then
// takes status and run state. Nothing here allocates, sizes or frees the data buffer.
class SendReadLog : public Function
{
public:
    ~SendReadLog() override;

    bool Execute() override = 0;
    // The drive check every log read shares: 4 (no device, or it does not answer), 97 (a RAID
    // volume that is not the maker's), 1 for the maker's drive or RAID, else 45.
    void Initialize() override;

    void SetBuffer(uint8_t* data, uint32_t bytes)
    {
        buffer = data;
        length = bytes;
    }
    void SetLogAddress(uint64_t value) { logAddress = value; }
    void SetSectorCount(uint32_t count) { sectorCount = count; }
    void SetSegmentFlag(uint8_t flag) { segmentFlag = flag; }
    void SetSegments(const std::vector<uint32_t>& lengths) { segments = lengths; }

    // The drive check alone, shared with the log reader: the status it gives the device.
    static FeatureStatus CheckDrive(DeviceManagement::Device* device);

protected:
    SendReadLog(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                FeatureCallbacks* featureCallbacks);

    // A variant's Initialize: after the drive check, 118 without the command set it sends
    // through; then "Initialized with status: N." under `sourceName`.
    void InitializeWith(const char* sourceName, const DeviceManagement::CommandSet* commandSet,
                        int32_t line = __builtin_LINE());
    // The opening of every variant's Execute: the device answers, a buffer was set and the
    // command set is there, else 4 (see OpenRun). Like the two ends below, it logs at the
    // caller's line.
    bool OpenReadRun(const char* sourceName, const DeviceManagement::CommandSet* commandSet,
                     int32_t line = __builtin_LINE());
    // The end of a read: `message` logged, 119 and run state 1, false.
    bool FailRead(const char* sourceName, const char* message, int32_t line = __builtin_LINE());
    // The end of a read that got everything: "Passed.", 0 and run state 0, true.
    bool PassRead(const char* sourceName, int32_t line = __builtin_LINE());

    uint8_t* buffer = nullptr;         // not owned
    uint32_t length = 0;               // bytes the buffer holds; no command reaches past it
    uint64_t logAddress = 0;           // ATA: log address 7:0, page 15:8 and 39:32; NVMe: bits 1:0
    uint32_t sectorCount = 0;          // ATA only
    uint8_t segmentFlag = 0;           // NVMe: every segment starts at dword offset 1024
    std::vector<uint32_t> segments;    // NVMe: byte lengths of the segments, in order
};

} // namespace ReadLog

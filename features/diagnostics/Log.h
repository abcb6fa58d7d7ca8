#pragma once

#include <cstdint>
#include <vector>

namespace DeviceManagement
{
class Device;
}

namespace ReadLog
{

// Where one vendor log lives and how it is read: the log address (ATA) or log selector (NVMe),
// how many bytes to read before the log's length is known, the sectors one ATA command may move,
// the whole length worked out from the first read, and a rework of the image after the read.
class Log
{
public:
    // Every length taken from a drive's header is bounded by this: all one ATA log address can
    // hold (65536 pages of 512 bytes).
    static constexpr uint64_t MaximumLogBytes = 32ull * 1024 * 1024;

    virtual ~Log();

    // The whole log's length in bytes from the first read, computed in 64 bits (a header may
    // give anything); the NVMe layouts also set the segments the second read fetches.
    virtual uint64_t GetLogSize(const uint8_t* first, uint32_t firstLength, std::vector<uint32_t>& segments) = 0;
    // Reworks the image read; may free the buffer (FreeBuffer) and hand back a new one from
    // AllocZeroed with its length.
    virtual void PostProcess(uint8_t*& buffer, uint32_t& length) = 0;

    uint64_t GetLogAddress() const { return logAddress; }
    uint32_t GetFirstReadLength() const { return firstReadLength; }
    uint8_t GetSectorsPerCommand() const { return sectorsPerCommand; }

    // The little-endian 32-bit value at `offset`; 0 when it does not lie within the bytes.
    static uint32_t ReadUInt32(const uint8_t* bytes, uint64_t length, uint64_t offset);
    // A 64-bit length as a segment entry; lengths past 32 bits saturate, so they never fit.
    static uint32_t SegmentLength(uint64_t bytes);

protected:
    explicit Log(DeviceManagement::Device* boundDevice);

    DeviceManagement::Device* device = nullptr; // not owned
    uint64_t logAddress = 0;
    uint32_t firstReadLength = 512;
    uint8_t sectorsPerCommand = 255;
};

} // namespace ReadLog

#pragma once

#include <cstdint>
#include <vector>

#include "devicemanagement/commands/DataBuffer.h"

namespace DeviceManagement
{
class Device;
}

// A zero-filled scratch or parameter buffer of one whole logical sector of the drive (at least
// 512 bytes), so the one-sector DMA form of a non-data command and a security parameter block
// never overrun it on a drive with 4096-byte sectors. The command set sends only what the
// command moves.
class MaintenanceSector
{
public:
    explicit MaintenanceSector(const DeviceManagement::Device* device);

    DeviceManagement::DataBuffer Buffer() { return DeviceManagement::DataBuffer(bytes_); }
    uint8_t* Data() { return bytes_.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    void Clear();

    // One sector of the drive's SectorSize, never below 512 nor above 64 KiB.
    static uint32_t SectorBytes(const DeviceManagement::Device* device);

private:
    std::vector<uint8_t> bytes_;
};

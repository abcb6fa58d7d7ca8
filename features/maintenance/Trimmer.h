#pragma once

#include <cstdint>
#include <vector>

#include "features/maintenance/TrimRange.h"

namespace DeviceManagement
{
class Device;
}

// Turns LBA ranges into the trim commands of the drive's protocol and sends them: ATA DATA SET
// MANAGEMENT (TRIM), NVMe Dataset Management (deallocate) on the namespace's I/O route, or SCSI
// UNMAP. Ranges are cut into pieces of at most 65535 blocks; one buffer is filled and sent as
// often as needed. `entryLimit` caps the entries of one command (0: the protocol's own number).
//
// Results: 0 every command succeeded (also when none was needed); 21 no ATA, SCSI or NVMe command
// set; 30 an ATA or NVMe trim command failed (or a range does not fit the ATA entry); 142 an
// UNMAP failed. The first failure ends the call; earlier commands stay done.
namespace Trimmer
{
constexpr uint64_t MaximumPiece = 0xFFFF;
constexpr uint32_t AtaEntryBytes = 8;
constexpr uint32_t AtaEntriesPerBlock = 64;
constexpr uint32_t NvmeRangeBytes = 16;
constexpr uint32_t NvmeMaximumRanges = 256;
constexpr uint32_t UnmapHeaderBytes = 8;
constexpr uint32_t UnmapDescriptorBytes = 16;
// The list length counts three zero bytes after the descriptors.
constexpr uint32_t UnmapTrailerBytes = 3;

int32_t SendTrims(DeviceManagement::Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit);
int32_t SendTrims_ATA(DeviceManagement::Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit);
int32_t SendTrims_SCSI(DeviceManagement::Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit);
int32_t SendTrims_NVMe(DeviceManagement::Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit);
bool SendTrimBlock_ATA(DeviceManagement::Device* device, std::vector<uint8_t>& rangeBuffer);
bool SendTrimBlock_NVMe(DeviceManagement::Device* device, std::vector<uint8_t>& rangeBuffer, uint32_t rangeCount);

// The pieces of the ranges, in range order then piece order.
std::vector<TrimRange> Pieces(const std::vector<TrimRange>& ranges);
// Blocks of 512 bytes of ATA range entries one command carries: TrimSize, at least 1 (what every
// trim drive takes and the kernel sends), at most 255 where the 28-bit command holds the count.
uint32_t AtaBlocksPerCommand(const DeviceManagement::Device* device);
// UNMAP block descriptors per command.
uint32_t UnmapDescriptorsPerCommand(const DeviceManagement::Device* device);
// Writes the UNMAP header for n descriptors; returns the list length 16n + 11.
uint32_t WriteUnmapHeader(uint8_t* list, uint32_t descriptors);
} // namespace Trimmer

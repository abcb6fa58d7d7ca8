#pragma once

#include <cstdint>

// The status codes the command paths return. Negative values are minus an OS error number of a
// failed ioctl or of a refused request. The front end holds the user texts.
namespace DeviceManagement::CommandStatus
{

inline constexpr int32_t Success = 0;
inline constexpr int32_t PartitionsFound = 13;       // partitions on the drive
inline constexpr int32_t NoPartitions = 14;          // the drive shows none
inline constexpr int32_t NotImplemented = 21;        // this path does not do this
inline constexpr int32_t CommunicationFailed = 4;    // node not open, or a send on a closed path
inline constexpr int32_t PartitionCheckFailed = 128; // cannot tell whether the drive has partitions
inline constexpr int32_t TransferFailed = 129;       // asynchronous transfer refused or short
inline constexpr int32_t AtaFailed = 130;            // returned Status has ERR or BSY
inline constexpr int32_t ScsiFailed = 131;           // SCSI status, host or driver status, or sense
inline constexpr int32_t CloseFailed = 135;
inline constexpr int32_t NoRegisters = 137;          // ATA registers did not come back
inline constexpr int32_t InFlight = 140;             // asynchronous command still running
inline constexpr int32_t BufferTooSmall = 141;       // wrong block size, or data longer than buffer
inline constexpr int32_t NvmeFailed = 191;           // completion carries a non-zero status
inline constexpr int32_t LsiAtaFailed = 192;
inline constexpr int32_t NotSupported = 247;         // no route for this command on this device

} // namespace DeviceManagement::CommandStatus

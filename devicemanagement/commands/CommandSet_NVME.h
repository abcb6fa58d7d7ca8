#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/NvmeAdminCmd.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace DeviceManagement
{

class NvmeAerWorker;
struct QueuedCompletionRecord;

// The command set of type "NVME": one builder per NVMe command. Each fills a zeroed 72-byte
// passthrough block, logs it at debug level (all but nvmeSetFeatures) and sends it through the
// device's command path: admin commands on the admin queue, NVM commands (Flush, Write
// Uncorrectable, Write Zeroes, Compare, Dataset Management, reservations) on the I/O queue of their
// namespace. A path without an I/O route refuses those (247); they never reach the admin queue,
// where the same opcodes name other commands.
//
// Argument convention: the command's values, then the caller's 16-byte completion (may be null),
// then the data buffer. The transfer is the length the command declares (Identify 4096, Get Log
// Page dwords x 4, ...); the buffer must hold it (else 141, unsent). Results: the path's status
// (0, 191 with the status in completion dword 3, minus errno, 141, 247), except that Get Log Page
// turns the Invalid Log Page completion into 325.
class CommandSet_NVME : public CommandSet
{
public:
    CommandSet_NVME(AttributeCollection* attributes, CommandPath* path);
    ~CommandSet_NVME() override;

    // Bound to the parent adapter's path when the parent's type is "nvme", else to the device's
    // own path (also when the device has no parent).
    CommandSet* Clone(const CommandSetBinding& device) const override;

    // ---- Admin commands ----
    // CNS in cdw10 7:0, controller identifier in 31:16; 4096 bytes in.
    int32_t nvmeIdentify(uint8_t cns, uint32_t nsid, uint16_t controllerId, NvmeCompletion* completion,
                         DataBuffer data);
    // dwordCount dwords (at least 1) of log `logId`: NUMDL in cdw10 31:16, NUMDU in cdw11 15:0
    // (only above 4096 dwords, where the 12-bit field of older controllers ends). 325 for the
    // Invalid Log Page status (type 1, code 09h); 73 for a count of 0.
    int32_t nvmeGetLogPage(uint8_t logId, uint32_t dwordCount, uint32_t nsid, NvmeCompletion* completion,
                           DataBuffer data);
    // No data when dwordCount is 0. The feature's value comes back in completion dword 0 (with
    // dword 1 where the controller returns 64 bits).
    int32_t nvmeGetFeatures(uint8_t featureId, uint32_t nsid, uint32_t cdw11, uint32_t dwordCount,
                            NvmeCompletion* completion, DataBuffer data);
    // Not logged. Data-out of dwordCount dwords, none when 0.
    int32_t nvmeSetFeatures(uint8_t featureId, uint32_t nsid, uint32_t cdw11, uint32_t cdw12, uint32_t cdw13,
                            uint32_t cdw14, uint32_t cdw15, uint32_t dwordCount, NvmeCompletion* completion,
                            DataBuffer data);
    // cdw10 = dwordCount - 1 (at least 1 dword), cdw11 = dwordOffset.
    int32_t nvmeFirmwareImageDownload(uint32_t dwordCount, uint32_t dwordOffset, NvmeCompletion* completion,
                                      DataBuffer data);
    // Firmware Commit: slot in cdw10 2:0, commit action (three bits) in 5:3.
    int32_t nvmeFirmwareActivate(uint8_t slot, uint8_t action, NvmeCompletion* completion, DataBuffer data);
    // LBA format index 0 to 63 (bits 5:4 travel in cdw10 13:12); a larger index is refused (73).
    int32_t nvmeFormatNVM(uint32_t nsid, uint8_t lbaFormat, uint8_t metadataSetting, uint8_t protectionInformation,
                          uint8_t protectionLocation, uint8_t secureErase, NvmeCompletion* completion,
                          DataBuffer data);
    // Select 0 (create) sends the 4096-byte namespace data structure; delete (1) moves no data.
    int32_t nvmeNamespaceManagement(uint32_t nsid, uint8_t select, NvmeCompletion* completion, DataBuffer data);
    // The 4096-byte controller list out.
    int32_t nvmeNamespaceAttachment(uint32_t nsid, uint8_t select, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeSecuritySend(uint32_t transferLength, uint16_t protocolSpecific, uint8_t securityProtocol,
                             NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeSecurityReceive(uint32_t transferLength, uint16_t protocolSpecific, uint8_t securityProtocol,
                                NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeAbort(uint16_t commandId, uint16_t submissionQueueId, NvmeCompletion* completion, DataBuffer data);
    // The I/O queues belong to the kernel driver: these four are built and logged but refused (247).
    // A queue made or deleted behind the driver's back would point the controller at memory it does
    // not own or take the driver's own queues away.
    int32_t nvmeCreateIOSubmissionQueue(uint16_t queueSize, uint16_t queueId, uint16_t completionQueueId,
                                        uint8_t priority, bool physicallyContiguous, uint64_t queueAddress,
                                        NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeCreateIOCompletionQueue(uint16_t queueSize, uint16_t queueId, uint16_t interruptVector,
                                        bool interruptsEnabled, bool physicallyContiguous, uint64_t queueAddress,
                                        NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeDeleteIOSubmissionQueue(uint16_t queueId, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeDeleteIOCompletionQueue(uint16_t queueId, NvmeCompletion* completion, DataBuffer data);
    // cdw0 = opcode 7:0, flags 15:8, reserved 31:16. dataLength bytes; direction only travels as
    // the ProtocolFlags value ((direction and 7Fh) x 2).
    int32_t nvmeVendorSpecific(uint32_t cdw0, uint32_t nsid, uint32_t cdw10, uint32_t cdw11, uint32_t cdw12,
                               uint32_t cdw13, uint32_t cdw14, uint32_t cdw15, uint8_t direction,
                               uint32_t dataLength, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeTestCmdWrite(uint32_t cdw12, uint8_t cdw13, uint32_t cdw11, uint32_t dwordCount,
                             NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeTestCmdRead(uint32_t cdw12, uint8_t cdw13, uint32_t cdw11, uint32_t dwordCount,
                            NvmeCompletion* completion, DataBuffer data);

    // ---- NVM commands (I/O queue of nsid); cdw2 first ----
    int32_t nvmeFlush(uint32_t cdw2, uint32_t nsid, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeWriteUncorrectable(uint32_t cdw2, uint32_t nsid, uint64_t startingLba, uint16_t blockCount,
                                   NvmeCompletion* completion, DataBuffer data);
    // blockCount is 0's based, as the command carries it.
    int32_t nvmeWriteZeroes(uint32_t cdw2, uint32_t nsid, uint64_t startingLba, bool limitedRetry, bool fua,
                            uint8_t protectionAction, uint16_t blockCount, uint32_t referenceTag, uint16_t tagMask,
                            uint16_t applicationTag, NvmeCompletion* completion, DataBuffer data);
    // Data-out of (blockCount + 1) logical blocks of the namespace's SectorSize.
    int32_t nvmeCompare(uint32_t cdw2, uint32_t nsid, uint64_t startingLba, uint16_t blockCount,
                        uint8_t protectionAction, bool fua, bool limitedRetry, uint32_t referenceTag,
                        uint16_t applicationTag, uint16_t tagMask, NvmeCompletion* completion, DataBuffer data);
    // rangeCount is 0's based: (rangeCount + 1) x 16 bytes of ranges out.
    int32_t nvmeDatasetManagement(uint32_t cdw2, uint32_t nsid, uint8_t rangeCount, bool integralRead,
                                  bool integralWrite, bool deallocate, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeReservationRegister(uint32_t cdw2, uint32_t nsid, uint8_t persistThroughPowerLoss,
                                    bool ignoreExistingKey, uint8_t action, NvmeCompletion* completion,
                                    DataBuffer data);
    // dwordCount dwords (at least 1) of the reservation status; cdw10 carries the 0's based count.
    int32_t nvmeReservationReport(uint32_t cdw2, uint32_t nsid, uint32_t dwordCount, NvmeCompletion* completion,
                                  DataBuffer data);
    int32_t nvmeReservationAcquire(uint32_t cdw2, uint32_t nsid, uint8_t reservationType, bool ignoreExistingKey,
                                   uint8_t action, NvmeCompletion* completion, DataBuffer data);
    int32_t nvmeReservationRelease(uint32_t cdw2, uint32_t nsid, uint8_t reservationType, bool ignoreExistingKey,
                                   uint8_t action, NvmeCompletion* completion, DataBuffer data);

    // ---- Debug text ----
    // "NVMe Admin Command: \n" and fourteen "label value(0xHEX) \n" lines.
    static std::string FormatNvmeCommand(const NvmeAdminCmd& command);
    // The OPCODE and FUSE lines.
    static std::string FormatNvmeOpcodeFuse(const NvmeAdminCmd& command);

    // ---- Asynchronous events ----
    // The body of the event worker: a fresh NVMe path on the device node with the given type and
    // timeout, one Asynchronous Event Request on it, then the context's status and completion bytes
    // filled and its callbacks called (1, then 2). The path is closed afterwards.
    static void aerThreadFunc(const std::string& devicePath, const std::string& pathType, int32_t timeoutSeconds,
                              QueuedCompletionRecord* context);
    // The same on a path the caller supplies (the worker owns it for the request).
    static void RunAsynchronousEventRequest(std::unique_ptr<CommandPath> path, QueuedCompletionRecord* context);
    // Starts one event request on its own thread and path (this set's node, type and timeout), so
    // the blocking request does not hold the device's path. False when one is still running or
    // there is no path. `context` and its callbacks must outlive the worker; the destructor waits.
    bool StartAsynchronousEventRequest(QueuedCompletionRecord* context);
    // The same with a caller-made path (tests, other transports).
    bool StartAsynchronousEventRequest(std::function<std::unique_ptr<CommandPath>()> makePath,
                                       QueuedCompletionRecord* context);
    // Waits for a started event request to end.
    void WaitForAsynchronousEvent();
    // Whether an event request of any NVMe command set is in flight.
    static bool IsAerRunning();

private:
    // Admin queue, with the debug record under `builder` when it is not null.
    int32_t SendAdmin(const char* builder, NvmeAdminCmd& command, NvmeCompletion* completion, uint8_t flags,
                      DataBuffer data, uint64_t transferBytes);
    // I/O queue of command.nsid.
    int32_t SendIo(const char* builder, NvmeAdminCmd& command, NvmeCompletion* completion, DataBuffer data,
                   uint64_t transferBytes);
    // The first transferBytes of the buffer; false (and a log record) when it holds fewer.
    bool CutBuffer(const char* builder, DataBuffer buffer, uint64_t transferBytes, DataBuffer& data) const;
    int32_t RefuseKernelQueue(const char* builder, NvmeAdminCmd& command, NvmeCompletion* completion);

    std::unique_ptr<NvmeAerWorker> aerWorker_;
    static std::atomic<int> aerRunning_;
};

} // namespace DeviceManagement

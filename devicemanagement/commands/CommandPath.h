#pragma once

#include <aio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Status.h"
#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandImage.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "devicemanagement/commands/NvmeAdminCmd.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "devicemanagement/commands/ProtocolFlags.h"

class AttributeCollection;

namespace DeviceManagement
{

class OsInterface;
class QueuedCommandEngine;
struct QueuedCompletionRecord;

// The open channel to one device node. It sends one command at a time through its concrete
// subclass, keeps the last command and response as 64-byte images, logs both after every
// command and carries the per-command timeout. The base class is also the plain path of a
// device that answers no protocol: it opens the node and sends nothing (21).
//
// Every send takes the data buffer and its length together (DataBuffer): the transfer length
// is the buffer's length, and a command that would move more bytes than the buffer holds is
// refused with 141 before any ioctl.
//
// Block formats by path:
//   ATA over SCSI: command = current AtaTaskfile (8), response = previous AtaTaskfile (8);
//                  both are overwritten with the returned registers.
//   SCSI generic:  command = CDB (6..32), response = sense buffer (normally 32).
//   NVMe:          command = NvmeAdminCmd (72, admin queue) or NvmeUserIo (48),
//                  response = NvmeCompletion (16). NVM commands go through SendNvmeIo.
// Status: 0 success, otherwise a Status code (core/Status.h) or minus an OS error number.
class CommandPath
{
public:
    // Empty device path, nothing opened, type and name "None", timeout 5 s.
    CommandPath();
    // The same on `devicePath`, then opens it; a node that does not open leaves no handle.
    explicit CommandPath(const std::string& devicePath);
    virtual ~CommandPath();
    CommandPath(const CommandPath&) = delete;
    CommandPath& operator=(const CommandPath&) = delete;

    // Opens the device path read-write and non-blocking: 0, or 4 and no handle.
    virtual int32_t Open();
    // 0, or 135 when close failed; 0 with nothing open.
    virtual int32_t Close();

    // The concrete transport; the base does nothing and returns 21. Callers use SendOpcode.
    virtual int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                                   uint8_t protocolFlags, DataBuffer data);
    // An NVM command set command (Flush, Write Zeroes, Dataset Management, reservations...)
    // for the I/O queue of command.nsid. Paths without an I/O queue return 247.
    virtual int32_t SendNvmeIoCore(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data);

    virtual int32_t ReservedOperation1();
    virtual int32_t ReservedOperation2();
    // Whether the device answers on this path. Base: false.
    virtual bool TestDevice();
    virtual int32_t ReservedOperation3();
    // A new path of the same class on the same device path (opening the node again), with the
    // same type, name and device-fault flag. The caller owns it.
    virtual CommandPath* Clone() const;
    // The cell holding the open descriptor; null when closed.
    virtual int* GetHandle() const;
    // Whether the last command met a unit attention (it was not carried out), or the kernel gave
    // up waiting for it: callers that must tell a bus event or a time-out from a refusal ask.
    // A path that cannot tell answers false.
    virtual bool LastMetUnitAttention() const;
    virtual bool LastTimedOut() const;
    // The longest time-out, in seconds, this path can hand on with a command; SetTimeout above it
    // is cut to it on the way out. A long command asks first so that it announces what it waits.
    virtual int32_t LongestTimeout() const;
    virtual int32_t ReservedOperation4();

    // Sends through SendOpcodeCore, then logs both images whatever the status.
    int32_t SendOpcode(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                       uint8_t protocolFlags, DataBuffer data);
    // Typed forms of SendOpcode for the three block formats.
    int32_t SendAta(AtaTaskfile& current, AtaTaskfile& previous, uint8_t protocolFlags, DataBuffer data);
    int32_t SendScsi(uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength, uint8_t protocolFlags,
                     DataBuffer data);
    // Admin queue (NVME_IOCTL_ADMIN_CMD).
    int32_t SendNvmeAdmin(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data);
    // I/O queue of the namespace command.nsid; logs like SendOpcode.
    int32_t SendNvmeIo(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data);

    // Logs "Sent:\n" + hex dump of the last-command image and "Received:\n" + that of the
    // last-response image at info level. Data buffers never appear in the log.
    void LogCommand() const;
    bool CheckDevice();
    // 13 when the OS shows partitions on the drive behind this node, 14 when it shows none, 128
    // when it cannot be told (unknown node, unreadable sysfs). Reads sysfs only.
    int32_t CheckPartitions() const;

    // POSIX asynchronous transfer at a byte offset of the node: a write with DataOut, else a
    // read, of data.Length() bytes. Without a control block it waits: 0, or 129 when refused or
    // short. With one (filled by the caller) it only submits: 140 in flight, 0 already complete,
    // 129 refused. 4 without a handle.
    int32_t SendFileCore(uint64_t offset, uint8_t protocolFlags, DataBuffer data, aiocb* controlBlock);
    // Queued transfer through the path's workers (see QueuedCommandEngine); synchronous
    // SendFileCore without a record or without workers. A submission the OS refuses completes
    // at once with its failure (callbacks called, record status = the error number) and
    // returns 129; otherwise 0.
    int32_t SendFile(uint64_t offset, uint8_t protocolFlags, DataBuffer data, const QueuedCompletionRecord* record);
    // Stops any queue, then starts `workerCount` workers sharing `slotCount` slots.
    void StartQueue(uint32_t slotCount, uint32_t workerCount);
    // Waits for and stops every worker.
    void StopQueue();
    int32_t WaitForQueuedCommands();
    size_t GetQueueWorkerCount() const { return workers_.size(); }
    const QueuedCommandEngine* GetQueueWorker(size_t index) const;

    bool IsOpen() const { return handle_ != nullptr; }
    // Adopts `fd` as the open descriptor, closing one already held; a negative fd only closes.
    void SetHandle(int fd);
    std::string GetDevicePath() const { return devicePath_; }
    void SetDevicePath(const std::string& devicePath) { devicePath_ = devicePath; }
    std::string GetType() const { return type_; }
    void SetType(const std::string& type) { type_ = type; }
    std::string GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    // Seconds. A change is logged at debug level, so a log shows a long command's time-out
    // raised and put back.
    int32_t GetTimeout() const { return timeout_; }
    void SetTimeout(int32_t seconds);
    // The timeout as the kernel takes it: milliseconds, negative read as 0, capped at 32 bits.
    uint32_t GetTimeoutMilliseconds() const;
    // The longest time-out the kernel takes: 32 bits of milliseconds, in whole seconds.
    static constexpr int32_t KernelLongestTimeout = static_cast<int32_t>(UINT32_MAX / 1000u);
    int32_t GetLastError() const { return lastError_; }
    bool GetDeviceFault() const { return deviceFault_; }
    void SetDeviceFault(bool fault) { deviceFault_ = fault; }

    // The path's 64-byte images; `size` receives 64. The path keeps ownership.
    const uint8_t* GetLastCommand(uint32_t* size = nullptr) const;
    const uint8_t* GetLastResponse(uint32_t* size = nullptr) const;
    // The 64 bytes as decimal numbers joined with "~".
    std::string GetLastCommandText() const;
    std::string GetLastResponseText() const;

    // With `plain`, a base path on the list's DevicePath (empty when absent); otherwise Detect.
    // Null without a list. The caller owns the result.
    static CommandPath* Create(const AttributeCollection* attributes, bool plain);
    // What Detect does about the ATA test, from what the kernel already knows of the node.
    enum class AtaTest
    {
        Send,   // nothing is known: the test decides
        Skip,   // the node has said it is no ATA device: only the SCSI path is tried
        Known,  // the kernel's own translator has identified an ATA device: the ATA path, untested
    };
    // An ATA-over-SCSI path when the node answers as an ATA device, else a SCSI generic path
    // when it answers as SCSI, else null.
    static CommandPath* Detect(const AttributeCollection* attributes, AtaTest ataTest = AtaTest::Send);

protected:
    // The kernel this path talks to, fixed when the path is made.
    OsInterface& Os() const { return *os_; }
    int Descriptor() const { return handle_ ? *handle_ : -1; }
    CommandImage& LastCommandImage() { return lastCommand_; }
    CommandImage& LastResponseImage() { return lastResponse_; }
    void SetLastError(int32_t error) { lastError_ = error; }
    // A path class's own time-out, set at construction without a log record: it is the
    // starting value, not a change.
    void SetDefaultTimeout(int32_t seconds) { timeout_ = seconds; }
    // Copies type, name and device-fault flag into a clone.
    void CopyIdentityTo(CommandPath& clone) const;

private:
    std::vector<std::unique_ptr<QueuedCommandEngine>> workers_;
    uint32_t nextWorker_ = 0;
    std::string devicePath_;
    std::unique_ptr<int> handle_;
    std::string type_;
    std::string name_;
    // One command at a time on a channel: the devices of one NVMe controller share its path,
    // and the scan identifies them side by side.
    std::recursive_mutex sendMutex_;
    CommandImage lastCommand_{};
    CommandImage lastResponse_{};
    int32_t lastError_ = 0;
    bool deviceFault_ = false;
    int32_t timeout_ = 5;
    OsInterface* os_;
};

} // namespace DeviceManagement

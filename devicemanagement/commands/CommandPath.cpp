/*
 * Opens a device node and funnels each command through one locked route: the typed senders call
 * SendOpcode, which runs the virtual transport and then logs the two images the transport left
 * behind. NVM commands take a parallel route with the same lock. File transfers bypass the images
 * and use POSIX asynchronous I/O, either waited for here or handed in turn to queue workers. The
 * descriptor is shared by all of these, so the workers have to be drained before it is closed.
 * Detect picks the concrete subclass by opening the node and testing it.
 */
#include "devicemanagement/commands/CommandPath.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "devicemanagement/commands/NodeNames.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/commands/QueuedCommandEngine.h"
#include "devicemanagement/commands/QueuedCommand_SendFile.h"
#include "devicemanagement/commands/QueuedCompletionRecord.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "CommandPath";
// What the reserved operations 3 and 4 answer on every path; nothing calls them.
constexpr int32_t ReservedAnswer = 1;

using NodeNames::AllDigits;

// "prefix" followed by digits only.
bool IsNumbered(const std::string& name, const std::string& prefix)
{
    // The digit check starts behind the prefix, so "nvme0" matches "nvme" but "nvme0n1" does not;
    // CheckPartitions relies on this to treat the latter as a block device.
    return name.compare(0, prefix.size(), prefix) == 0 && AllDigits(name, prefix.size(), name.size());
}

using NodeNames::BaseName;

// "nvme<N>n<M>" (a namespace block device) or, for the hidden per-controller paths of a
// multipath namespace, "nvme<S>c<C>n<M>", whose disk is "nvme<S>n<M>". Empty otherwise.
std::string NvmeNamespaceDisk(const std::string& name)
{
    if (name.compare(0, 4, "nvme") != 0)
        return "";
    // The search starts at index 4 because "nvme" itself begins with an n. Everything behind the n
    // found must be digits, which rejects a partition such as "nvme0n1p1".
    size_t n = name.find('n', 4);
    if (n == std::string::npos || !AllDigits(name, n + 1, name.size()))
        return "";
    size_t c = name.find('c', 4);
    // A c before the n marks a per-controller path. For "nvme0c1n2" c is 5 and n is 7, so "nvme0"
    // and "n2" join to "nvme0n2".
    if (c != std::string::npos && c < n)
    {
        if (!AllDigits(name, 4, c) || !AllDigits(name, c + 1, n))
            return "";
        return name.substr(0, c) + name.substr(n);
    }
    return AllDigits(name, 4, n) ? name : "";
}

} // namespace

CommandPath::CommandPath() : type_(CPType::None), name_(CPType::None), os_(&OsInterface::Current()) {}

CommandPath::CommandPath(const std::string& devicePath) : CommandPath()
{
    devicePath_ = devicePath;
    // A constructor cannot return the status, so a failed open shows only through IsOpen.
    CommandPath::Open();
}

CommandPath::~CommandPath()
{
    // Queued transfers still use this path and its descriptor, so the workers must finish before
    // the close.
    StopQueue();
    CommandPath::Close();
}

int32_t CommandPath::Open()
{
    // An open path is left as it is, even if SetDevicePath has changed the path since; call Close
    // first to move to another node.
    if (handle_)
        return Status::Success;
    int fd = os_->Open(devicePath_, O_RDWR | O_NONBLOCK);
    if (fd < 0)
    {
        // Saved at once, because building the message and logging it can change errno.
        int error = errno;
        Logger::Log(kFile, __LINE__, "Open", LogDebug,
                    "open " + devicePath_ + " failed: " + std::strerror(error) + " (" + std::to_string(error) + ")");
        return Status::CommunicationFailed;
    }
    handle_ = std::make_unique<int>(fd);
    return Status::Success;
}

int32_t CommandPath::Close()
{
    if (!handle_)
        return Status::Success;
    int fd = *handle_;
    // The handle is dropped before the close, so the path counts as closed even when close fails.
    // Linux releases the number in that case too, and a second attempt could hit a descriptor
    // opened elsewhere in the meantime.
    handle_.reset();
    return os_->Close(fd) == 0 ? Status::Success : Status::CloseFailed;
}

int32_t CommandPath::SendOpcodeCore(void*, uint8_t, void*, uint8_t, uint8_t, DataBuffer)
{
    return Status::NotImplemented;
}

int32_t CommandPath::SendNvmeIoCore(NvmeAdminCmd&, NvmeCompletion&, DataBuffer)
{
    return Status::NotSupported;
}

int32_t CommandPath::ReservedOperation1()
{
    return Status::NotImplemented;
}

int32_t CommandPath::ReservedOperation2()
{
    return Status::NotImplemented;
}

bool CommandPath::TestDevice()
{
    return false;
}

int32_t CommandPath::ReservedOperation3()
{
    return ReservedAnswer;
}

CommandPath* CommandPath::Clone() const
{
    // The text up to a stray zero byte, as a C string would read it.
    std::string path(devicePath_.c_str());
    // The constructor opens the node again, so the clone has a descriptor of its own. Its
    // time-out, images and queue start fresh, since CopyIdentityTo does not carry them over.
    CommandPath* clone = path.empty() ? new CommandPath() : new CommandPath(path);
    CopyIdentityTo(*clone);
    return clone;
}

int* CommandPath::GetHandle() const
{
    // The cell belongs to the path; the pointer dangles after Close or SetHandle.
    return handle_.get();
}

bool CommandPath::LastMetUnitAttention() const
{
    return false;
}

bool CommandPath::LastTimedOut() const
{
    return false;
}

int32_t CommandPath::LongestTimeout() const
{
    // UINT32_MAX / 1000 gives 4294967 seconds, about 49 days.
    return KernelLongestTimeout;
}

int32_t CommandPath::ReservedOperation4()
{
    return ReservedAnswer;
}

int32_t CommandPath::SendOpcode(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                                uint8_t protocolFlags, DataBuffer data)
{
    // Held until the log is written, so the images logged are those of this command and not of
    // another thread's. The mutex is recursive so that a send made from within a send on the same
    // thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(sendMutex_);
    int32_t status = SendOpcodeCore(command, commandLength, response, responseLength, protocolFlags, data);
    LogCommand();
    return status;
}

int32_t CommandPath::SendAta(AtaTaskfile& current, AtaTaskfile& previous, uint8_t protocolFlags, DataBuffer data)
{
    return SendOpcode(&current, sizeof(AtaTaskfile), &previous, sizeof(AtaTaskfile), protocolFlags, data);
}

int32_t CommandPath::SendScsi(uint8_t* cdb, uint8_t cdbLength, uint8_t* sense, uint8_t senseLength,
                              uint8_t protocolFlags, DataBuffer data)
{
    return SendOpcode(cdb, cdbLength, sense, senseLength, protocolFlags, data);
}

int32_t CommandPath::SendNvmeAdmin(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data)
{
    return SendOpcode(&command, sizeof(NvmeAdminCmd), &completion, sizeof(NvmeCompletion), 0, data);
}

int32_t CommandPath::SendNvmeIo(NvmeAdminCmd& command, NvmeCompletion& completion, DataBuffer data)
{
    // The same mutex as in SendOpcode, because both routes rewrite the same two images.
    std::lock_guard<std::recursive_mutex> lock(sendMutex_);
    int32_t status = SendNvmeIoCore(command, completion, data);
    LogCommand();
    return status;
}

void CommandPath::LogCommand() const
{
    // Only the images: they hold command blocks, registers, sense and completions, never the
    // data buffers, where passwords and keys travel.
    Logger::Log(kFile, __LINE__, "LogCommand", LogInfo,
                "Sent:\n" + HexDump(lastCommand_.data(), lastCommand_.size(), 16));
    Logger::Log(kFile, __LINE__, "LogCommand", LogInfo,
                "Received:\n" + HexDump(lastResponse_.data(), lastResponse_.size(), 16));
}

bool CommandPath::CheckDevice()
{
    return TestDevice();
}

// Works in two steps: it turns the node name into the disks behind it, then searches each disk's
// sysfs folder for partitions. A folder that cannot be listed ends the check as failed, so "no
// partitions" is answered only after every disk found was read.
int32_t CommandPath::CheckPartitions() const
{
    std::string name = BaseName(devicePath_);
    if (name.empty())
        return Status::PartitionCheckFailed;

    // The block devices (disks) behind the node.
    std::vector<std::string> disks;
    if (IsNumbered(name, "sg"))
    {
        const std::string device = "/sys/class/scsi_generic/" + name + "/device";
        std::vector<std::string> entries;
        if (!os_->ListDirectory(device, entries))
            return Status::PartitionCheckFailed;
        // A SCSI device without a disk (an enclosure, a tape) has no "block" folder.
        if (std::find(entries.begin(), entries.end(), "block") != entries.end() &&
            !os_->ListDirectory(device + "/block", disks))
            return Status::PartitionCheckFailed;
    }
    else if (IsNumbered(name, "nvme"))
    {
        std::vector<std::string> entries;
        if (!os_->ListDirectory("/sys/class/nvme/" + name, entries))
            return Status::PartitionCheckFailed;
        for (const std::string& entry : entries)
        {
            // Several controllers can show the same namespace: "nvme0c0n1" and "nvme0c1n1" both
            // give "nvme0n1", which is kept once.
            std::string disk = NvmeNamespaceDisk(entry);
            if (!disk.empty() && std::find(disks.begin(), disks.end(), disk) == disks.end())
                disks.push_back(disk);
        }
    }
    else
    {
        std::string resolved;
        // Only tests that the block device exists; the resolved path itself is not used.
        if (!os_->ResolvePath("/sys/class/block/" + name, resolved))
            return Status::PartitionCheckFailed;
        disks.push_back(name);
    }

    // With an empty list, as for an enclosure or a controller without namespaces, the loop does
    // not run and the answer is NoPartitions.
    for (const std::string& disk : disks)
    {
        std::vector<std::string> entries;
        if (!os_->ListDirectory("/sys/class/block/" + disk, entries))
            return Status::PartitionCheckFailed;
        for (const std::string& entry : entries)
        {
            // Partition folders begin with the disk's name, "sda1" under "sda" or "nvme0n1p1"
            // under "nvme0n1"; other entries such as "queue" are passed over.
            if (entry.compare(0, disk.size(), disk) != 0)
                continue;
            std::string number;
            // Being able to read the "partition" attribute is the proof; the number in it does not
            // matter.
            if (os_->ReadFile("/sys/class/block/" + disk + "/" + entry + "/partition", number))
                return Status::PartitionsFound;
        }
    }
    return Status::NoPartitions;
}

int32_t CommandPath::SendFileCore(uint64_t offset, uint8_t protocolFlags, DataBuffer data, aiocb* controlBlock)
{
    if (!handle_)
        return Status::CommunicationFailed;
    if (!data.IsValid())
        return Status::BufferTooSmall;

    bool write = (protocolFlags & ProtocolFlags::DataOut) != 0;
    aiocb local{};
    // A caller's control block is submitted as filled in, so offset and data are not copied into
    // it. Without one, the block lives on this stack frame, and the method must not return before
    // the kernel has finished with it.
    aiocb* request = controlBlock;
    if (!request)
    {
        local.aio_fildes = *handle_;
        local.aio_buf = data.Data();
        local.aio_nbytes = data.Length();
        local.aio_offset = static_cast<off_t>(offset);
        local.aio_sigevent.sigev_notify = SIGEV_NONE;
        request = &local;
    }

    if ((write ? aio_write(request) : aio_read(request)) != 0)
    {
        int error = errno;
        Logger::Log(kFile, __LINE__, "SendFileCore", LogError,
                    std::string(write ? "aio_write" : "aio_read") + " refused: " + std::strerror(error) + " (" +
                        std::to_string(error) + ")");
        // Logging may have changed errno; it is restored so that the caller can still read why the
        // submission was refused.
        errno = error;
        return Status::TransferFailed;
    }

    // Any result other than 0 is reported as in flight; the caller collects the outcome through
    // its control block.
    if (controlBlock)
        return aio_error(controlBlock) == 0 ? Status::Success : Status::InFlight;

    int error;
    // aio_suspend can return early, for example on a signal, so aio_error decides when the
    // transfer is over.
    while ((error = aio_error(&local)) == EINPROGRESS)
    {
        const aiocb* list[1] = {&local};
        aio_suspend(list, 1, nullptr);
    }
    // aio_return may be called only once per request. A short transfer counts as failed: 512 bytes
    // moved out of 4096 gives TransferFailed.
    ssize_t moved = aio_return(&local);
    if (error != 0 || moved < 0 || static_cast<uint64_t>(moved) != data.Length())
        return Status::TransferFailed;
    return Status::Success;
}

int32_t CommandPath::SendFile(uint64_t offset, uint8_t protocolFlags, DataBuffer data,
                              const QueuedCompletionRecord* record)
{
    if (!record || workers_.empty())
        return SendFileCore(offset, protocolFlags, data, nullptr);
    // The queued command takes its length as int32_t, so 2147483648 bytes or more are refused here
    // rather than turning negative in the cast.
    if (!data.IsValid() || data.Length() > static_cast<uint32_t>(INT32_MAX))
        return Status::BufferTooSmall;

    auto* command = new QueuedCommand_SendFile(this, offset, protocolFlags, data.Data(),
                                               static_cast<int32_t>(data.Length()), *record);
    const uint32_t count = static_cast<uint32_t>(workers_.size());
    int32_t status = Status::Success;
    // Tries the workers in turn until one takes the command. With three workers and nextWorker_ at
    // 2, worker 2 is asked first and worker 0 next. The loop has no limit, so the call blocks
    // while no worker accepts.
    for (;;)
    {
        QueuedCommandEngine& worker = *workers_[nextWorker_ % count];
        nextWorker_ = (nextWorker_ + 1) % count;
        if (worker.Submit(command, &status))
            break;
        std::this_thread::yield();
    }
    // Being in flight is the normal result of a queued submission, so it is reported as success;
    // other codes pass through.
    return status == Status::InFlight ? Status::Success : status;
}

void CommandPath::StartQueue(uint32_t slotCount, uint32_t workerCount)
{
    // Drains the old workers first, so no transfer is lost when the queue is resized. A
    // workerCount of 0 leaves no workers, and SendFile then works synchronously.
    StopQueue();
    for (uint32_t i = 0; i < workerCount; ++i)
    {
        // The remainder goes to the first workers: 10 slots over 4 workers give 3, 3, 2 and 2.
        uint32_t slots = slotCount / workerCount + (i < slotCount % workerCount ? 1 : 0);
        workers_.push_back(std::make_unique<QueuedCommandEngine>(slots));
    }
    nextWorker_ = 0;
}

void CommandPath::StopQueue()
{
    for (auto& worker : workers_)
    {
        // Each worker is drained before it is destroyed, as its commands point back to this path.
        worker->WaitForAll();
        worker.reset();
    }
    workers_.clear();
}

int32_t CommandPath::WaitForQueuedCommands()
{
    for (auto& worker : workers_)
        worker->WaitForAll();
    return QueuedCommandEngine::Drained;
}

const QueuedCommandEngine* CommandPath::GetQueueWorker(size_t index) const
{
    return index < workers_.size() ? workers_[index].get() : nullptr;
}

void CommandPath::SetHandle(int fd)
{
    // Closes first, so fd must not be the descriptor already held: it would be adopted after being
    // closed.
    Close();
    if (fd >= 0)
        handle_ = std::make_unique<int>(fd);
}

void CommandPath::SetTimeout(int32_t seconds)
{
    if (seconds == timeout_)
        return;
    Logger::Log(kFile, __LINE__, "SetTimeout", LogDebug,
                "Timeout changed from " + std::to_string(timeout_) + " s to " + std::to_string(seconds) + " s");
    timeout_ = seconds;
}

uint32_t CommandPath::GetTimeoutMilliseconds() const
{
    if (timeout_ <= 0)
        return 0;
    // Multiplied in 64 bits so that the cap can work: 4294967 s gives 4294967000 ms and fits,
    // while 4294968 s exceeds UINT32_MAX and is cut to it.
    uint64_t ms = static_cast<uint64_t>(timeout_) * 1000u;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

const uint8_t* CommandPath::GetLastCommand(uint32_t* size) const
{
    if (size)
        *size = static_cast<uint32_t>(lastCommand_.size());
    // Points into the path's own image, so the next command changes what the caller sees; copy the
    // bytes to keep them.
    return lastCommand_.data();
}

const uint8_t* CommandPath::GetLastResponse(uint32_t* size) const
{
    if (size)
        *size = static_cast<uint32_t>(lastResponse_.size());
    return lastResponse_.data();
}

std::string CommandPath::GetLastCommandText() const
{
    return JoinBytes(lastCommand_.data(), static_cast<int64_t>(lastCommand_.size()));
}

std::string CommandPath::GetLastResponseText() const
{
    return JoinBytes(lastResponse_.data(), static_cast<int64_t>(lastResponse_.size()));
}

CommandPath* CommandPath::Create(const AttributeCollection* attributes, bool plain)
{
    if (!attributes)
        return nullptr;
    if (!plain)
        return Detect(attributes);
    std::string path = attributes->GetString(DevAttr::DevicePath);
    return path.empty() ? new CommandPath() : new CommandPath(path);
}

CommandPath* CommandPath::Detect(const AttributeCollection* attributes, AtaTest ataTest)
{
    if (!attributes)
        return nullptr;
    std::string path = attributes->GetString(DevAttr::DevicePath);

    // ATA is tried before SCSI because an ATA disk behind the kernel's translation also answers
    // SCSI commands and would otherwise be taken for a SCSI device. Known skips the test but not
    // the open: a node that fails to open still falls through to the SCSI attempt.
    if (ataTest != AtaTest::Skip)
    {
        auto* ata = new CommandPath_ATA_SCSI(path);
        if (ata->IsOpen() && (ataTest == AtaTest::Known || ata->TestDevice()))
            return ata;
        // Closes the node before the SCSI path opens it again.
        delete ata;
    }

    auto* scsi = new CommandPath_SCSI(path);
    if (scsi->IsOpen() && scsi->TestDevice())
        return scsi;
    delete scsi;
    return nullptr;
}

void CommandPath::CopyIdentityTo(CommandPath& clone) const
{
    clone.type_ = type_;
    clone.name_ = name_;
    clone.deviceFault_ = deviceFault_;
}

} // namespace DeviceManagement

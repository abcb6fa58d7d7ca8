/*
 * Gives the command protocols a common send step and a factory that picks the protocol class from
 * the path's type. The ATA, SCSI and Tarn builders end in SendCommand, which works out the byte
 * count, checks it against the buffer, has the command recorded and then passes it to the path.
 * Recording keeps state between calls: the list's last element is open, is filled by the next
 * command and is then followed by a new empty one. Attributes, path and list are borrowed pointers
 * and must outlive their use here.
 */
#include "devicemanagement/commands/CommandSet.h"

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlList.h"
#include "core/XmlObject.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"

namespace DeviceManagement
{

namespace
{
constexpr const char* SourceName = "CommandSet";
}

// The type text stays empty until the derived constructor calls SetType.
CommandSet::CommandSet(AttributeCollection* attributes, CommandPath* path) : attributes_(attributes), path_(path)
{
}

CommandSet::~CommandSet() = default;

// The list is borrowed: switch recording off or set another list before destroying it, because
// RecordCommand goes on appending to it.
void CommandSet::SetRecording(bool on, XmlMessaging::List* list)
{
    recording_ = on;
    recordingList_ = list;
}

int32_t CommandSet::ReservedOperation1()
{
    return Status::ReservedOperation;
}

int32_t CommandSet::ReservedOperation2()
{
    return Status::ReservedOperation;
}

// A protocol with commands that send credentials must override this; with the default answer their
// payload goes into the recording.
bool CommandSet::CarriesSecret(const void*, uint8_t) const
{
    return false;
}

uint32_t CommandSet::GetSectorSize() const
{
    // Without a store the size is 0, which makes SendCommand refuse a media command instead of
    // guessing its length.
    if (!attributes_)
        return 0;
    return attributes_->GetUInt32(DevAttr::SectorSize);
}

void CommandSet::RecordCommand(const void* command, uint8_t length, const void* second, uint8_t secondLength,
                               uint8_t protocolFlags, DataBuffer data, uint32_t blockCount)
{
    if (!recording_ || !recordingList_)
        return;
    // Whoever switches recording on seeds the open element; a list without one gets it here so
    // the command is not lost.
    if (recordingList_->Objects.empty())
        recordingList_->Objects.push_back(new XmlMessaging::Object());
    XmlMessaging::Object* open = recordingList_->Objects.back();
    open->SetProperty("name", "Command");
    open->SetProperty("CommandSet", type_);
    open->SetProperty("tf", BytesToHexString(static_cast<const uint8_t*>(command), command ? length : 0));
    open->SetProperty("tf_len", std::to_string(length));
    open->SetProperty("ptf", BytesToHexString(static_cast<const uint8_t*>(second), second ? secondLength : 0));
    open->SetProperty("ptf_len", std::to_string(secondLength));
    open->SetProperty("direction", std::to_string(protocolFlags));
    // Bit value 4 marks data-out. A read gets no data property, since recording happens before the
    // command is sent and the buffer holds no result yet.
    if (protocolFlags & 4)
    {
        // Only the bytes actually sent, and never a credential.
        const bool secret = CarriesSecret(command, length);
        open->SetProperty("data", secret ? std::string() : BytesToHexString(data.Data(), data.Length()));
    }
    open->SetProperty("block_count", std::to_string(blockCount));
    recordingList_->Objects.push_back(new XmlMessaging::Object());
}

int32_t CommandSet::SendCommand(void* command, uint8_t length, void* second, uint8_t secondLength,
                                uint8_t protocolFlags, DataBuffer buffer, uint32_t blockCount, uint32_t blockSize,
                                void*)
{
    // Multiplied in 64 bits: 8,388,608 blocks of 512 bytes make 2^32, which would wrap to 0 in 32
    // bits and pass the length check below.
    const uint64_t bytes = static_cast<uint64_t>(blockCount) * blockSize;
    if (blockCount != 0 && blockSize == 0)
    {
        // A media command without a known logical block size cannot tell what it will move.
        Logger::Log(SourceName, __LINE__, "SendCommand", LogError,
                    "The drive's sector size is unknown; the data command is not sent.");
        return Status::BufferTooSmall;
    }
    // An invalid buffer is refused even when the command moves no bytes, so non-data callers need
    // a valid one too.
    if (!buffer.IsValid() || bytes > buffer.Length())
    {
        Logger::Log(SourceName, __LINE__, "SendCommand", LogError,
                    "The command moves " + std::to_string(bytes) + " bytes but its buffer holds " +
                        std::to_string(buffer.IsValid() ? buffer.Length() : 0) + "; not sent.");
        return Status::BufferTooSmall;
    }
    const DataBuffer data = buffer.First(static_cast<uint32_t>(bytes));
    // Recorded before the path is checked, so a recording also holds a command that then fails for
    // want of a path. A command refused above is not recorded.
    RecordCommand(command, length, second, secondLength, protocolFlags, data, blockCount);
    if (!path_)
    {
        Logger::Log(SourceName, __LINE__, "SendCommand", LogError, "The command set has no command path.");
        return Status::CommunicationFailed;
    }
    return path_->SendOpcode(command, length, second, secondLength, protocolFlags, data);
}

CommandSet* CommandSet::Create(AttributeCollection* attributes, CommandPath* path)
{
    if (!path || !attributes)
        return nullptr;
    const std::string type = path->GetType();
    if (type == CPType::ATA)
        return new CommandSet_ATA(attributes, path);
    if (type == CPType::NVME)
        return new CommandSet_NVME(attributes, path);
    if (type == CPType::SCSI)
        return new CommandSet_SCSI(attributes, path);
    if (type == CPType::Tarn)
        return new CommandSet_Tarn(attributes, path);
    return nullptr;
}

bool CommandSet::LastMetUnitAttention() const
{
    return path_ != nullptr && path_->LastMetUnitAttention();
}

bool CommandSet::LastTimedOut() const
{
    return path_ != nullptr && path_->LastTimedOut();
}

int32_t CommandSet::LongestTimeout() const
{
    return path_ != nullptr ? path_->LongestTimeout() : CommandPath::KernelLongestTimeout;
}

} // namespace DeviceManagement

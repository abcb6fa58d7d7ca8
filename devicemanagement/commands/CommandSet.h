#pragma once

#include <cstdint>
#include <string>

#include "core/Status.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSetBinding.h"
#include "devicemanagement/commands/DataBuffer.h"

class AttributeCollection;

namespace XmlMessaging
{
class List;
}

namespace DeviceManagement
{

class CommandPath;

// The protocol face of one device: the builders of one command protocol bound to the device's
// attribute store and command path. The device owns its command sets and keys them by GetType();
// a command set owns neither the attributes nor the path.
//
// Data transfers: a builder knows how many bytes its command moves (its block count times its
// block size: 512 for ATA non-media commands, the drive's SectorSize for media commands, 1 for
// SCSI byte lengths). The caller's DataBuffer must hold at least that; the path then gets exactly
// those bytes of it. A buffer that is too small is refused with 141 before anything is sent.
class CommandSet
{
public:
    CommandSet(AttributeCollection* attributes, CommandPath* path);
    virtual ~CommandSet();
    CommandSet(const CommandSet&) = delete;
    CommandSet& operator=(const CommandSet&) = delete;

    // Stores the recording switch and the list that receives one Object per command. The list
    // must end with an empty Object (the open element); the device's recording switch seeds it.
    virtual void SetRecording(bool on, XmlMessaging::List* list);
    // A new command set of the same class bound to another device. The caller owns it.
    virtual CommandSet* Clone(const CommandSetBinding& device) const = 0;
    // Reserved; nothing calls them. Both return 252.
    virtual int32_t ReservedOperation1();
    virtual int32_t ReservedOperation2();
    // Writes one "Command" element into the open Object of the recording list and appends a new
    // open Object. Nothing unless recording is on and a list is set.
    virtual void RecordCommand(const void* command, uint8_t length, const void* second, uint8_t secondLength,
                               uint8_t protocolFlags, DataBuffer data, uint32_t blockCount);

    std::string GetType() const { return type_; }
    bool IsRecording() const { return recording_; }
    AttributeCollection* GetAttributes() const { return attributes_; }
    CommandPath* GetCommandPath() const { return path_; }
    // What the last command sent through this set met (CommandPath::LastMetUnitAttention).
    bool LastMetUnitAttention() const;
    bool LastTimedOut() const;
    // The longest time-out the path can carry (CommandPath::LongestTimeout); the kernel's
    // without a path.
    int32_t LongestTimeout() const;

    // The common send of the ATA, SCSI and Tarn builders. The command moves blockCount blocks of
    // blockSize bytes through `buffer` (no data phase when the product is 0). Refuses with 141 when
    // the buffer holds fewer bytes or is invalid; otherwise records the command, sends it through
    // the path with exactly those bytes and returns the path's status unchanged. The queued-command
    // context is accepted and not passed on: the path is always called synchronously.
    int32_t SendCommand(void* command, uint8_t length, void* second, uint8_t secondLength, uint8_t protocolFlags,
                        DataBuffer buffer, uint32_t blockCount, uint32_t blockSize, void* context = nullptr);

    // The device's SectorSize attribute (the logical block size); 0 when absent or empty.
    uint32_t GetSectorSize() const;

    // The command set for a path: by the path's type "ATA", "NVMe", "SCSI" or "Tarn"; null for any
    // other type or a null argument. The caller owns the result.
    static CommandSet* Create(AttributeCollection* attributes, CommandPath* path);

protected:
    void SetType(const std::string& type) { type_ = type; }
    // Whether the data-out payload of this command carries a credential (a password, a key, a
    // security protocol payload); its bytes are then never written to a recording.
    virtual bool CarriesSecret(const void* command, uint8_t length) const;

    AttributeCollection* attributes_ = nullptr;
    CommandPath* path_ = nullptr;

private:
    std::string type_;
    XmlMessaging::List* recordingList_ = nullptr;
    bool recording_ = false;
};

} // namespace DeviceManagement

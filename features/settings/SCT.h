#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Function.h"
#include "features/settings/SctCommandBlock.h"

class Attribute;

namespace DeviceManagement
{
class CommandSet_ATA;
}

namespace XmlMessaging
{
class Property;
}

// The carrier of every ATA SCT (SMART Command Transport) command: one 512-byte command sector
// written to SMART log E0h with SMART WRITE LOG, the 16-bit value the drive returns in its Count
// and LBA 7:0 registers, and an owned data buffer for what a command returns through SMART log
// E1h. A subclass only fills the sector in its constructor; Execute sends it.
//
// Construction runs SCT::Initialize, so an object is ready (status 1) or carries the reason it
// cannot run; users run Execute only at status 1. The device, its command sets and the callback
// table are borrowed. Objects are never copied.
//
// The SMART log transfers move 512-byte units whatever the drive's logical sector size is, so
// the command sector, the status sector and the data buffer (512 x sectors to read) are sized in
// those units: a 4096-byte drive overruns nothing.
class SCT : public Function
{
public:
    static constexpr uint32_t LogBlockSize = 512;
    static constexpr uint8_t CommandLog = 0xE0; // command sector written, status sector read
    static constexpr uint8_t DataLog = 0xE1;    // data of a command read back
    // Bytes 482-483 of the status sector: how many more times SCT settings can be saved.
    static constexpr size_t SavesRemainingOffset = 482;

    using StatusSector = std::array<uint8_t, LogBlockSize>;

    // A negative count reads nothing.
    SCT(DeviceManagement::Device* device, int32_t sectorsToRead, FeatureCallbacks* featureCallbacks);
    ~SCT() override;

    SCT(const SCT&) = delete;
    SCT& operator=(const SCT&) = delete;

    // Writes the command sector, keeps the returned value, reads the data sectors from log E1h in
    // pieces of at most sectors-per-read. Status 0, 4, 116 or 117; true exactly at 0.
    bool Execute() override;
    // 4, 97, 189, 45, 118 (an NVMe device), 3 (no ATA command set), 253 or 1, first failure wins.
    void Initialize() override;

    // The data buffer; `bytesRead` receives what the last Execute placed in it.
    uint8_t* GetData(uint32_t& bytesRead);
    const uint8_t* GetData(uint32_t& bytesRead) const;
    uint16_t GetReturnedValue() const { return returnedValue; }
    uint16_t GetActionCode() const { return actionCode; }
    uint16_t GetFunctionCode() const { return functionCode; }
    // The sector from word 2 on; `length` receives 508.
    const uint8_t* GetCommandParameters(uint32_t& length) const;
    // The whole sector as it stands (words 0 and 1 hold the codes only after PrepareCommandBlock
    // or Execute).
    const SctCommandBlock& GetCommandBlock() const { return commandBlock; }
    int32_t GetSectorsToRead() const { return sectorsToRead; }
    uint8_t GetSectorsPerRead() const { return sectorsPerRead; }
    uint32_t GetDataBufferSize() const { return static_cast<uint32_t>(dataBuffer.size()); }

    // Copies the action code into word 0 and the function code into word 1.
    void PrepareCommandBlock();

    // How many SCT saves the drive has left: 100 for the families that do not count them (below
    // a firmware level, no command sent), the count from the status sector, or -1 when there is
    // no drive or the read fails.
    int32_t ReadSctSavesRemaining();
    // The warning step before a setting change: 1 to go on or 81, with the messages on standard
    // output.
    int32_t CheckSctSavesRemaining(bool cancelWhenNone);

    // A change that persists: when ready, the saves check (where `checkSaves`), then Execute.
    // `executed` tells whether the command was sent. The final status (the construction status
    // when not ready, 81 from the saves check).
    FeatureStatus ExecuteAfterSavesCheck(bool checkSaves, bool& executed);

    // The message interface's read of a setting the drive's attributes hold: the key's Property
    // with an empty value, returned as it is without a device. Otherwise a probe built on the
    // device decides: ready, the value is `value()` and "status" "0"; 118, null; any other
    // status, "status" holds it. The caller owns the result.
    static XmlMessaging::Property* ReadinessProperty(const Attribute& key, DeviceManagement::Device* device,
                                                     const std::function<std::unique_ptr<SCT>()>& probe,
                                                     const std::function<std::string()>& value);

protected:
    // The device's ATA command set, null without one.
    DeviceManagement::CommandSet_ATA* AtaCommands() const;
    // One sector of log E0h: the SCT status. False when the read failed (the sector is zeroed
    // first either way).
    bool ReadStatusSector(StatusSector& sector);
    // Reads the returned Count (bits 7:0) and LBA 7:0 (bits 15:8) of the last command.
    uint16_t ReadReturnedRegisters() const;
    // SCT::Initialize, then 118 unless the product belongs to the SATA product line.
    void InitializeForSataLine();
    // Whether the device's Product attribute belongs to the maker's SATA product line.
    bool IsSataProductLine() const;

    uint16_t actionCode = 0;
    uint16_t functionCode = 0;
    SctCommandBlock commandBlock;
    std::vector<uint8_t> dataBuffer;
    int32_t sectorsToRead = 0;
    uint32_t bytesRead = 0;
    uint8_t sectorsPerRead = 255;
    uint16_t returnedValue = 0;
};

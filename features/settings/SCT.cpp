/*
 * Runs an SCT command over the ATA SMART logs: Execute writes a command block to one log, keeps
 * the returned registers, and reads any data sectors from another. Subclasses supply the codes and
 * sector counts, and Initialize settles eligibility beforehand. A second group of methods finds
 * how many SCT saves remain and can stop a command before it starts. ReadinessProperty turns the
 * status of a probe object into a message property.
 */
#include "features/settings/SCT.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "cli/EligibilityCheck.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "products/Products.h"

namespace
{

using DeviceManagement::DataBuffer;
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;

const char* const SourceName = "SCT";

// Families that count no SCT saves below a firmware level: their answer is 100 without a command.
// The level is characters 6 to 8 of the firmware text, compared as bytes.
struct SavesExemption
{
    // A pointer to the shared name, read only during a lookup, so the table does not copy a string
    // that may not be constructed yet.
    const std::string* product;
    bool productContains; // the product text contains the name (any case), else equals it
    const std::string* oem;
    const char* level;
    bool inclusive; // "not greater than" the level, else "less than"
};
// Product and OEM must both match before the level counts. For Belvorn with the Generic OEM, level
// "252" is exempt and "253" is not; with Dorv, "B00" itself is still exempt.
const SavesExemption SavesExemptions[] = {
    {&PRODUCTS::Belvorn, true, &OEMS::Generic, "253", false},
    {&PRODUCTS::Belvorn, true, &OEMS::Dorv, "B00", true},
    {&PRODUCTS::Kastrin, false, &OEMS::Generic, "311", false},
    {&PRODUCTS::Kastrin, false, &OEMS::Dorv, "B00", true},
};
constexpr size_t FirmwareLevelOffset = 5;
constexpr size_t FirmwareLevelLength = 3;

// Counts from 1 to 50 give a warning; 0 has its own message.
constexpr int32_t SavesWarningLimit = 50;

} // namespace

// A negative sector count becomes 0, which makes a command without a data phase. The buffer is
// sized once here, and Execute fills it up to sectorsToRead, so the two must stay in step.
SCT::SCT(Device* boundDevice, int32_t sectors, FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks), sectorsToRead(std::max(sectors, 0))
{
    dataBuffer.assign(static_cast<size_t>(sectorsToRead) * LogBlockSize, 0);
    commandBlock.Clear();
    SCT::Initialize();
}

SCT::~SCT() = default;

DeviceManagement::CommandSet_ATA* SCT::AtaCommands() const
{
    // Gives null both for a missing command set and for one that is not ATA.
    return dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
}

void SCT::Initialize()
{
    using Check = EligibilityCheck::Check;
    // The order matters, since the first failing row sets the status. The device row comes first
    // because the lambdas below use device without testing it.
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
        Check::Fault,
        {[this] { return !device->GetBoolAttribute(DevAttr::Vexel) && !device->GetBoolAttribute(DevAttr::VexelRAID); },
         Status::NotVendorDrive},
        {[this] { return device->HasCommandSet("NVME"); }, Status::FeatureNotSupported},
        {[this] { return AtaCommands() == nullptr; }, Status::CannotCommunicate},
        Check::ErrorText,
    };
    SetStatus(EligibilityCheck::FirstFailing(device, rows));
    LogInitialized(SourceName);
}

bool SCT::IsSataProductLine() const
{
    return device != nullptr && IsSATAProductLine(device->GetStringAttribute(DevAttr::Product));
}

// Only a Ready status is replaced, so an earlier and more specific refusal survives.
void SCT::InitializeForSataLine()
{
    SCT::Initialize();
    if (GetStatus() == Status::Ready && !IsSataProductLine())
        SetStatus(Status::FeatureNotSupported);
}

// Fills the first four bytes of the block. GetCommandParameters returns what follows them.
void SCT::PrepareCommandBlock()
{
    commandBlock.SetWord(0, actionCode);
    commandBlock.SetWord(1, functionCode);
}

uint16_t SCT::ReadReturnedRegisters() const
{
    uint32_t size = 0;
    const uint8_t* response = device != nullptr ? device->GetLastResponse(&size) : nullptr;
    // Bytes 1 and 2 of the response image are the returned Count and LBA 7:0.
    if (response == nullptr || size < 3)
        return 0;
    // The lower byte comes first: 2Ch and 01h give 012Ch, which is 300.
    return static_cast<uint16_t>(response[1] | (response[2] << 8));
}

// Runs in three steps: open the run, write the command block, then read the data in pieces. Each
// failure sets its own status and returns at once.
bool SCT::Execute()
{
    DeviceManagement::CommandSet_ATA* ata = nullptr;
    // The command set is fetched inside the callback, so the pointer used below is the one found
    // when the run was opened.
    if (!OpenRun(SourceName, "Execute",
                 [&]
                 {
                     ata = AtaCommands();
                     return device != nullptr && device->TestDevice() && ata != nullptr;
                 }))
    {
        // Cleared so that GetData does not report the bytes of an earlier run.
        bytesRead = 0;
        return false;
    }

    PrepareCommandBlock();
    if (ata->ataSmartWriteLog(DataBuffer(commandBlock.Data(), SctCommandBlock::Size), CommandLog, 1) != Status::Success)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError, "Write SMART Log command failed.");
        bytesRead = 0;
        SetStatus(Status::WriteSmartLogFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    // Taken before the data reads, which are commands with responses of their own.
    returnedValue = ReadReturnedRegisters();

    // A subclass that reads data keeps at least one sector per read; a zero here would never
    // finish, so it reads one at a time.
    const uint32_t perRead = sectorsPerRead != 0 ? sectorsPerRead : 1;
    uint32_t remaining = static_cast<uint32_t>(sectorsToRead);
    uint32_t offset = 0;
    bytesRead = 0;
    // With 20 sectors and 8 per read the pieces are 8, 8 and 4. The count is sent as one byte, so
    // sectorsPerRead must stay below 256.
    while (remaining != 0)
    {
        const uint32_t piece = std::min(remaining, perRead);
        const uint32_t pieceBytes = piece * LogBlockSize;
        if (ata->ataSmartReadLog(DataBuffer(dataBuffer.data() + offset, pieceBytes), DataLog,
                                 static_cast<uint8_t>(piece)) != 0)
        {
            Logger::Log(SourceName, __LINE__, "Execute", LogError, "Read SMART Log command failed.");
            SetStatus(Status::ReadSmartLogFailed);
            SetState(FeatureState::Failed);
            return false;
        }
        // Counted only after a successful read, so after a failure bytesRead covers just the
        // pieces that arrived.
        bytesRead += pieceBytes;
        remaining -= piece;
        offset += pieceBytes;
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Passed.");
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

// The pointer leads into this object's buffer and must not outlive it. Only the first "read" bytes
// come from the drive; the rest may be zeros or older data.
uint8_t* SCT::GetData(uint32_t& read)
{
    read = bytesRead;
    return dataBuffer.data();
}

const uint8_t* SCT::GetData(uint32_t& read) const
{
    read = bytesRead;
    return dataBuffer.data();
}

const uint8_t* SCT::GetCommandParameters(uint32_t& length) const
{
    // The 4 skips the action and function words written by PrepareCommandBlock.
    length = static_cast<uint32_t>(SctCommandBlock::Size - 4);
    return commandBlock.Data() + 4;
}

// The sector is cleared first, so without an ATA command set the caller gets zeros along with
// false.
bool SCT::ReadStatusSector(StatusSector& sector)
{
    sector.fill(0);
    DeviceManagement::CommandSet_ATA* ata = AtaCommands();
    if (ata == nullptr)
        return false;
    return ata->ataSmartReadLog(DataBuffer(sector), CommandLog, 1) == Status::Success;
}

// Returns -1 when the count cannot be read, 100 for an exempt firmware level, and otherwise the
// 16-bit count from the status sector. The exemptions come before TestDevice, so they are answered
// without touching the drive.
int32_t SCT::ReadSctSavesRemaining()
{
    if (drive == nullptr)
        return -1;
    const std::string product = device->GetStringAttribute(DevAttr::Product);
    const std::string oem = device->GetStringAttribute(DevAttr::OEM);
    const std::string firmware = device->GetStringAttribute(DevAttr::Firmware);
    // The level is as much of characters 6 to 8 as the text holds: a text of 5 to 7 characters
    // gives a shorter level (empty for 5), compared as bytes like a whole one, so "25" is below
    // "253". A text of fewer than five characters names no level: the drive is asked.
    if (firmware.size() >= FirmwareLevelOffset)
    {
        // The size test above keeps this valid: substr throws when the start lies beyond the end,
        // but gives an empty text when it is exactly at the end.
        const std::string level = firmware.substr(FirmwareLevelOffset, FirmwareLevelLength);
        for (const SavesExemption& exemption : SavesExemptions)
        {
            const bool productMatches =
                exemption.productContains ? ContainsNoCase(product, *exemption.product) : product == *exemption.product;
            if (!productMatches || oem != *exemption.oem)
                continue;
            // With an inclusive "B00", the level "B00" gives 0 and is exempt, while "B01" gives a
            // positive result and the drive is asked.
            const int order = level.compare(exemption.level);
            if (order < 0 || (exemption.inclusive && order == 0))
                return 100;
        }
    }

    if (!device->TestDevice())
        return -1;
    DeviceManagement::CommandSet_ATA* ata = AtaCommands();
    if (ata == nullptr)
        return -1;
    // A read of LBA 0 first; its data and result do not matter. The scratch holds one logical
    // sector, which is what READ DMA moves.
    const uint32_t sectorSize = ata->GetSectorSize();
    // A sector size of zero leaves out the preliminary read but not the status read.
    if (sectorSize != 0)
    {
        std::vector<uint8_t> scratch(sectorSize, 0);
        ata->ataReadDma(DataBuffer(scratch), 0, 1);
    }
    StatusSector sector;
    if (!ReadStatusSector(sector))
        return -1;
    // The low byte comes first, so E8h and 03h mean 1000 saves.
    return sector[SavesRemainingOffset] | (sector[SavesRemainingOffset + 1] << 8);
}

// Turns the count into a go-ahead (Ready) or a cancellation, and prints the reason. An unreadable
// count cancels whatever the argument says; a count of 0 cancels only when cancelWhenNone is true.
int32_t SCT::CheckSctSavesRemaining(bool cancelWhenNone)
{
    const int32_t remaining = ReadSctSavesRemaining();
    if (remaining < 0)
    {
        std::cout << "Error: Failed to read the remaining number of SCT saves." << std::endl;
        return Status::CanceledBeforeStart;
    }
    if (remaining == 0)
    {
        std::cout << "Warning: The number of SCT saves remaining has reached 0. Settings will NOT persist over "
                     "power-cycle!"
                  << std::endl;
        if (cancelWhenNone)
        {
            std::cout << "Canceling SCT command since there are no SCT saves remaining and it requires a power-cycle."
                      << std::endl;
            return Status::CanceledBeforeStart;
        }
        return Status::Ready;
    }
    if (remaining <= SavesWarningLimit)
        std::cout << "Warning: The number of SCT saves remaining = " << remaining << std::endl;
    return Status::Ready;
}

// The flag tells the caller where the status came from: false means an earlier refusal or the
// saves check, true means that Execute ran, whether or not it passed.
FeatureStatus SCT::ExecuteAfterSavesCheck(bool checkSaves, bool& executed)
{
    executed = false;
    if (GetStatus() != Status::Ready)
        return GetStatus();
    if (checkSaves)
    {
        // With false, a count of 0 only warns and the command goes on; a count that cannot be read
        // still stops it.
        const int32_t saves = CheckSctSavesRemaining(false);
        if (saves != Status::Ready)
            return saves;
    }
    Execute();
    executed = true;
    return GetStatus();
}

// Has three outcomes: null when the feature is unsupported, a property with an empty value when
// there is no device or the probe is not ready, and a property with a value and status "0" when it
// is.
XmlMessaging::Property* SCT::ReadinessProperty(const Attribute& key, Device* boundDevice,
                                               const std::function<std::unique_ptr<SCT>()>& probe,
                                               const std::function<std::string()>& value)
{
    XmlMessaging::Property* property = Attribute::ToProperty(key);
    property->Value = "";
    if (boundDevice == nullptr)
        return property;
    // Constructing the probe runs its checks, so its status is known without executing it. The
    // probe must not be null, and it is destroyed at the end of this statement.
    const FeatureStatus status = probe()->GetStatus();
    if (status == Status::FeatureNotSupported)
    {
        // The caller gets null and could not release the property, so it is deleted here.
        delete property;
        return nullptr;
    }
    if (status != Status::Ready)
    {
        property->SetProperty("status", ToSignedDecimalString(status));
        return property;
    }
    // Called only after a Ready probe, so a callback that talks to the drive is not used on an
    // ineligible one.
    property->Value = value();
    property->SetProperty("status", "0");
    return property;
}

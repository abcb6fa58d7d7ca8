#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/NvmeAdminCmd.h"

namespace QuillonTest
{

// How a command reached the simulated drive.
enum class SimRoute
{
    Ata,        // 8-byte taskfile pair
    Scsi,       // CDB and sense buffer
    NvmeAdmin,  // 72-byte block through SendOpcode (the admin queue)
    NvmeIo,     // 72-byte block through SendNvmeIo (the I/O queue of its nsid)
    NvmeUserIo, // 48-byte I/O submission block
    Other,      // any other block
};

// One command as the drive received it.
struct SimCommand
{
    SimRoute route = SimRoute::Other;
    std::vector<uint8_t> command;  // the command block's bytes
    std::vector<uint8_t> response; // the response block as the caller handed it over
    uint8_t protocolFlags = 0;
    int32_t timeoutSeconds = 0;    // the path's command timeout when the command arrived
    uint32_t dataLength = 0;       // bytes of the data buffer the path was given
    bool dataValid = true;         // false: the path was handed an invalid buffer
    uint32_t expectedLength = 0;   // bytes this command moves on the wire, as the standard reads it
    bool expectedKnown = true;     // false where the drive cannot tell (vendor commands, ...)
    std::vector<uint8_t> dataOut;  // what the host sent (data-out commands)

    // Typed views of the command block.
    DeviceManagement::AtaTaskfile Current() const;
    DeviceManagement::AtaTaskfile Previous() const;
    DeviceManagement::NvmeAdminCmd Nvme() const;
    // The ATA command code, the SCSI operation code or the NVMe opcode.
    uint8_t Opcode() const;
    uint8_t Byte(size_t index) const { return index < command.size() ? command[index] : 0; }
};

// Use in a test:
//   QuillonTest::SimAtaDrive drive;                       // or SimScsiDrive, SimNvmeDrive
//   drive.SetIdentify(SimPages::AtaIdentifyDevice());     // the pages the test reads
//   drive.AddReply({0xB0, 0xD8}, SimAtaReply::Abort());   // a failure where the test wants one
//   AttributeCollection attributes;                       // the device's store (SectorSize, ...)
//   DeviceManagement::CommandSet_ATA set(&attributes, &drive);  // or CommandSet::Create
//   ... run the code under test ...
//   EXPECT_EQ(drive.Last().Current().Command, 0xB0);     // what reached the drive
// A drive is a CommandPath, so it can also be a device's own path.
//
// Base of the simulated drives: a command path that answers from reply tables instead of a
// kernel, records every command it received and keeps the last-command and last-response images
// the way the real paths do. Commands are answered in the drive's own protocol; each subclass
// models one (ATA over SAT, SCSI, NVMe).
//
// Strict transfers (the default): a data command whose buffer length differs from what the
// standard says the command moves is not answered; the drive returns 141 and records it. Drives
// behind the LSI library (non-data commands sent as one-block reads) turn this off.
class SimulatedDrive : public DeviceManagement::CommandPath
{
public:
    ~SimulatedDrive() override;

    const std::vector<SimCommand>& Commands() const { return commands_; }
    // The last command; a fixed empty one when none arrived.
    const SimCommand& Last() const;
    size_t CommandCount() const { return commands_.size(); }
    // Commands with this ATA command code / SCSI operation code / NVMe opcode.
    std::vector<SimCommand> CommandsWithOpcode(uint8_t opcode) const;
    void ClearCommands() { commands_.clear(); }

    void SetStrictTransfers(bool strict) { strict_ = strict; }
    bool IsStrict() const { return strict_; }
    // The next command fails before the drive sees it, with this path status (-5 for EIO, 4, ...).
    void FailNextSend(int32_t status) { failNext_ = status; }
    void SetTestDeviceResult(bool answers) { answers_ = answers; }
    // Called with every command this drive, or a clone made from it, receives (after it is
    // recorded, before it is answered). Clones share the watcher, so a test sees the commands a
    // feature sends to a copy of the device, and may change the drive's answers from there.
    using Watcher = std::function<void(SimulatedDrive& drive, const SimCommand& command)>;
    void SetWatcher(Watcher watcher) { watcher_ = std::move(watcher); }

    bool TestDevice() override;

    // The 141 of a transfer that does not match the command.
    static constexpr int32_t TransferMismatch = 141;

protected:
    SimulatedDrive(const std::string& type, const std::string& name, const std::string& devicePath);

    // Appends the received command; the caller fills expectedLength.
    SimCommand& Record(SimRoute route, const void* command, uint8_t commandLength, const void* response,
                       uint8_t responseLength, uint8_t protocolFlags, DeviceManagement::DataBuffer data,
                       bool dataOut);
    // The status of a failure planned with FailNextSend (and clears it), or 0.
    int32_t TakePlannedFailure();
    // Whether the recorded command may be answered: the buffer is valid and, when strict, its
    // length is what the command moves.
    bool TransferAccepted(const SimCommand& command) const;
    void CopyConfigurationTo(SimulatedDrive& clone) const;

    using CommandPath::LastCommandImage;
    using CommandPath::LastResponseImage;

private:
    std::vector<SimCommand> commands_;
    bool strict_ = true;
    bool answers_ = true;
    int32_t failNext_ = 0;
    Watcher watcher_;
};

} // namespace QuillonTest

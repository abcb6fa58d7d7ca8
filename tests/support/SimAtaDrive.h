#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "SimulatedDrive.h"

namespace QuillonTest
{

// What the ATA drive answers to one command.
struct SimAtaReply
{
    // The path status; unset: 130 when the returned Status has ERR or BSY, else 0.
    std::optional<int32_t> status;
    // Data-in bytes; the rest of the transfer is zero.
    std::vector<uint8_t> data;
    // Returned registers; unset: the command's own registers with Error 0 and Status 50h.
    std::optional<DeviceManagement::AtaTaskfile> current;
    std::optional<DeviceManagement::AtaTaskfile> previous;

    static SimAtaReply Data(std::vector<uint8_t> bytes);
    // ABORTED COMMAND: Status 51h, Error 04h (or the given error), status 130.
    static SimAtaReply Abort(uint8_t error = 0x04);
    // These returned registers (Error in Features, Status in Command).
    static SimAtaReply Registers(const DeviceManagement::AtaTaskfile& current,
                                 const DeviceManagement::AtaTaskfile& previous = {});
    // The path fails with this status and the drive answers nothing (an ioctl error, ...).
    static SimAtaReply Fail(int32_t status);
};

// Which commands a reply answers: the command code and, where given, Features and LBA low (the
// sub-command of SMART, SET FEATURES, SANITIZE..., the log address of a log read).
struct SimAtaMatch
{
    uint8_t command = 0;
    int features = -1;
    int lbaLow = -1;
};

// An ATA drive behind the SCSI generic driver (path type "ATA", name "ATA over SCSI"). It answers
// from its reply table, newest entry first; commands without a reply succeed with zero data and
// Status 50h. It keeps a small medium for the READ/WRITE commands, its identify data, SMART data,
// logs, the native max address and the power mode.
//
// Transfers follow the pass-through: a data command moves Count blocks (0 = 256, or 65536 for a
// 48-bit command) of 512 bytes, media commands of the logical sector size, DOWNLOAD MICROCODE and
// TRUSTED the 16-bit block count of Count and LBA low, NCQ the count in Features.
class SimAtaDrive : public SimulatedDrive
{
public:
    explicit SimAtaDrive(const std::string& devicePath = "/dev/sg-sim-ata");

    // A reply for every matching command, or only for the next one (`once`).
    void AddReply(const SimAtaMatch& match, const SimAtaReply& reply, bool once = false);

    void SetIdentify(std::vector<uint8_t> page);
    void SetSmartData(std::vector<uint8_t> page);
    void SetSmartThresholds(std::vector<uint8_t> page);
    // SMART READ LOG of `address` (pages of 512 bytes, read from page 0).
    void SetSmartLog(uint8_t address, std::vector<uint8_t> pages);
    // READ LOG EXT / READ LOG DMA EXT of `address`, served from the page number of the command.
    void SetGeneralLog(uint8_t address, std::vector<uint8_t> pages);
    // READ NATIVE MAX ADDRESS (EXT) and GET NATIVE MAX ADDRESS EXT return it in the LBA registers.
    void SetNativeMaxAddress(uint64_t lba) { nativeMax_ = lba; }
    // CHECK POWER MODE returns it in Count (FFh active, 00h standby).
    void SetPowerMode(uint8_t mode) { powerMode_ = mode; }
    void SetLogicalSectorSize(uint32_t bytes) { sectorSize_ = bytes; }
    uint32_t GetLogicalSectorSize() const { return sectorSize_; }

    // The medium: what READ commands return and WRITE commands changed (zero where unwritten).
    std::vector<uint8_t> ReadMedium(uint64_t lba, uint32_t sectors) const;
    void WriteMedium(uint64_t lba, const std::vector<uint8_t>& bytes);

    // Bytes the command moves, as the drive reads its registers (0 for non-data).
    static uint32_t TransferBytes(const DeviceManagement::AtaTaskfile& current,
                                  const DeviceManagement::AtaTaskfile& previous, uint8_t protocolFlags,
                                  uint32_t sectorSize);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DeviceManagement::DataBuffer data) override;
    DeviceManagement::CommandPath* Clone() const override;

private:
    struct Entry
    {
        SimAtaMatch match;
        SimAtaReply reply;
        bool once = false;
    };
    std::optional<SimAtaReply> TakeReply(const DeviceManagement::AtaTaskfile& current);
    SimAtaReply BuiltInReply(const DeviceManagement::AtaTaskfile& current,
                             const DeviceManagement::AtaTaskfile& previous, uint8_t flags,
                             const SimCommand& received);

    std::vector<Entry> replies_;
    std::map<uint8_t, std::vector<uint8_t>> smartLogs_;
    std::map<uint8_t, std::vector<uint8_t>> generalLogs_;
    std::map<uint64_t, std::vector<uint8_t>> medium_;
    std::vector<uint8_t> identify_;
    std::vector<uint8_t> smartData_;
    std::vector<uint8_t> smartThresholds_;
    uint64_t nativeMax_ = 0;
    uint8_t powerMode_ = 0xFF;
    uint32_t sectorSize_ = 512;
};

} // namespace QuillonTest

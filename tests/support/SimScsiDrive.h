#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "SimulatedDrive.h"

namespace QuillonTest
{

// What the SCSI drive answers to one command.
struct SimScsiReply
{
    // The path status; unset: 0 for GOOD or sense key NO SENSE / RECOVERED ERROR, else 131.
    std::optional<int32_t> status;
    std::vector<uint8_t> data;  // data-in bytes; the rest of the transfer is zero
    std::vector<uint8_t> sense; // written into the caller's sense buffer (CHECK CONDITION)

    static SimScsiReply Good(std::vector<uint8_t> bytes = {});
    // CHECK CONDITION with fixed (70h) or descriptor (72h) sense.
    static SimScsiReply CheckCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq, bool descriptor = false);
    // The path fails with this status and nothing comes back (-5 for an ioctl error, ...).
    static SimScsiReply Fail(int32_t status);
};

// Which commands a reply answers: the operation code and, where given, the page code (byte 2 of
// INQUIRY with EVPD, bits 5:0 of byte 2 for LOG SENSE and MODE SENSE), or the service action
// (byte 1 bits 4:0).
struct SimScsiMatch
{
    uint8_t opcode = 0;
    int page = -1;
    int serviceAction = -1;
};

// A SCSI or SAS drive behind the SCSI generic driver (path type "SCSI", name "SCSI"). It answers
// from its reply table, newest entry first, then from its INQUIRY data, VPD pages, capacity, log
// and mode pages; other commands succeed with zero data. A small medium serves READ and WRITE.
// Transfers are what the CDB declares: allocation and parameter list lengths in bytes, transfer
// lengths in logical blocks.
class SimScsiDrive : public SimulatedDrive
{
public:
    explicit SimScsiDrive(const std::string& devicePath = "/dev/sg-sim-scsi");

    void AddReply(const SimScsiMatch& match, const SimScsiReply& reply, bool once = false);

    void SetInquiry(std::vector<uint8_t> data);
    void SetVpdPage(uint8_t page, std::vector<uint8_t> data);
    // READ CAPACITY (10) and (16) answer from these; also the logical block size of the medium.
    void SetCapacity(uint64_t lastLba, uint32_t blockLength);
    void SetLogPage(uint8_t page, std::vector<uint8_t> data);
    void SetModePage(uint8_t page, std::vector<uint8_t> data);
    uint32_t GetBlockLength() const { return blockLength_; }

    std::vector<uint8_t> ReadMedium(uint64_t lba, uint32_t blocks) const;
    // WRITE BUFFER payloads by buffer offset (bytes 3-5), as a firmware image lands in the drive.
    const std::map<uint32_t, std::vector<uint8_t>>& WriteBufferPieces() const { return writeBuffer_; }

    // Bytes the CDB declares; `known` false for an opcode the drive does not model.
    static uint32_t TransferBytes(const uint8_t* cdb, uint8_t length, uint32_t blockLength, bool& known);

    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DeviceManagement::DataBuffer data) override;
    DeviceManagement::CommandPath* Clone() const override;

private:
    struct Entry
    {
        SimScsiMatch match;
        SimScsiReply reply;
        bool once = false;
    };
    std::optional<SimScsiReply> TakeReply(const uint8_t* cdb);
    SimScsiReply BuiltInReply(const uint8_t* cdb, const SimCommand& received);
    void WriteMedium(uint64_t lba, const uint8_t* bytes, uint32_t length);

    std::vector<Entry> replies_;
    std::vector<uint8_t> inquiry_;
    std::map<uint8_t, std::vector<uint8_t>> vpd_;
    std::map<uint8_t, std::vector<uint8_t>> logPages_;
    std::map<uint8_t, std::vector<uint8_t>> modePages_;
    std::map<uint64_t, std::vector<uint8_t>> medium_;
    std::map<uint32_t, std::vector<uint8_t>> writeBuffer_;
    uint64_t lastLba_ = 0;
    uint32_t blockLength_ = 512;
};

} // namespace QuillonTest

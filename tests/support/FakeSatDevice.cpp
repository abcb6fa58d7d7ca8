/*
 * Answers SCSI requests the way a SATA translation layer would, with a callback standing in for
 * the drive. The call operator checks the CDB, unpacks it into current and previous registers,
 * runs the callback and turns the returned Status into good status, error sense or status-return
 * sense. Checks come first, so the callback sees only commands whose size, protocol and direction
 * agree. The kernel generation matters only to the layout of the error sense.
 */
#include "tests/support/FakeSatDevice.h"

#include <scsi/sg.h>

namespace QuillonTest
{

using DeviceManagement::AtaTaskfile;

namespace
{

constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kAbortedCommand = 0x0B;
constexpr uint8_t kMediumError = 0x03;

} // namespace

FakeSatDevice::FakeSatDevice(Kernel kernel, Device device) : kernel_(kernel), device_(std::move(device)) {}

ScsiResponder FakeSatDevice::Responder() const
{
    // The closure owns its own copy, so it can outlive this object. Call SetValidBit and
    // SetLogicalSectorSize first; later changes don't reach a responder already handed out.
    FakeSatDevice copy = *this;
    return [copy](const ScsiRequest& request) { return copy(request); };
}

FakeSatDevice::AtaResult FakeSatDevice::Aborted()
{
    AtaResult result;
    result.current.Features = AtaTaskfile::ErrorAbrt;
    // Status 51h has the ERR bit (01h) set, which sends the reply down the error path of the call
    // operator.
    result.current.Command = 0x51;
    result.current.Device = 0xA0;
    return result;
}

FakeSatDevice::AtaResult FakeSatDevice::Completed(std::vector<uint8_t> data)
{
    AtaResult result;
    // Status 50h has none of the ERR, DRQ, DF or BSY bits, so the call operator treats the command
    // as successful and passes the data on.
    result.current.Command = 0x50;
    result.current.Device = 0x40;
    result.dataIn = std::move(data);
    return result;
}

std::vector<uint8_t> FakeSatDevice::StatusReturnSense(const AtaResult& result, bool lba48)
{
    // ATA PASS-THROUGH INFORMATION AVAILABLE, always in descriptor format.
    std::vector<uint8_t> sense(22, 0);
    sense[0] = 0x72;
    sense[1] = 0x01;
    sense[2] = 0x00;
    sense[3] = 0x1D;
    // Additional length: 22 bytes in all less the 8-byte header. The descriptor's own length at
    // d[1] is 12, as it leaves out its first two bytes.
    sense[7] = 14;
    uint8_t* d = &sense[8];
    d[0] = 0x09;
    d[1] = 0x0C;
    d[2] = lba48 ? 0x01 : 0x00;
    d[3] = result.current.Features;
    d[5] = result.current.Count;
    d[7] = result.current.LbaLow;
    d[9] = result.current.LbaMid;
    d[11] = result.current.LbaHigh;
    d[12] = result.current.Device;
    d[13] = result.current.Command;
    // Low register bytes sit at odd offsets and their high bytes just before them. A 28-bit
    // command leaves the high bytes zero, matching the clear extend bit in d[2].
    if (lba48)
    {
        d[4] = result.previous.Count;
        d[6] = result.previous.LbaLow;
        d[8] = result.previous.LbaMid;
        d[10] = result.previous.LbaHigh;
    }
    return sense;
}

std::vector<uint8_t> FakeSatDevice::ErrorSense(Kernel kernel, const AtaResult& result, bool lba48)
{
    // libata's error mapping, reduced to the two cases that matter here.
    uint8_t key = kAbortedCommand, asc = 0, ascq = 0;
    // UNC wins over other error bits: Error 44h gives a medium error, while 04h alone stays an
    // aborted command with no further code.
    if (result.current.Features & 0x40) // UNC
    {
        key = kMediumError;
        asc = 0x11;
        ascq = 0x04;
    }
    // The legacy layout writes up to index 19 and so needs 20 bytes, although the additional
    // length of 10 declares just 8 + 10 = 18.
    std::vector<uint8_t> sense(kernel == Kernel::Legacy ? 20 : 18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 0x0A; // the kernel copies 18 bytes
    sense[12] = asc;
    sense[13] = ascq;
    uint8_t flags = 0;
    // Fixed sense has room for the low bytes only, so these flags merely tell that a high byte was
    // nonzero. A 48-bit result with previous Count 1 and a zero high LBA gives 80h | 40h = C0h.
    if (lba48)
    {
        flags |= 0x80;
        if (result.previous.Count)
            flags |= 0x40;
        if (result.previous.LbaLow || result.previous.LbaMid || result.previous.LbaHigh)
            flags |= 0x20;
    }
    if (kernel == Kernel::Legacy)
    {
        sense[8] = result.current.Features;
        sense[9] = result.current.Command;
        sense[10] = result.current.Device;
        sense[11] = result.current.Count;
        sense[15] = 0;
        sense[16] = flags;
        sense[17] = result.current.LbaLow;
        sense[18] = result.current.LbaMid; // past the additional length: never reaches the caller
        sense[19] = result.current.LbaHigh;
    }
    else
    {
        // Error, Status, Device and Count fill the INFORMATION field (bytes 3-6); the flags and
        // the LBA fill the command-specific field (bytes 8-11), so here the whole LBA fits in 18
        // bytes.
        sense[3] = result.current.Features;
        sense[4] = result.current.Command;
        sense[5] = result.current.Device;
        sense[6] = result.current.Count;
        sense[8] = flags;
        sense[9] = result.current.LbaLow;
        sense[10] = result.current.LbaMid;
        sense[11] = result.current.LbaHigh;
    }
    return sense;
}

ScsiReply FakeSatDevice::operator()(const ScsiRequest& request) const
{
    const std::vector<uint8_t>& cdb = request.cdb;
    // An empty CDB counts as opcode 0, which is refused below as an unsupported opcode without
    // reading past the end.
    const uint8_t op = cdb.empty() ? 0 : cdb[0];
    if (op == 0x03) // REQUEST SENSE: libata answers it itself, no sense pending
    {
        std::vector<uint8_t> data(18, 0);
        data[0] = 0x70;
        data[7] = 0x0A;
        return ScsiReply::Good(data);
    }
    if (op != 0x85 && op != 0xA1)
        return ScsiReply::Fixed(kIllegalRequest, 0x20, 0x00);
    // The exact length is required before the fixed indexes below, which reach cdb[15] or cdb[11].
    if ((op == 0x85 && cdb.size() != 16) || (op == 0xA1 && cdb.size() != 12))
        return ScsiReply::Fixed(kIllegalRequest, 0x24, 0x00);

    AtaCommand command;
    // The protocol is in bits 1-4 and the extend flag in bit 0: 0Dh means protocol 6 with 48-bit
    // registers.
    command.protocol = static_cast<uint8_t>((cdb[1] >> 1) & 0x0F);
    const uint8_t flags = cdb[2];
    const bool ckCond = (flags & 0x20) != 0;
    const bool toDevice = (flags & 0x08) == 0;
    const uint8_t tLength = flags & 0x03;
    if (op == 0x85)
    {
        command.lba48 = (cdb[1] & 0x01) != 0;
        command.previous.Features = cdb[3];
        command.current.Features = cdb[4];
        command.previous.Count = cdb[5];
        command.current.Count = cdb[6];
        command.previous.LbaLow = cdb[7];
        command.current.LbaLow = cdb[8];
        command.previous.LbaMid = cdb[9];
        command.current.LbaMid = cdb[10];
        command.previous.LbaHigh = cdb[11];
        command.current.LbaHigh = cdb[12];
        command.current.Device = cdb[13];
        command.current.Command = cdb[14];
        command.current.Control = cdb[15];
    }
    else
    {
        // The 12-byte form carries no high bytes, so lba48 stays false and the previous registers
        // keep their defaults.
        command.current.Features = cdb[3];
        command.current.Count = cdb[4];
        command.current.LbaLow = cdb[5];
        command.current.LbaMid = cdb[6];
        command.current.LbaHigh = cdb[7];
        command.current.Device = cdb[8];
        command.current.Command = cdb[9];
        command.current.Control = cdb[11];
    }

    // libata knows non-data, PIO, DMA and NCQ; any other protocol (reset, diagnostic, ...) is
    // an invalid field in the CDB.
    const uint8_t p = command.protocol;
    const bool dataProtocol = p == 4 || p == 5 || p == 6 || p == 10 || p == 11 || p == 12;
    if (!(p == 3 || dataProtocol))
        return ScsiReply::Fixed(kIllegalRequest, 0x24, 0x00);
    if (p == 3 && (request.direction != SG_DXFER_NONE || tLength != 0))
        return ScsiReply::Fixed(kIllegalRequest, 0x24, 0x00);
    if (dataProtocol)
    {
        if (request.direction == SG_DXFER_NONE || request.transferLength == 0 || tLength == 0)
            return ScsiReply::Fixed(kIllegalRequest, 0x24, 0x00);
        // Both sides must name the same direction. With flags 0Eh bit 3 is set, meaning from the
        // device, so SG_DXFER_TO_DEV is refused.
        if ((request.direction == SG_DXFER_TO_DEV) != toDevice)
            return ScsiReply::Fixed(kIllegalRequest, 0x24, 0x00);
        // The PIO state machine moves the whole SCSI transfer in 512-byte blocks (logical sectors
        // with T_TYPE): it must match the Count the device is given.
        uint32_t count = command.current.Count | (command.lba48 ? command.previous.Count << 8 : 0);
        // In ATA a zero Count asks for the maximum, not for nothing.
        if (count == 0)
            count = command.lba48 ? 65536u : 256u;
        const uint64_t block = (flags & 0x10) ? logicalSectorSize_ : 512u;
        // Only T_LENGTH 2 puts the length in Count, so other values go unchecked. Count 8 needs
        // 4096 bytes, or 32768 with T_TYPE set and 4096-byte logical sectors.
        if (tLength == 2 && count * block != request.transferLength)
            return ScsiReply::Fixed(kAbortedCommand, 0x00, 0x00);
    }
    command.dataOut = request.dataOut;
    command.transferLength = request.transferLength;

    // Without a callback each command that passed the checks ends as aborted.
    AtaResult result = device_ ? device_(command) : Aborted();
    ScsiReply reply;
    reply.dataIn = result.dataIn;
    const uint8_t status = result.current.Command;
    if (status & (0x01 | 0x20 | 0x80 | 0x08)) // ERR, DF, BSY, DRQ
    {
        reply.status = 0x02;
        reply.sense = ErrorSense(kernel_, result, command.lba48);
        // Turns the response code 70h into F0h. Status-return sense, in descriptor format, is left
        // alone.
        if (validBit_)
            reply.sense[0] |= 0x80;
        reply.dataIn.clear();
        return reply;
    }
    // CK_COND asks for the registers even after success, so the reply is a check condition that
    // still carries its data. Failed commands have returned by now and get error sense instead.
    if (ckCond)
    {
        reply.status = 0x02;
        reply.sense = StatusReturnSense(result, command.lba48);
    }
    return reply;
}

} // namespace QuillonTest

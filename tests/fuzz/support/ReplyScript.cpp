/*
 * Turns fuzz bytes into SCSI, NVMe and ATA replies. Each reply starts with a flags byte whose bits
 * say which optional fields follow, and ends with a length word and data. The replies draw on one
 * input, so reading a field more or less shifts the meaning of what comes after.
 */
#include "support/ReplyScript.h"

std::vector<uint8_t> ReplyScript::Data(uint32_t limit)
{
    // A length word, then that many bytes: a reply may be shorter or longer than asked for.
    uint32_t length = input_.Word();
    // With limit 576, a length of 600 takes 576 bytes; the excess stays in the input for the next
    // read.
    if (length > limit)
        length = limit;
    return input_.Bytes(length);
}

QuillonTest::ScsiReply ReplyScript::Scsi(const QuillonTest::ScsiRequest& request)
{
    QuillonTest::ScsiReply reply;
    uint8_t flags = input_.Byte();
    // Both top bits are needed for an error: 0xC1 gives 5, 0xC0 gives 16, 0x80 gives none.
    if ((flags & 0xC0) == 0xC0)
        reply.error = (flags & 1) ? 5 /* EIO */ : 16 /* EBUSY */;
    reply.status = (flags & 0x01) ? 0x02 : 0x00; // CHECK CONDITION
    if (flags & 0x02)
        reply.hostStatus = input_.Byte() & 0x0F;
    if (flags & 0x04)
        reply.driverStatus = input_.Byte();
    if (flags & 0x08)
    {
        reply.sense = Data(255);
        // The OR keeps driver status bits read above.
        reply.driverStatus |= QuillonTest::FakeKernel::DriverSense;
    }
    // The extra 64 lets a reply exceed the requested length.
    reply.dataIn = Data(request.transferLength + 64);
    return reply;
}

QuillonTest::NvmeReply ReplyScript::Nvme(const QuillonTest::NvmeRequest& request)
{
    QuillonTest::NvmeReply reply;
    uint8_t flags = input_.Byte();
    if ((flags & 0xC0) == 0xC0)
        reply.error = (flags & 1) ? 4 /* EINTR */ : 5 /* EIO */;
    if (flags & 0x01)
        reply.status = input_.Word();
    if (flags & 0x02)
    {
        reply.result = input_.Dword();
        reply.result |= static_cast<uint64_t>(input_.Dword()) << 32;
    }
    reply.dataIn = Data(request.command.data_len + 64);
    return reply;
}

QuillonTest::FakeSatDevice::AtaResult ReplyScript::Ata(const QuillonTest::FakeSatDevice::AtaCommand& command)
{
    QuillonTest::FakeSatDevice::AtaResult result;
    uint8_t flags = input_.Byte();
    // Without bit 0 the status is 0x50 and no byte is consumed for it.
    result.current.Command = (flags & 0x01) ? input_.Byte() : 0x50; // Status
    if (flags & 0x02)
    {
        result.current.Features = input_.Byte();
        result.current.Count = input_.Byte();
        result.current.LbaLow = input_.Byte();
        result.current.LbaMid = input_.Byte();
        result.current.LbaHigh = input_.Byte();
        result.current.Device = input_.Byte();
    }
    if (flags & 0x04)
    {
        result.previous.Count = input_.Byte();
        result.previous.LbaLow = input_.Byte();
        result.previous.LbaMid = input_.Byte();
        result.previous.LbaHigh = input_.Byte();
    }
    result.dataIn = Data(command.transferLength + 64);
    return result;
}

/*
 * Turns each SCSI command into a big-endian CDB and hands it to SendCommand with a sense buffer, a
 * direction and a transfer size. A named builder fills the bytes after the opcode in a zeroed
 * array and calls Send, which finds the builder's row in the Rows table by its name and takes
 * opcode, CDB length, direction and transfer unit from there. The name string is thus the link
 * between a method and its row, and a builder without a row fails before anything is sent.
 * Commands that share a layout go through common helpers first. Raw CDBs given by the caller
 * bypass the table: their direction is an argument and their transfer is the buffer's length.
 */
#include "devicemanagement/commands/CommandSet_SCSI.h"

#include <cstring>

#include "core/Logger.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace DeviceManagement
{

namespace
{

using Row = CommandSet_SCSI::Row;
using U = CommandSet_SCSI::Unit;
constexpr uint8_t In = ProtocolFlags::DataIn;
constexpr uint8_t Out = ProtocolFlags::DataOut;
constexpr uint8_t None = ProtocolFlags::NonData;

// One row per builder: operation code, CDB length, data direction and what the transfer counts.
constexpr Row Rows[] = {
    // builder                      opcode  CDB  flags  transfer
    {"scsiTestUnitReady",           0x00,    6,  None,  U::None},
    {"scsiRezeroUnit",              0x01,    6,  None,  U::None},
    {"scsiRequestSense",            0x03,    6,  In,    U::Bytes},
    {"scsiFormatUnit",              0x04,    6,  Out,   U::Bytes},
    {"scsiRead6",                   0x08,    6,  In,    U::Blocks},
    {"scsiWrite6",                  0x0A,    6,  Out,   U::Blocks},
    {"scsiInquiry",                 0x12,    6,  In,    U::Bytes},
    {"scsiStartStopUnit",           0x1B,    6,  None,  U::None},
    {"scsiSendDiagnostic",          0x1D,    6,  None,  U::None},
    {"scsiReadCapacity10",          0x25,   10,  In,    U::Bytes},
    {"scsiRead10",                  0x28,   10,  In,    U::Blocks},
    {"scsiWrite10",                 0x2A,   10,  Out,   U::Blocks},
    {"scsiVerify10",                0x2F,   10,  None,  U::None},
    {"scsiSynchronizeCache10",      0x35,   10,  None,  U::None},
    {"scsiReadDefectData10",        0x37,   10,  In,    U::Bytes},
    {"scsiWriteBuffer",             0x3B,   10,  Out,   U::Bytes},
    {"scsiReadBuffer",              0x3C,   10,  In,    U::Bytes},
    {"scsiReadLong10",              0x3E,   10,  In,    U::Bytes},
    {"scsiWriteLong10",             0x3F,   10,  Out,   U::Bytes},
    {"scsiUnmap",                   0x42,   10,  Out,   U::Bytes},
    {"scsiSanitize",                0x48,   10,  Out,   U::Bytes},
    {"scsiLogSense",                0x4D,   10,  In,    U::Bytes},
    {"scsiModeSelect10",            0x55,   10,  Out,   U::Bytes},
    {"scsiModeSense10",             0x5A,   10,  In,    U::Bytes},
    {"scsiRead32",                  0x7F,   32,  In,    U::Blocks},
    {"scsiWrite32",                 0x7F,   32,  Out,   U::Blocks},
    {"scsiRead16",                  0x88,   16,  In,    U::Blocks},
    {"scsiCompareAndWrite16",       0x89,   16,  Out,   U::Blocks},
    {"scsiWrite16",                 0x8A,   16,  Out,   U::Blocks},
    {"scsiSynchronizeCache16",      0x91,   16,  None,  U::None},
    {"scsiServiceActionIn16",       0x9E,   16,  In,    U::Bytes},
    {"scsiReadCapacity16",          0x9E,   16,  In,    U::Bytes},
    {"scsiServiceActionOut16",      0x9F,   16,  Out,   U::Bytes},
    {"scsiSecurityProtocolIn",      0xA2,   12,  In,    U::Bytes},
    {"scsiRead12",                  0xA8,   12,  In,    U::Blocks},
    {"scsiWrite12",                 0xAA,   12,  Out,   U::Blocks},
    {"scsiSecurityProtocolOut",     0xB5,   12,  Out,   U::Bytes},
    {"scsiReadDefectData12",        0xB7,   12,  In,    U::Bytes},
};

// Must equal the opcode in the scsiSecurityProtocolOut row, since CarriesSecret recognises the
// command by this byte alone.
constexpr uint8_t SecurityProtocolOut = 0xB5;
// READ (32) and WRITE (32) share opcode 7Fh, so the device tells them apart only by these service
// actions; a swap would turn a read into a write.
constexpr uint8_t Read32ServiceAction = 0x09;
constexpr uint8_t Write32ServiceAction = 0x0B;
// Counts the CDB bytes that follow byte 7: 32 - 8 = 24 = 18h. It has to change together with
// Variable32CdbLength.
constexpr uint8_t VariableLengthAdditional = 0x18;
// Opcode 9Eh covers several commands; this service action in byte 1 selects READ CAPACITY (16).
constexpr uint8_t ReadCapacity16ServiceAction = 0x10;
constexpr uint32_t Variable32CdbLength = 32;
constexpr const char* SourceName = "CommandSet_SCSI";
// READ (6) and WRITE (6) carry a 21-bit LBA.
constexpr uint32_t Lba21Last = 0x1FFFFF;

// Cut to 21 bits the address would name another block; the caller wants a longer CDB.
bool Lba21Fits(const char* builder, uint32_t lba)
{
    // The last address that passes is 2097151 (1FFFFFh); 2097152 is refused.
    if (lba <= Lba21Last)
        return true;
    Logger::Log(SourceName, __LINE__, builder, LogError,
                "LBA " + std::to_string(lba) + " does not fit a 6-byte CDB; not sent.");
    return false;
}

// SCSI fields are big-endian, so the high byte comes first. Bits above 15 are dropped without
// notice, which SendAccess6 relies on when it passes a whole LBA.
void Put16(uint8_t* cdb, int offset, uint32_t value)
{
    cdb[offset] = static_cast<uint8_t>(value >> 8);
    cdb[offset + 1] = static_cast<uint8_t>(value);
}

// Writes three bytes from bits 23:0 and drops the top byte: 123456h becomes 12 34 56.
void Put24(uint8_t* cdb, int offset, uint32_t value)
{
    cdb[offset] = static_cast<uint8_t>(value >> 16);
    Put16(cdb, offset + 1, value);
}

// Each wider writer stores its top byte and leaves the rest to the next narrower one, so the byte
// order is decided in one place.
void Put32(uint8_t* cdb, int offset, uint32_t value)
{
    cdb[offset] = static_cast<uint8_t>(value >> 24);
    Put24(cdb, offset + 1, value);
}

// The upper half goes first, at offset, and the lower half at offset + 4; the cast in the second
// call keeps just bits 31:0.
void Put64(uint8_t* cdb, int offset, uint64_t value)
{
    Put32(cdb, offset, static_cast<uint32_t>(value >> 32));
    Put32(cdb, offset + 4, static_cast<uint32_t>(value));
}

// The position must be 0 to 7; a higher bit would be lost in the cast to one byte and the flag
// would silently vanish.
uint8_t Bit(bool set, int position)
{
    return static_cast<uint8_t>(set ? 1u << position : 0u);
}

// READ/WRITE byte 1: RDPROTECT 7:5 (reads only), FUA 3, FUA_NV 1.
uint8_t AccessFlags(uint8_t readProtect, bool fua, bool fuaNv)
{
    // The mask comes before the shift, so an oversized value cannot spill out of the field.
    // Example: readProtect 1 with FUA gives 20h | 08h = 28h. Writes pass 0 for readProtect, which
    // leaves bits 7:5 clear.
    return static_cast<uint8_t>(((readProtect & 7u) << 5) | Bit(fua, 3) | Bit(fuaNv, 1));
}

// READ DEFECT DATA: REQ_PLIST 4, REQ_GLIST 3, DEFECT LIST FORMAT 2:0.
uint8_t DefectListByte(bool primary, bool grown, uint8_t listFormat)
{
    // The result goes to byte 2 of the 10-byte CDB but to byte 1 of the 12-byte one. Example: both
    // lists in format 5 give 10h | 08h | 05h = 1Dh.
    return static_cast<uint8_t>(Bit(primary, 4) | Bit(grown, 3) | (listFormat & 7u));
}

} // namespace

CommandSet_SCSI::CommandSet_SCSI(AttributeCollection* attributes, CommandPath* path) : CommandSet(attributes, path)
{
    SetType(CSType::SCSI);
}

CommandSet_SCSI::~CommandSet_SCSI() = default;

// The copy takes its attributes and path from the binding and nothing from this object. The caller
// receives a new heap object that is not tracked here and has to be released.
CommandSet* CommandSet_SCSI::Clone(const CommandSetBinding& device) const
{
    return new CommandSet_SCSI(device.attributes, device.path);
}

// Compares names, not opcodes, because 7Fh and 9Eh each occur in two rows. The match is exact and
// case-sensitive; the result points into the static table and stays valid, or is null for an
// unknown name.
const CommandSet_SCSI::Row* CommandSet_SCSI::FindRow(const char* builder)
{
    for (const Row& row : Rows)
        if (std::strcmp(row.builder, builder) == 0)
            return &row;
    return nullptr;
}

// Looks at the opcode alone, so each SECURITY PROTOCOL OUT counts, whatever its protocol, while
// SECURITY PROTOCOL IN does not. A null or empty command gives false before any byte is read.
bool CommandSet_SCSI::CarriesSecret(const void* command, uint8_t length) const
{
    return command && length > 0 && static_cast<const uint8_t*>(command)[0] == SecurityProtocolOut;
}

// The array behind cdb must be at least as long as the row's CDB length, with the bytes after the
// opcode already filled. count is in blocks or in units of unitBytes, as the row says. The
// caller's context goes on to SendCommand untouched.
int32_t CommandSet_SCSI::Send(const char* builder, uint8_t* cdb, DataBuffer data, uint32_t count, void* context,
                              uint32_t unitBytes)
{
    const Row* row = FindRow(builder);
    if (!row)
        return Status::InvalidArguments;
    // The opcode comes from the row alone, which is why the builders leave byte 0 at zero.
    cdb[0] = row->opcode;
    // Lives on this stack frame, so the sense bytes in it are gone once Send returns.
    uint8_t sense[SenseLength] = {};
    uint8_t flags = row->flags;
    // For block rows the namespace of sizes is the device's own sector size and unitBytes is
    // ignored: 8 blocks of 512 bytes go down as count 8, blockSize 512, together 4096 bytes.
    uint32_t blockSize = row->unit == Unit::Blocks ? GetSectorSize() : unitBytes;
    // A row with a direction also ends up here when its count is 0, such as an INQUIRY with
    // allocation length 0. Sending it as data-in would announce a transfer that the CDB does not
    // ask for.
    if (row->unit == Unit::None || count == 0)
    {
        // Nothing declared, nothing moves.
        flags = ProtocolFlags::NonData;
        count = 0;
        blockSize = 1;
    }
    return SendCommand(cdb, row->cdbLength, sense, SenseLength, flags, data, count, blockSize, context);
}

// Sends a CDB that the caller has filled completely, opcode included. Direction 0 means data-in
// and 1 data-out; other values mean no data.
int32_t CommandSet_SCSI::SendGeneric(uint8_t* cdb, uint8_t length, uint8_t direction, DataBuffer data,
                                     void* context)
{
    uint8_t sense[SenseLength] = {};
    // Comes before the direction is looked at, so an invalid buffer is refused even for a command
    // that moves no data.
    if (!data.IsValid())
        return Status::BufferTooSmall;
    // An empty buffer turns a command with direction 0 or 1 into a non-data one. A fresh
    // DataBuffer is passed so that the caller's buffer plays no part.
    if ((direction != 0 && direction != 1) || data.Length() == 0)
        return SendCommand(cdb, length, sense, SenseLength, ProtocolFlags::NonData, DataBuffer(), 0, 1, context);
    const uint8_t flags = direction == 0 ? ProtocolFlags::DataIn : ProtocolFlags::DataOut;
    // The whole buffer is the transfer, in units of one byte, so its length should match the
    // length the caller wrote into the CDB.
    return SendCommand(cdb, length, sense, SenseLength, flags, data, data.Length(), 1, context);
}

int32_t CommandSet_SCSI::scsiTestUnitReady(DataBuffer data, void* context)
{
    uint8_t cdb[6] = {};
    return Send("scsiTestUnitReady", cdb, data, 0, context);
}

int32_t CommandSet_SCSI::scsiRezeroUnit(DataBuffer data, void* context)
{
    uint8_t cdb[6] = {};
    return Send("scsiRezeroUnit", cdb, data, 0, context);
}

// Asks for 255 bytes, the most the one-byte allocation length can express. The same byte serves as
// the count, so CDB and transfer agree.
int32_t CommandSet_SCSI::scsiRequestSense(DataBuffer data, void* context)
{
    uint8_t cdb[6] = {};
    cdb[4] = 0xFF;
    return Send("scsiRequestSense", cdb, data, cdb[4], context);
}

// Without formatData the buffer is ignored and the command goes out with no data; with it, the
// whole buffer is sent as the parameter list.
int32_t CommandSet_SCSI::scsiFormatUnit(DataBuffer data, bool formatData, bool completeList,
                                        bool formatProtectionInfo, bool rtoRequest, void* context)
{
    uint8_t cdb[6] = {};
    cdb[1] = static_cast<uint8_t>(Bit(formatProtectionInfo, 7) | Bit(rtoRequest, 6) | Bit(formatData, 4) |
                                  Bit(completeList, 3));
    // The parameter list carries its own length; it is what the caller hands over.
    const uint32_t bytes = formatData && data.IsValid() ? data.Length() : 0;
    // Without this check an invalid buffer would count as 0 bytes, and the command would leave
    // with its format-data bit set but no list behind it.
    if (formatData && !data.IsValid())
        return Status::BufferTooSmall;
    return Send("scsiFormatUnit", cdb, data, bytes, context);
}

// Shared by READ (6) and WRITE (6); the builder name decides opcode and direction. The LBA is
// spread over three bytes: 12345h gives 01h in byte 1, then 23h and 45h.
int32_t CommandSet_SCSI::SendAccess6(const char* builder, DataBuffer data, uint32_t lba, uint8_t transferLength,
                                     void* context)
{
    // Has to precede the packing below, which would cut a larger address to its low 21 bits.
    if (!Lba21Fits(builder, lba))
        return Status::InvalidArguments;
    uint8_t cdb[6] = {};
    cdb[1] = static_cast<uint8_t>((lba >> 16) & 0x1F);
    Put16(cdb, 2, lba);
    cdb[4] = transferLength;
    // In 6-byte commands a transfer length of 0 means 256 blocks. The CDB keeps the 0 while the
    // count becomes 256; passing 0 on would make Send treat the command as non-data.
    return Send(builder, cdb, data, transferLength ? transferLength : 256u, context);
}

namespace
{
// Where a READ/WRITE CDB of each size keeps its LBA and transfer length (offset, bytes).
struct AccessLayout
{
    // Width of the LBA field, which starts at byte 2 in these three forms, so no offset is stored
    // for it.
    uint8_t lbaBytes;
    uint8_t lengthOffset;
    uint8_t lengthBytes;
};
// Indexed by the numeric value of AccessCdb, so the order of the rows must follow that enum.
constexpr AccessLayout AccessLayouts[] = {
    {4, 7, 2},  // (10)
    {4, 6, 4},  // (12)
    {8, 10, 4}, // (16)
};
} // namespace

// The form must fit the builder's row: the form places the fields, the row sets how many bytes are
// sent. Unlike the 6-byte commands, a transfer length of 0 means no blocks here and goes out as
// non-data.
int32_t CommandSet_SCSI::SendAccess(const char* builder, AccessCdb form, DataBuffer data, uint8_t access, uint64_t lba,
                                    uint32_t transferLength, void* context)
{
    const AccessLayout& layout = AccessLayouts[static_cast<uint8_t>(form)];
    // Sized for the longest form; for the shorter ones Send passes on only the row's 10 or 12
    // bytes.
    uint8_t cdb[16] = {};
    cdb[1] = access;
    // The narrowing in the other branch loses nothing, because the 10- and 12-byte builders take a
    // 32-bit LBA. In the same way the 10-byte builders take a 16-bit length.
    if (layout.lbaBytes == 8)
        Put64(cdb, 2, lba);
    else
        Put32(cdb, 2, static_cast<uint32_t>(lba));
    if (layout.lengthBytes == 4)
        Put32(cdb, layout.lengthOffset, transferLength);
    else
        Put16(cdb, layout.lengthOffset, transferLength);
    return Send(builder, cdb, data, transferLength, context);
}

int32_t CommandSet_SCSI::scsiRead6(DataBuffer data, uint32_t lba, uint8_t transferLength, void* context)
{
    return SendAccess6("scsiRead6", data, lba, transferLength, context);
}

int32_t CommandSet_SCSI::scsiWrite6(DataBuffer data, uint32_t lba, uint8_t transferLength, void* context)
{
    return SendAccess6("scsiWrite6", data, lba, transferLength, context);
}

// The allocation length is one byte wide, so at most 255 bytes can be requested. The page code has
// a meaning for the device only when evpd is set.
int32_t CommandSet_SCSI::scsiInquiry(DataBuffer data, bool evpd, uint8_t pageCode, uint8_t allocationLength,
                                     void* context)
{
    uint8_t cdb[6] = {};
    cdb[1] = Bit(evpd, 0);
    cdb[2] = pageCode;
    cdb[4] = allocationLength;
    return Send("scsiInquiry", cdb, data, allocationLength, context);
}

// With power condition 0 the start and loadEject bits decide what happens; a non-zero condition
// asks for that power state instead. Example: condition 3 with start false gives 30h in byte 4.
int32_t CommandSet_SCSI::scsiStartStopUnit(DataBuffer data, bool immediate, uint8_t powerCondition,
                                           uint8_t powerConditionModifier, bool loadEject, bool start, void* context)
{
    uint8_t cdb[6] = {};
    cdb[1] = Bit(immediate, 0);
    cdb[3] = static_cast<uint8_t>(powerConditionModifier & 0x0F);
    cdb[4] = static_cast<uint8_t>(((powerCondition & 0x0F) << 4) | Bit(loadEject, 1) | Bit(start, 0));
    return Send("scsiStartStopUnit", cdb, data, 0, context);
}

// Leaves byte 4 at 00h, where scsiStartUnit sets it to 01h. The immediate bit is clear, so the
// device answers after the stop is done, which can take a while.
int32_t CommandSet_SCSI::scsiStopUnit(DataBuffer data, void* context)
{
    return scsiStartStopUnit(data, false, 0, 0, false, false, context);
}

int32_t CommandSet_SCSI::scsiStartUnit(DataBuffer data, void* context)
{
    return scsiStartStopUnit(data, false, 0, 0, false, true, context);
}

int32_t CommandSet_SCSI::scsiSendDiagnostic(DataBuffer data, void* context)
{
    uint8_t cdb[6] = {};
    cdb[1] = 0x04; // SELFTEST
    return Send("scsiSendDiagnostic", cdb, data, 0, context);
}

// The reply has a fixed size of 8 bytes, and the CDB has no allocation length field, so the count
// is given here directly.
int32_t CommandSet_SCSI::scsiReadCapacity10(DataBuffer data, void* context)
{
    uint8_t cdb[10] = {};
    return Send("scsiReadCapacity10", cdb, data, 8, context);
}

int32_t CommandSet_SCSI::scsiRead10(DataBuffer data, uint32_t lba, uint16_t transferLength, uint8_t readProtect,
                                    bool fua, bool fuaNv, void* context)
{
    return SendAccess("scsiRead10", AccessCdb::Cdb10, data, AccessFlags(readProtect, fua, fuaNv), lba, transferLength,
                      context);
}

int32_t CommandSet_SCSI::scsiWrite10(DataBuffer data, uint32_t lba, uint16_t transferLength, bool fua, bool fuaNv,
                                     void* context)
{
    return SendAccess("scsiWrite10", AccessCdb::Cdb10, data, AccessFlags(0, fua, fuaNv), lba, transferLength, context);
}

// The device checks its own medium and compares nothing with host data. The verification length
// therefore stays in the CDB and the count is 0.
int32_t CommandSet_SCSI::scsiVerify10(DataBuffer data, uint32_t lba, uint16_t verificationLength, void* context)
{
    uint8_t cdb[10] = {};
    Put32(cdb, 2, lba);
    Put16(cdb, 7, verificationLength);
    return Send("scsiVerify10", cdb, data, 0, context);
}

// LBA and block count stay 0, which means the whole medium: from block 0 to the last one.
int32_t CommandSet_SCSI::scsiSynchronizeCache10(DataBuffer data, void* context)
{
    uint8_t cdb[10] = {};
    return Send("scsiSynchronizeCache10", cdb, data, 0, context);
}

int32_t CommandSet_SCSI::scsiReadDefectData10(DataBuffer data, bool requestPrimary, bool requestGrown,
                                              uint8_t listFormat, uint16_t allocationLength, void* context)
{
    uint8_t cdb[10] = {};
    cdb[2] = DefectListByte(requestPrimary, requestGrown, listFormat);
    Put16(cdb, 7, allocationLength);
    return Send("scsiReadDefectData10", cdb, data, allocationLength, context);
}

// Shared by READ BUFFER and WRITE BUFFER, whose fields sit in the same places; the row of the
// builder gives the direction.
int32_t CommandSet_SCSI::SendBuffer(const char* builder, DataBuffer data, uint8_t bufferId, uint8_t mode,
                                    uint32_t bufferOffset, uint32_t length, void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = mode;
    cdb[2] = bufferId;
    Put24(cdb, 3, bufferOffset);
    Put24(cdb, 6, length);
    // The mask mirrors what Put24 stored, so the count equals the CDB's 24-bit length field even
    // when the argument is wider.
    return Send(builder, cdb, data, length & 0xFFFFFFu, context);
}

int32_t CommandSet_SCSI::scsiWriteBuffer(DataBuffer data, uint8_t bufferId, uint8_t mode, uint32_t bufferOffset,
                                         uint32_t parameterListLength, void* context)
{
    return SendBuffer("scsiWriteBuffer", data, bufferId, mode, bufferOffset, parameterListLength, context);
}

int32_t CommandSet_SCSI::scsiReadBuffer(DataBuffer data, uint8_t bufferId, uint8_t mode, uint32_t bufferOffset,
                                        uint32_t allocationLength, void* context)
{
    return SendBuffer("scsiReadBuffer", data, bufferId, mode, bufferOffset, allocationLength, context);
}

// The length counts bytes, not blocks: a long transfer carries the block's extra bytes besides its
// data, so the sector size is no measure for it.
int32_t CommandSet_SCSI::scsiReadLong10(DataBuffer data, uint32_t lba, uint16_t byteTransferLength, bool correct,
                                        void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = Bit(correct, 1);
    Put32(cdb, 2, lba);
    Put16(cdb, 7, byteTransferLength);
    return Send("scsiReadLong10", cdb, data, byteTransferLength, context);
}

int32_t CommandSet_SCSI::scsiWriteLong10(DataBuffer data, uint32_t lba, uint16_t byteTransferLength, void* context)
{
    uint8_t cdb[10] = {};
    Put32(cdb, 2, lba);
    Put16(cdb, 7, byteTransferLength);
    return Send("scsiWriteLong10", cdb, data, byteTransferLength, context);
}

// The block ranges are in the parameter list, not in the CDB, so the buffer has to hold a complete
// list of parameterListLength bytes.
int32_t CommandSet_SCSI::scsiUnmap(DataBuffer data, bool anchor, uint8_t groupNumber, uint16_t parameterListLength,
                                   void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = Bit(anchor, 0);
    cdb[6] = static_cast<uint8_t>(groupNumber & 0x1F);
    Put16(cdb, 7, parameterListLength);
    return Send("scsiUnmap", cdb, data, parameterListLength, context);
}

// The service action selects the kind of sanitize. Kinds that need no parameter list pass length
// 0, and Send then drops the row's data-out direction.
int32_t CommandSet_SCSI::scsiSanitize(DataBuffer data, bool immediate, bool ause, uint8_t serviceAction,
                                      uint16_t parameterListLength, void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = static_cast<uint8_t>(Bit(immediate, 7) | Bit(ause, 5) | (serviceAction & 0x1F));
    Put16(cdb, 7, parameterListLength);
    return Send("scsiSanitize", cdb, data, parameterListLength, context);
}

// Page control takes bits 7:6 of byte 2 and the page code bits 5:0: control 1 with page 0Dh gives
// 40h | 0Dh = 4Dh. Subpage and parameter pointer stay 0.
int32_t CommandSet_SCSI::scsiLogSense(DataBuffer data, bool ppc, bool saveParameters, uint8_t pageControl,
                                      uint8_t pageCode, uint16_t allocationLength, void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = static_cast<uint8_t>(Bit(ppc, 1) | Bit(saveParameters, 0));
    cdb[2] = static_cast<uint8_t>(((pageControl & 3u) << 6) | (pageCode & 0x3F));
    Put16(cdb, 7, allocationLength);
    return Send("scsiLogSense", cdb, data, allocationLength, context);
}

int32_t CommandSet_SCSI::scsiModeSelect10(DataBuffer data, bool pageFormat, uint8_t byte1Bits,
                                          uint16_t parameterListLength, void* context)
{
    uint8_t cdb[10] = {};
    // The two are combined by OR, so a false pageFormat does not clear bit 4 if byte1Bits already
    // has it.
    cdb[1] = static_cast<uint8_t>(byte1Bits | Bit(pageFormat, 4));
    Put16(cdb, 7, parameterListLength);
    return Send("scsiModeSelect10", cdb, data, parameterListLength, context);
}

// The allocation length limits the reply, which includes the mode parameter header as well as the
// pages. Example for byte 2: control 2 with page 08h gives 80h | 08h = 88h.
int32_t CommandSet_SCSI::scsiModeSense10(DataBuffer data, uint8_t pageCode, uint8_t pageControl, uint8_t subpageCode,
                                         bool disableBlockDescriptors, uint16_t allocationLength, void* context)
{
    uint8_t cdb[10] = {};
    cdb[1] = Bit(disableBlockDescriptors, 3);
    cdb[2] = static_cast<uint8_t>(((pageControl & 3u) << 6) | (pageCode & 0x3F));
    cdb[3] = subpageCode;
    Put16(cdb, 7, allocationLength);
    return Send("scsiModeSense10", cdb, data, allocationLength, context);
}

namespace
{
// READ (32) and WRITE (32): VARIABLE LENGTH with the additional CDB length and service action.
void Variable32(uint8_t* cdb, uint8_t serviceAction, uint8_t accessFlags, uint64_t lba, uint32_t transferLength,
                uint32_t referenceTag, uint16_t applicationTag, uint16_t tagMask)
{
    // Expects a zeroed 32-byte array. Byte 0 is left to Send, and the bytes not written here stay
    // 0.
    cdb[7] = VariableLengthAdditional;
    Put16(cdb, 8, serviceAction);
    cdb[10] = accessFlags;
    Put64(cdb, 12, lba);
    Put32(cdb, 20, referenceTag);
    Put16(cdb, 24, applicationTag);
    Put16(cdb, 26, tagMask);
    // The transfer length ends the CDB in bytes 28 to 31; the callers pass the same value to Send
    // as the block count.
    Put32(cdb, 28, transferLength);
}
} // namespace

int32_t CommandSet_SCSI::scsiRead32(DataBuffer data, uint64_t lba, uint32_t transferLength, uint8_t readProtect,
                                    bool fua, bool fuaNv, uint32_t referenceTag, uint16_t applicationTag,
                                    uint16_t tagMask, void* context)
{
    uint8_t cdb[Variable32CdbLength] = {};
    Variable32(cdb, Read32ServiceAction, AccessFlags(readProtect, fua, fuaNv), lba, transferLength, referenceTag,
               applicationTag, tagMask);
    return Send("scsiRead32", cdb, data, transferLength, context);
}

int32_t CommandSet_SCSI::scsiWrite32(DataBuffer data, uint64_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                                     uint32_t referenceTag, uint16_t applicationTag, uint16_t tagMask, void* context)
{
    uint8_t cdb[Variable32CdbLength] = {};
    Variable32(cdb, Write32ServiceAction, AccessFlags(0, fua, fuaNv), lba, transferLength, referenceTag,
               applicationTag, tagMask);
    return Send("scsiWrite32", cdb, data, transferLength, context);
}

int32_t CommandSet_SCSI::scsiRead16(DataBuffer data, uint64_t lba, uint32_t transferLength, uint8_t readProtect,
                                    bool fua, bool fuaNv, void* context)
{
    return SendAccess("scsiRead16", AccessCdb::Cdb16, data, AccessFlags(readProtect, fua, fuaNv), lba, transferLength,
                      context);
}

// The buffer holds two equal parts: the blocks to compare, then the blocks to write if they match.
int32_t CommandSet_SCSI::scsiCompareAndWrite16(DataBuffer data, uint64_t lba, uint8_t numberOfBlocks, bool fua,
                                               bool fuaNv, uint8_t groupNumber, void* context)
{
    uint8_t cdb[16] = {};
    cdb[1] = AccessFlags(0, fua, fuaNv);
    Put64(cdb, 2, lba);
    cdb[13] = numberOfBlocks;
    cdb[14] = static_cast<uint8_t>(groupNumber & 0x1F);
    // Twice the number in the CDB: 1 block of 512 bytes moves 1024 bytes. The largest value, 255,
    // gives 510, so the product cannot overflow.
    return Send("scsiCompareAndWrite16", cdb, data, 2u * numberOfBlocks, context);
}

int32_t CommandSet_SCSI::scsiWrite16(DataBuffer data, uint64_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                                     void* context)
{
    return SendAccess("scsiWrite16", AccessCdb::Cdb16, data, AccessFlags(0, fua, fuaNv), lba, transferLength, context);
}

int32_t CommandSet_SCSI::scsiSynchronizeCache16(DataBuffer data, void* context)
{
    uint8_t cdb[16] = {};
    return Send("scsiSynchronizeCache16", cdb, data, 0, context);
}

// Serves the generic service action commands in both directions; the builder's row decides which.
// The length is 16 bits wide at byte 12.
int32_t CommandSet_SCSI::SendServiceAction16(const char* builder, DataBuffer data, uint64_t lba,
                                             uint16_t byteTransferLength, bool flag, uint8_t serviceAction,
                                             void* context)
{
    uint8_t cdb[16] = {};
    cdb[1] = static_cast<uint8_t>(serviceAction & 0x1F);
    Put64(cdb, 2, lba);
    Put16(cdb, 12, byteTransferLength);
    cdb[14] = Bit(flag, 0);
    return Send(builder, cdb, data, byteTransferLength, context);
}

int32_t CommandSet_SCSI::scsiServiceActionIn16(DataBuffer data, uint64_t lba, uint16_t byteTransferLength, bool flag,
                                               uint8_t serviceAction, void* context)
{
    return SendServiceAction16("scsiServiceActionIn16", data, lba, byteTransferLength, flag, serviceAction, context);
}

// Does not use SendServiceAction16, because its allocation length is 32 bits wide and starts at
// byte 10 instead of 12.
int32_t CommandSet_SCSI::scsiReadCapacity16(DataBuffer data, uint64_t lba, uint32_t allocationLength, bool pmi,
                                            void* context)
{
    uint8_t cdb[16] = {};
    cdb[1] = ReadCapacity16ServiceAction;
    Put64(cdb, 2, lba);
    Put32(cdb, 10, allocationLength);
    cdb[14] = Bit(pmi, 0);
    return Send("scsiReadCapacity16", cdb, data, allocationLength, context);
}

int32_t CommandSet_SCSI::scsiServiceActionOut16(DataBuffer data, uint64_t lba, uint16_t byteTransferLength, bool flag,
                                                uint8_t serviceAction, void* context)
{
    return SendServiceAction16("scsiServiceActionOut16", data, lba, byteTransferLength, flag, serviceAction, context);
}

// transferLength counts bytes, or units of 512 bytes when increment512 is set. The CDB carries the
// number as given and only the unit passed to Send changes: length 2 with the flag moves 1024
// bytes.
int32_t CommandSet_SCSI::SendSecurityProtocol(const char* builder, DataBuffer data, uint8_t securityProtocol,
                                              uint16_t protocolSpecific, bool increment512, uint32_t transferLength,
                                              uint8_t control, void* context)
{
    uint8_t cdb[12] = {};
    cdb[1] = securityProtocol;
    Put16(cdb, 2, protocolSpecific);
    cdb[4] = Bit(increment512, 7);
    Put32(cdb, 6, transferLength);
    cdb[11] = control;
    return Send(builder, cdb, data, transferLength, context, increment512 ? 512u : 1u);
}

int32_t CommandSet_SCSI::scsiSecurityProtocolIn(DataBuffer data, uint8_t securityProtocol, uint16_t protocolSpecific,
                                                bool increment512, uint32_t transferLength, uint8_t control,
                                                void* context)
{
    return SendSecurityProtocol("scsiSecurityProtocolIn", data, securityProtocol, protocolSpecific, increment512,
                                transferLength, control, context);
}

int32_t CommandSet_SCSI::scsiSecurityProtocolOut(DataBuffer data, uint8_t securityProtocol,
                                                 uint16_t protocolSpecific, bool increment512, uint32_t transferLength,
                                                 uint8_t control, void* context)
{
    return SendSecurityProtocol("scsiSecurityProtocolOut", data, securityProtocol, protocolSpecific, increment512,
                                transferLength, control, context);
}

// Keeps the 32-bit LBA of the 10-byte form but has a 32-bit transfer length, so one command can
// cover more than 65535 blocks.
int32_t CommandSet_SCSI::scsiRead12(DataBuffer data, uint32_t lba, uint32_t transferLength, uint8_t readProtect,
                                    bool fua, bool fuaNv, void* context)
{
    return SendAccess("scsiRead12", AccessCdb::Cdb12, data, AccessFlags(readProtect, fua, fuaNv), lba, transferLength,
                      context);
}

int32_t CommandSet_SCSI::scsiWrite12(DataBuffer data, uint32_t lba, uint32_t transferLength, bool fua, bool fuaNv,
                                     void* context)
{
    return SendAccess("scsiWrite12", AccessCdb::Cdb12, data, AccessFlags(0, fua, fuaNv), lba, transferLength, context);
}

// Same request as the 10-byte form, but with a 32-bit allocation length for lists larger than
// 65535 bytes.
int32_t CommandSet_SCSI::scsiReadDefectData12(DataBuffer data, bool requestPrimary, bool requestGrown,
                                              uint8_t listFormat, uint32_t allocationLength, void* context)
{
    uint8_t cdb[12] = {};
    cdb[1] = DefectListByte(requestPrimary, requestGrown, listFormat);
    Put32(cdb, 6, allocationLength);
    return Send("scsiReadDefectData12", cdb, data, allocationLength, context);
}

// Byte 1 arrives in two parts, which are masked and joined: high part 5 and low part 12h give A0h
// | 12h = B2h. The other bytes go out as given, so the caller answers for opcode and length field.
int32_t CommandSet_SCSI::scsiCommand6(DataBuffer data, uint8_t byte0, uint8_t byte1High3, uint8_t byte1Low5,
                                      uint8_t byte2, uint8_t byte3, uint8_t byte4, uint8_t byte5, uint8_t direction,
                                      void* context)
{
    uint8_t cdb[6] = {byte0, static_cast<uint8_t>(((byte1High3 & 7u) << 5) | (byte1Low5 & 0x1Fu)), byte2, byte3,
                      byte4, byte5};
    return SendGeneric(cdb, sizeof(cdb), direction, data, context);
}

// The array type fixes the CDB length at ten bytes when the call is compiled, and each byte, the
// opcode included, comes from the caller.
int32_t CommandSet_SCSI::scsiCommand10(DataBuffer data, const std::array<uint8_t, 10>& cdb, uint8_t direction,
                                       void* context)
{
    return SendCopy(cdb, direction, data, context);
}

int32_t CommandSet_SCSI::scsiCommand12(DataBuffer data, const std::array<uint8_t, 12>& cdb, uint8_t direction,
                                       void* context)
{
    return SendCopy(cdb, direction, data, context);
}

int32_t CommandSet_SCSI::scsiCommand16(DataBuffer data, const std::array<uint8_t, 16>& cdb, uint8_t direction,
                                       void* context)
{
    return SendCopy(cdb, direction, data, context);
}

} // namespace DeviceManagement

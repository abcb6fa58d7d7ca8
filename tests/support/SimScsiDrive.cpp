/*
 * Plays a SCSI drive in memory. SendOpcodeCore records the command, works out from the CDB how
 * many bytes it declares, and then looks for an answer, first among the scripted replies and then
 * in the stored pages, capacity and medium. The answer's data and sense bytes go back through the
 * caller's buffers, and the sense key decides the returned status unless the reply sets one.
 * blockLength_ ties the parts together: it scales block counts in CDBs, sizes the blocks of the
 * medium and is reported as capacity.
 */
#include "SimScsiDrive.h"

#include <algorithm>
#include <cstring>

#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace QuillonTest
{

using namespace DeviceManagement;

namespace
{

// Big-endian read of up to four bytes; with more, the first ones would be shifted out of the
// 32-bit value. Bytes 12h 34h give 1234h.
uint32_t Be(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

uint64_t Be64(const uint8_t* bytes)
{
    return (static_cast<uint64_t>(Be(bytes, 4)) << 32) | Be(bytes + 4, 4);
}

// Fills from the last byte backwards, so high bytes that do not fit in `count` are dropped. The
// vector must already reach offset + count. 512 in four bytes becomes 00 00 02 00.
void PutBe(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value);
}

// How each operation code declares its transfer.
enum class Length
{
    None,
    Byte4,         // bytes
    Bytes3To4,     // bytes
    Bytes6To8,     // bytes
    Bytes6To9,     // bytes
    Bytes7To8,     // bytes
    Bytes10To13,   // bytes
    Eight,         // READ CAPACITY (10) data
    Blocks6,       // byte 4 blocks, 0 = 256
    Blocks7To8,    // blocks
    Blocks6To9,    // blocks
    Blocks10To13,  // blocks
    Variable32,    // READ/WRITE (32): bytes 28-31 blocks
    CompareWrite,  // twice byte 13 blocks
    Security,      // bytes 6-9, in 512-byte units with INC_512
    Verify,        // none unless BYTCHK asks for data
    Unknown,
};

struct OpcodeLength
{
    uint8_t opcode;
    Length length;
};

// TransferBytes searches this table; an opcode missing here ends up the same as one listed as
// Unknown, with its length left unchecked.
constexpr OpcodeLength Lengths[] = {
    {0x00, Length::None},        {0x01, Length::None},        {0x03, Length::Byte4},
    {0x04, Length::Unknown},     {0x08, Length::Blocks6},     {0x0A, Length::Blocks6},
    {0x12, Length::Bytes3To4},   {0x15, Length::Byte4},       {0x1A, Length::Byte4},
    {0x1B, Length::None},        {0x1D, Length::Bytes3To4},   {0x25, Length::Eight},
    {0x28, Length::Blocks7To8},  {0x2A, Length::Blocks7To8},  {0x2F, Length::Verify},
    {0x35, Length::None},        {0x37, Length::Bytes7To8},   {0x3B, Length::Bytes6To8},
    {0x3C, Length::Bytes6To8},   {0x3E, Length::Bytes7To8},   {0x3F, Length::Bytes7To8},
    {0x42, Length::Bytes7To8},   {0x48, Length::Bytes7To8},   {0x4D, Length::Bytes7To8},
    {0x55, Length::Bytes7To8},   {0x5A, Length::Bytes7To8},   {0x5E, Length::Bytes7To8},
    {0x5F, Length::Bytes7To8},   {0x7F, Length::Variable32},  {0x88, Length::Blocks10To13},
    {0x89, Length::CompareWrite},{0x8A, Length::Blocks10To13},{0x91, Length::None},
    {0x9E, Length::Bytes10To13}, {0x9F, Length::Bytes10To13}, {0xA0, Length::Bytes6To9},
    {0xA2, Length::Security},    {0xA8, Length::Blocks6To9},  {0xAA, Length::Blocks6To9},
    {0xB5, Length::Security},    {0xB7, Length::Bytes6To9},
};

// 7Fh is in neither list because its opcode does not tell a read from a write; the callers look at
// the service action in byte 9 instead.
constexpr uint8_t MediaReads[] = {0x08, 0x28, 0x88, 0xA8};
constexpr uint8_t MediaWrites[] = {0x0A, 0x2A, 0x8A, 0xAA};

template <size_t N>
bool In(const uint8_t (&codes)[N], uint8_t code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Expects a media read or write opcode, so the default case stands for the 16-byte forms with the
// address in bytes 2-9. In the 6-byte forms the address has 21 bits: byte 1 = 01h and bytes 2-3 =
// 00 10h give block 10010h.
uint64_t MediaLba(const uint8_t* cdb)
{
    switch (cdb[0])
    {
    case 0x08:
    case 0x0A:
        return (static_cast<uint64_t>(cdb[1] & 0x1F) << 16) | Be(cdb + 2, 2);
    case 0x28:
    case 0x2A:
    case 0xA8:
    case 0xAA:
        return Be(cdb + 2, 4);
    case 0x7F:
        return Be64(cdb + 12);
    default:
        return Be64(cdb + 2);
    }
}

} // namespace

SimScsiReply SimScsiReply::Good(std::vector<uint8_t> bytes)
{
    SimScsiReply reply;
    reply.data = std::move(bytes);
    return reply;
}

// Leaves the status unset, so SendOpcodeCore derives it from the sense key: key 05h becomes 131,
// key 01h still counts as success.
SimScsiReply SimScsiReply::CheckCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq, bool descriptor)
{
    SimScsiReply reply;
    if (descriptor)
    {
        reply.sense = std::vector<uint8_t>(8, 0);
        reply.sense[0] = 0x72;
        reply.sense[1] = static_cast<uint8_t>(senseKey & 0x0F);
        reply.sense[2] = asc;
        reply.sense[3] = ascq;
    }
    else
    {
        reply.sense = std::vector<uint8_t>(18, 0);
        reply.sense[0] = 0x70;
        reply.sense[2] = static_cast<uint8_t>(senseKey & 0x0F);
        // Additional sense length: the bytes that follow byte 7, here 18 - 8 = 10.
        reply.sense[7] = 10;
        reply.sense[12] = asc;
        reply.sense[13] = ascq;
    }
    return reply;
}

// With a non-zero status and no sense bytes, SendOpcodeCore returns before it touches the caller's
// data or sense buffer.
SimScsiReply SimScsiReply::Fail(int32_t status)
{
    SimScsiReply reply;
    reply.status = status;
    return reply;
}

SimScsiDrive::SimScsiDrive(const std::string& devicePath) : SimulatedDrive(CPType::SCSI, "SCSI", devicePath)
{
}

void SimScsiDrive::AddReply(const SimScsiMatch& match, const SimScsiReply& reply, bool once)
{
    replies_.push_back(Entry{match, reply, once});
}

void SimScsiDrive::SetInquiry(std::vector<uint8_t> data)
{
    inquiry_ = std::move(data);
}

void SimScsiDrive::SetVpdPage(uint8_t page, std::vector<uint8_t> data)
{
    vpd_[page] = std::move(data);
}

// The block length must not be zero: BuiltInReply divides by it and WriteMedium advances by it.
void SimScsiDrive::SetCapacity(uint64_t lastLba, uint32_t blockLength)
{
    lastLba_ = lastLba;
    blockLength_ = blockLength;
}

void SimScsiDrive::SetLogPage(uint8_t page, std::vector<uint8_t> data)
{
    logPages_[page] = std::move(data);
}

void SimScsiDrive::SetModePage(uint8_t page, std::vector<uint8_t> data)
{
    modePages_[page] = std::move(data);
}

// The medium is sparse: a block that was not written has no map entry and reads as zeros.
std::vector<uint8_t> SimScsiDrive::ReadMedium(uint64_t lba, uint32_t blocks) const
{
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks) * blockLength_, 0);
    for (uint32_t i = 0; i < blocks; ++i)
    {
        auto found = medium_.find(lba + i);
        if (found != medium_.end())
            std::copy(found->second.begin(), found->second.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * blockLength_));
    }
    return bytes;
}

// Splits the payload into whole blocks and pads the last one with zeros. 700 bytes at 512 per
// block fill block lba and put 188 bytes and 324 zeros in lba + 1.
void SimScsiDrive::WriteMedium(uint64_t lba, const uint8_t* bytes, uint32_t length)
{
    for (uint32_t offset = 0; offset < length; offset += blockLength_, ++lba)
    {
        std::vector<uint8_t> block(blockLength_, 0);
        std::memcpy(block.data(), bytes + offset, std::min(blockLength_, length - offset));
        medium_[lba] = std::move(block);
    }
}

uint32_t SimScsiDrive::TransferBytes(const uint8_t* cdb, uint8_t length, uint32_t blockLength, bool& known)
{
    known = true;
    if (!cdb || length == 0)
    {
        known = false;
        return 0;
    }
    Length rule = Length::Unknown;
    for (const OpcodeLength& entry : Lengths)
        if (entry.opcode == cdb[0])
            rule = entry.length;
    auto byteAt = [&](int index) -> const uint8_t* { return index < length ? cdb + index : nullptr; };
    // A field that runs past the end of the CDB counts as 0 instead of being read out of bounds.
    auto field = [&](int first, int count) -> uint32_t {
        return first + count <= length ? Be(cdb + first, count) : 0;
    };
    switch (rule)
    {
    case Length::None:
        return 0;
    case Length::Byte4:
        return field(4, 1);
    case Length::Bytes3To4:
        return field(3, 2);
    case Length::Bytes6To8:
        return field(6, 3);
    case Length::Bytes6To9:
        return field(6, 4);
    case Length::Bytes7To8:
        return field(7, 2);
    case Length::Bytes10To13:
        return field(10, 4);
    case Length::Eight:
        return 8;
    case Length::Blocks6:
    {
        // In the 6-byte READ and WRITE a count of 0 means 256 blocks, so with 512-byte blocks it
        // declares 131072 bytes. In the longer forms 0 really is no transfer.
        const uint32_t blocks = field(4, 1);
        return (blocks ? blocks : 256u) * blockLength;
    }
    case Length::Blocks7To8:
        return field(7, 2) * blockLength;
    case Length::Blocks6To9:
        return field(6, 4) * blockLength;
    case Length::Blocks10To13:
        return field(10, 4) * blockLength;
    case Length::Variable32:
        return field(28, 4) * blockLength;
    case Length::CompareWrite:
        // The host sends the data to compare followed by the data to write, so 2 blocks of 512
        // bytes move 2048 bytes.
        return 2 * field(13, 1) * blockLength;
    case Length::Security:
    {
        const uint8_t* inc = byteAt(4);
        // A length field of 2 means 1024 bytes with the INC_512 bit set and 2 bytes without it.
        return field(6, 4) * ((inc && (*inc & 0x80)) ? 512u : 1u);
    }
    case Length::Verify:
    {
        const uint8_t* byte1 = byteAt(1);
        // With both BYTCHK bits clear the drive verifies by itself and no data moves, although
        // bytes 7-8 still hold a block count.
        return (byte1 && (*byte1 & 0x06)) ? field(7, 2) * blockLength : 0;
    }
    case Length::Unknown:
        break;
    }
    known = false;
    return 0;
}

std::optional<SimScsiReply> SimScsiDrive::TakeReply(const uint8_t* cdb)
{
    // Walks from the back so that a newer reply hides an older one for the same command; a
    // one-time reply uncovers the older one again once it is used.
    for (auto entry = replies_.rbegin(); entry != replies_.rend(); ++entry)
    {
        const SimScsiMatch& match = entry->match;
        if (match.opcode != cdb[0])
            continue;
        if (match.page >= 0)
        {
            // LOG SENSE and MODE SENSE keep the page control in the top two bits of byte 2, so 4Dh
            // there still matches page 0Dh. INQUIRY uses the whole byte.
            const int page = cdb[0] == 0x12 ? cdb[2] : (cdb[2] & 0x3F);
            if (page != match.page)
                continue;
        }
        if (match.serviceAction >= 0 && match.serviceAction != (cdb[1] & 0x1F))
            continue;
        // Copied out first, since the erase below destroys the entry.
        SimScsiReply reply = entry->reply;
        // erase needs a forward iterator, and base() of a reverse iterator points one element
        // further on; stepping once before base() lands on this entry.
        if (entry->once)
            replies_.erase(std::next(entry).base());
        return reply;
    }
    return std::nullopt;
}

// Needs received.expectedLength filled in already, as media reads take their block count from it.
// Empty data with no sense is a success, which the caller sees as zeros.
SimScsiReply SimScsiDrive::BuiltInReply(const uint8_t* cdb, const SimCommand& received)
{
    SimScsiReply reply;
    switch (cdb[0])
    {
    case 0x12: // INQUIRY
        if (cdb[1] & 0x01)
        {
            // The lookup comes before operator[], which would otherwise add an empty page and make
            // it look supported next time.
            if (!vpd_.count(cdb[2]))
                return SimScsiReply::CheckCondition(0x05, 0x24, 0x00); // INVALID FIELD IN CDB
            reply.data = vpd_[cdb[2]];
        }
        else
        {
            reply.data = inquiry_;
        }
        return reply;
    case 0x25: // READ CAPACITY (10)
        reply.data = std::vector<uint8_t>(8, 0);
        // A last block above 32 bits is reported as FFFFFFFFh, which tells the host to ask READ
        // CAPACITY (16).
        PutBe(reply.data, 0, lastLba_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : lastLba_, 4);
        PutBe(reply.data, 4, blockLength_, 4);
        return reply;
    case 0x9E: // SERVICE ACTION IN (16)
        if ((cdb[1] & 0x1F) == 0x10)
        {
            reply.data = std::vector<uint8_t>(32, 0);
            PutBe(reply.data, 0, lastLba_, 8);
            PutBe(reply.data, 8, blockLength_, 4);
        }
        return reply;
    case 0x4D: // LOG SENSE
        // Unlike a missing VPD page, a missing log or mode page is no error here: the reply stays
        // empty and successful.
        if (logPages_.count(cdb[2] & 0x3F))
            reply.data = logPages_[cdb[2] & 0x3F];
        return reply;
    case 0x5A: // MODE SENSE (10)
        if (modePages_.count(cdb[2] & 0x3F))
            reply.data = modePages_[cdb[2] & 0x3F];
        return reply;
    default:
        break;
    }
    // Turns the declared bytes back into blocks: 4096 / 512 reads 8 blocks.
    if (In(MediaReads, cdb[0]) || (cdb[0] == 0x7F && cdb[9] == 0x09))
        reply.data = ReadMedium(MediaLba(cdb), received.expectedLength / blockLength_);
    return reply;
}

int32_t SimScsiDrive::SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                                     uint8_t protocolFlags, DataBuffer data)
{
    const bool dataOut = ProtocolFlags::Direction(protocolFlags) == ProtocolFlags::DataOut;
    // At least six bytes are required, so TakeReply can read bytes 0-2 without a length check.
    const bool isScsi = command && commandLength >= 6 && commandLength <= 32;
    // Recorded before any check, so refused and failed commands show up in the history too. The
    // watcher runs inside this call, early enough to add a reply for this very command, but
    // expectedLength is not filled in yet.
    SimCommand& received = Record(isScsi ? SimRoute::Scsi : SimRoute::Other, command, commandLength, response,
                                  responseLength, protocolFlags, data, dataOut);
    if (!isScsi)
    {
        received.expectedKnown = false;
        return TransferMismatch;
    }
    const auto* cdb = static_cast<const uint8_t*>(command);
    bool known = true;
    received.expectedLength = TransferBytes(cdb, commandLength, blockLength_, known);
    received.expectedKnown = known;

    CommandImage& sent = LastCommandImage();
    std::memcpy(sent.data(), cdb, std::min<size_t>(commandLength, sent.size()));

    // Comes before TakeReply, so neither a planned failure nor a refused transfer uses up a
    // one-time reply; a retry still gets it.
    if (const int32_t planned = TakePlannedFailure())
        return planned;
    if (!TransferAccepted(received))
        return TransferMismatch;

    std::optional<SimScsiReply> scripted = TakeReply(cdb);
    SimScsiReply reply = scripted ? *scripted : BuiltInReply(cdb, received);
    // A failing status that comes with sense bytes goes on, so that the caller receives the sense.
    if (reply.status && *reply.status != 0 && reply.sense.empty())
        return *reply.status;

    // Cleared first so no old bytes survive a short reply: 36 bytes into a 96-byte buffer leave 60
    // zeros. A longer reply is cut to the buffer.
    if (ProtocolFlags::Direction(protocolFlags) == ProtocolFlags::DataIn && data.Data())
    {
        std::memset(data.Data(), 0, data.Length());
        std::copy_n(reply.data.begin(), std::min<size_t>(reply.data.size(), data.Length()), data.Data());
    }
    if (dataOut && data.Data())
    {
        if (In(MediaWrites, cdb[0]) || (cdb[0] == 0x7F && cdb[9] == 0x0B))
            WriteMedium(MediaLba(cdb), data.Data(), data.Length());
        // Keyed by the 24-bit buffer offset, so a second piece at the same offset replaces the
        // first. Bytes 00 80 00h give offset 8000h.
        if (cdb[0] == 0x3B)
            writeBuffer_[Be(cdb + 3, 3)] = std::vector<uint8_t>(data.Data(), data.Data() + data.Length());
    }

    auto* sense = static_cast<uint8_t*>(response);
    if (sense && responseLength)
    {
        std::memset(sense, 0, responseLength);
        std::copy_n(reply.sense.begin(), std::min<size_t>(reply.sense.size(), responseLength), sense);
        CommandImage& image = LastResponseImage();
        std::memcpy(image.data(), sense, std::min<size_t>(responseLength, image.size()));
    }
    if (reply.status)
        return *reply.status;
    if (reply.sense.empty())
        return 0;
    // Descriptor sense holds the key in byte 1, fixed sense in byte 2. Keys 0 and 1 report a
    // completed command, so they return 0.
    const uint8_t key = reply.sense[0] == 0x72 ? (reply.sense[1] & 0x0F) : (reply.sense[2] & 0x0F);
    return key <= 1 ? 0 : 131;
}

// Allocates the copy with new and keeps no pointer to it. Replies, pages and medium are copied by
// value, so later changes on one drive do not reach the other; command history and write buffer
// pieces start empty.
CommandPath* SimScsiDrive::Clone() const
{
    auto* clone = new SimScsiDrive(GetDevicePath());
    CopyConfigurationTo(*clone);
    clone->replies_ = replies_;
    clone->inquiry_ = inquiry_;
    clone->vpd_ = vpd_;
    clone->logPages_ = logPages_;
    clone->modePages_ = modePages_;
    clone->medium_ = medium_;
    clone->lastLba_ = lastLba_;
    clone->blockLength_ = blockLength_;
    return clone;
}

} // namespace QuillonTest

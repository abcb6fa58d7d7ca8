/*
 * Plays an ATA drive in memory. SendOpcodeCore records each command, works out how many bytes it
 * should move, and lets planned failures and the transfer check stop it. It then takes a scripted
 * reply, or a built-in one made from the stored pages, logs and medium. Register blocks travel
 * both ways: the command buffer holds the current registers and the response buffer the previous
 * ones, and both are overwritten with the result. Media writes store sectors that later media
 * reads return.
 */
#include "SimAtaDrive.h"

#include <algorithm>
#include <cstring>

#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/ProtocolFlags.h"

namespace QuillonTest
{

using namespace DeviceManagement;

namespace
{

constexpr uint32_t Block = 512;
constexpr uint8_t StatusReady = 0x50; // DRDY and DSC
constexpr uint8_t StatusError = 0x51;

// Media commands count logical sectors; every other data command 512-byte blocks.
constexpr uint8_t MediaReads[] = {0x20, 0x24, 0x29, 0xC4, 0xC8, 0x25, 0x82, 0x83, 0x60};
constexpr uint8_t MediaWrites[] = {0x30, 0x34, 0x39, 0xC5, 0xCE, 0xCA, 0x35, 0x3D, 0x61};
// Block count in Count 7:0 and LBA 7:0.
constexpr uint8_t SixteenBitBlockCount[] = {0x92, 0x93, 0x5C, 0x5D, 0x5E, 0x5F};

template <size_t N>
bool In(const uint8_t (&codes)[N], uint8_t code)
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Joins the address from its registers. With 48 bits, 0x12345678 has 78h, 56h and 34h in the
// current registers and 12h in the previous LBA low. With 28 bits, bits 27:24 come from the low
// half of Device and the previous registers are ignored.
uint64_t Lba(const AtaTaskfile& current, const AtaTaskfile& previous, bool lba48)
{
    uint64_t lba = current.LbaLow | (static_cast<uint64_t>(current.LbaMid) << 8) |
                   (static_cast<uint64_t>(current.LbaHigh) << 16);
    if (lba48)
        lba |= (static_cast<uint64_t>(previous.LbaLow) << 24) | (static_cast<uint64_t>(previous.LbaMid) << 32) |
               (static_cast<uint64_t>(previous.LbaHigh) << 40);
    else
        lba |= static_cast<uint64_t>(current.Device & 0x0F) << 24;
    return lba;
}

// The inverse of Lba(). The 28-bit form keeps the upper half of Device, drops address bits above
// 27 and leaves the previous registers as they were.
void PutLba(uint64_t lba, bool lba48, AtaTaskfile& current, AtaTaskfile& previous)
{
    current.LbaLow = static_cast<uint8_t>(lba);
    current.LbaMid = static_cast<uint8_t>(lba >> 8);
    current.LbaHigh = static_cast<uint8_t>(lba >> 16);
    if (lba48)
    {
        previous.LbaLow = static_cast<uint8_t>(lba >> 24);
        previous.LbaMid = static_cast<uint8_t>(lba >> 32);
        previous.LbaHigh = static_cast<uint8_t>(lba >> 40);
    }
    else
    {
        current.Device = static_cast<uint8_t>((current.Device & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

// Returns everything from the offset on, not just one page; the caller's buffer length does the
// cutting. An offset at or past the end gives no bytes, which the host sees as zeros.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset >= bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
}

} // namespace

SimAtaReply SimAtaReply::Data(std::vector<uint8_t> bytes)
{
    SimAtaReply reply;
    reply.data = std::move(bytes);
    return reply;
}

// The error value goes into Features because the error register shares that position on return.
// Status 51h has the error bit set, so SendOpcodeCore returns 130 without an explicit status here.
SimAtaReply SimAtaReply::Abort(uint8_t error)
{
    SimAtaReply reply;
    AtaTaskfile current;
    current.Features = error;
    current.Device = 0x40;
    current.Command = StatusError;
    reply.current = current;
    return reply;
}

SimAtaReply SimAtaReply::Registers(const AtaTaskfile& current, const AtaTaskfile& previous)
{
    SimAtaReply reply;
    reply.current = current;
    reply.previous = previous;
    return reply;
}

// A nonzero status without registers ends the command before the data buffer or the caller's
// registers are touched.
SimAtaReply SimAtaReply::Fail(int32_t status)
{
    SimAtaReply reply;
    reply.status = status;
    return reply;
}

SimAtaDrive::SimAtaDrive(const std::string& devicePath) : SimulatedDrive(CPType::ATA, "ATA over SCSI", devicePath)
{
}

void SimAtaDrive::AddReply(const SimAtaMatch& match, const SimAtaReply& reply, bool once)
{
    // Order matters: TakeReply searches from the back, so a newer entry hides older ones that
    // match the same command.
    replies_.push_back(Entry{match, reply, once});
}

void SimAtaDrive::SetIdentify(std::vector<uint8_t> page)
{
    identify_ = std::move(page);
}

void SimAtaDrive::SetSmartData(std::vector<uint8_t> page)
{
    smartData_ = std::move(page);
}

void SimAtaDrive::SetSmartThresholds(std::vector<uint8_t> page)
{
    smartThresholds_ = std::move(page);
}

void SimAtaDrive::SetSmartLog(uint8_t address, std::vector<uint8_t> pages)
{
    smartLogs_[address] = std::move(pages);
}

void SimAtaDrive::SetGeneralLog(uint8_t address, std::vector<uint8_t> pages)
{
    // The pages lie back to back, 512 bytes each, so page n starts at n * 512. Setting an address
    // again replaces its log.
    generalLogs_[address] = std::move(pages);
}

std::vector<uint8_t> SimAtaDrive::ReadMedium(uint64_t lba, uint32_t sectors) const
{
    std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * sectorSize_, 0);
    // The medium is sparse: sectors that were never written have no entry and read as zeros.
    for (uint32_t i = 0; i < sectors; ++i)
    {
        auto found = medium_.find(lba + i);
        if (found != medium_.end())
            std::copy(found->second.begin(), found->second.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * sectorSize_));
    }
    return bytes;
}

void SimAtaDrive::WriteMedium(uint64_t lba, const std::vector<uint8_t>& bytes)
{
    // Whole sectors are replaced. With 512-byte sectors, 700 bytes at LBA 10 fill sector 10 and
    // put 188 bytes followed by zeros into sector 11.
    for (size_t offset = 0; offset < bytes.size(); offset += sectorSize_, ++lba)
    {
        std::vector<uint8_t> sector(sectorSize_, 0);
        const size_t count = std::min<size_t>(sectorSize_, bytes.size() - offset);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + count), sector.begin());
        medium_[lba] = std::move(sector);
    }
}

uint32_t SimAtaDrive::TransferBytes(const AtaTaskfile& current, const AtaTaskfile& previous, uint8_t protocolFlags,
                                    uint32_t sectorSize)
{
    const uint8_t direction = ProtocolFlags::Direction(protocolFlags);
    if (direction != ProtocolFlags::DataIn && direction != ProtocolFlags::DataOut)
        return 0;
    const bool lba48 = (protocolFlags & ProtocolFlags::Lba48) != 0;
    const uint8_t code = current.Command;
    // LBA low is the high byte of the count here: LBA low 1 with Count 0 is 256 blocks, 131072
    // bytes. A count of 0 means no data, unlike the commands below.
    if (In(SixteenBitBlockCount, code))
        return ((static_cast<uint32_t>(current.LbaLow) << 8) | current.Count) * Block;
    // The queued commands carry their sector count in Features, with 0 standing for 65536.
    if (code == 0x60 || code == 0x61)
    {
        const uint32_t blocks = (static_cast<uint32_t>(previous.Features) << 8) | current.Features;
        return (blocks ? blocks : 65536u) * sectorSize;
    }
    const uint32_t count = lba48 ? ((static_cast<uint32_t>(previous.Count) << 8) | current.Count) : current.Count;
    // A count of 0 means the maximum, 256 sectors in 28-bit and 65536 in 48-bit commands. With
    // 4096-byte sectors, a count of 8 is 32768 bytes for media command 25h but 4096 bytes for log
    // command 2Fh.
    const uint32_t blocks = count ? count : (lba48 ? 65536u : 256u);
    const bool media = In(MediaReads, code) || In(MediaWrites, code);
    return blocks * (media ? sectorSize : Block);
}

std::optional<SimAtaReply> SimAtaDrive::TakeReply(const AtaTaskfile& current)
{
    // Newest first, so a one-time reply added over a permanent one is used once and then uncovers
    // it.
    for (auto entry = replies_.rbegin(); entry != replies_.rend(); ++entry)
    {
        const SimAtaMatch& match = entry->match;
        if (match.command != current.Command)
            continue;
        // A negative value in the match accepts any register value.
        if (match.features >= 0 && match.features != current.Features)
            continue;
        if (match.lbaLow >= 0 && match.lbaLow != current.LbaLow)
            continue;
        // Copied before the erase, which destroys the entry. A reverse iterator's base() points
        // one element further on, so it is advanced first to erase the entry that matched.
        SimAtaReply reply = entry->reply;
        if (entry->once)
            replies_.erase(std::next(entry).base());
        return reply;
    }
    return std::nullopt;
}

SimAtaReply SimAtaDrive::BuiltInReply(const AtaTaskfile& current, const AtaTaskfile& previous, uint8_t flags,
                                      const SimCommand& received)
{
    SimAtaReply reply;
    const bool lba48 = (flags & ProtocolFlags::Lba48) != 0;
    const uint8_t code = current.Command;
    switch (code)
    {
    case 0xEC: // IDENTIFY DEVICE
        reply.data = identify_;
        return reply;
    // A subcommand or log address without stored data still succeeds, and the host gets zeros.
    // count() is asked before the subscript so that a lookup does not create an empty log.
    case 0xB0: // SMART
        if (current.Features == 0xD0)
            reply.data = smartData_;
        else if (current.Features == 0xD1)
            reply.data = smartThresholds_;
        else if (current.Features == 0xD5 && smartLogs_.count(current.LbaLow))
            reply.data = smartLogs_[current.LbaLow];
        return reply;
    case 0x2F: // READ LOG EXT
    case 0x47: // READ LOG DMA EXT
        if (generalLogs_.count(current.LbaLow))
        {
            // Page number 7:0 in LBA 15:8, 15:8 in LBA 39:32 (the previous LBA mid).
            const size_t page = current.LbaMid | (static_cast<size_t>(previous.LbaMid) << 8);
            // LBA mid 02h with previous LBA mid 01h is page 258, offset 132096.
            reply.data = Slice(generalLogs_[current.LbaLow], page * Block);
        }
        return reply;
    case 0xE5: // CHECK POWER MODE
    {
        // The power mode is returned in the Count register, so this reply needs registers and no
        // data.
        AtaTaskfile returned = current;
        returned.Features = 0;
        returned.Count = powerMode_;
        returned.Command = StatusReady;
        reply.current = returned;
        reply.previous = previous;
        return reply;
    }
    case 0xF8: // READ NATIVE MAX ADDRESS
    case 0x27: // READ NATIVE MAX ADDRESS EXT
    case 0x78: // ACCESSIBLE MAX ADDRESS CONFIGURATION
        // 78h reports the address only with Features 0. Its other subcommands get the empty reply
        // and complete normally. F8h is the one 28-bit command of the three, so it returns only
        // bits 27:0 of nativeMax_.
        if (code != 0x78 || current.Features == 0x00)
        {
            AtaTaskfile returned = current;
            AtaTaskfile returnedPrevious = previous;
            returned.Features = 0;
            returned.Command = StatusReady;
            PutLba(nativeMax_, code != 0xF8, returned, returnedPrevious);
            reply.current = returned;
            reply.previous = returnedPrevious;
        }
        return reply;
    default:
        break;
    }
    // The expected length was derived from the same registers, so dividing it by the sector size
    // gives the sector count, including the case where 0 means the maximum. Commands not handled
    // above return an empty reply, which completes as a success.
    if (In(MediaReads, code) && received.expectedLength)
        reply.data = ReadMedium(Lba(current, previous, lba48), received.expectedLength / sectorSize_);
    return reply;
}

int32_t SimAtaDrive::SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                                    uint8_t protocolFlags, DataBuffer data)
{
    // Both buffers must be exactly one register block. Anything else is recorded as a non-ATA
    // command, marked as having no known length, and refused.
    const bool isAta = command && response && commandLength == sizeof(AtaTaskfile) &&
                       responseLength == sizeof(AtaTaskfile);
    const bool dataOut = ProtocolFlags::Direction(protocolFlags) == ProtocolFlags::DataOut;
    SimCommand& received = Record(isAta ? SimRoute::Ata : SimRoute::Other, command, commandLength, response,
                                  responseLength, protocolFlags, data, dataOut);
    if (!isAta)
    {
        received.expectedKnown = false;
        return TransferMismatch;
    }
    auto& current = *static_cast<AtaTaskfile*>(command);
    auto& previous = *static_cast<AtaTaskfile*>(response);
    received.expectedLength = TransferBytes(current, previous, protocolFlags, sectorSize_);

    CommandImage& sent = LastCommandImage();
    // Saved now because `current` and `previous` refer to the caller's buffers, which receive the
    // result further down.
    std::memcpy(sent.data(), &current, sizeof(AtaTaskfile));
    std::memcpy(sent.data() + sizeof(AtaTaskfile), &previous, sizeof(AtaTaskfile));

    // Comes after recording, so failed commands are still seen by the test, and before TakeReply,
    // so they do not use up a one-time reply.
    if (const int32_t planned = TakePlannedFailure())
        return planned;
    if (!TransferAccepted(received))
        return TransferMismatch;

    std::optional<SimAtaReply> scripted = TakeReply(current);
    SimAtaReply reply = scripted ? *scripted : BuiltInReply(current, previous, protocolFlags, received);
    if (reply.status && *reply.status != 0 && !reply.current)
        return *reply.status; // the transport failed; nothing came back

    if (ProtocolFlags::Direction(protocolFlags) == ProtocolFlags::DataIn && data.Data())
    {
        // Cleared first so that a reply shorter than the buffer leaves zeros rather than old
        // contents; a longer reply is cut to the buffer.
        std::memset(data.Data(), 0, data.Length());
        std::copy_n(reply.data.begin(), std::min<size_t>(reply.data.size(), data.Length()), data.Data());
    }
    // Has to run before the registers are overwritten below, since the address is read from them.
    if (dataOut && In(MediaWrites, current.Command) && data.Data())
        WriteMedium(Lba(current, previous, (protocolFlags & ProtocolFlags::Lba48) != 0),
                    std::vector<uint8_t>(data.Data(), data.Data() + data.Length()));

    // Without scripted registers the host gets its own back, with the error cleared and the status
    // ready.
    AtaTaskfile returned = current;
    returned.Features = 0;
    returned.Command = StatusReady;
    if (reply.current)
        returned = *reply.current;
    const AtaTaskfile returnedPrevious = reply.previous ? *reply.previous : previous;
    current = returned;
    previous = returnedPrevious;

    CommandImage& image = LastResponseImage();
    image.fill(0);
    std::memcpy(image.data(), &returned, sizeof(AtaTaskfile));
    std::memcpy(image.data() + sizeof(AtaTaskfile), &returnedPrevious, sizeof(AtaTaskfile));
    // Set from every returned status, so a later command without the fault bit clears it.
    SetDeviceFault((returned.Command & AtaTaskfile::StatusDf) != 0);
    // An explicit status wins over the registers. Otherwise an error or busy bit gives 130, as for
    // status 51h, and 50h gives 0.
    if (reply.status)
        return *reply.status;
    return (returned.Command & (AtaTaskfile::StatusErr | AtaTaskfile::StatusBsy)) ? 130 : 0;
}

// The clone starts with the same medium and unused replies, and each drive then changes its own
// copies: a one-time reply can be taken once from each. A member added to the class must be copied
// here too, or clones fall back to its default. The object comes from new, so it must be deleted
// by whoever receives it.
CommandPath* SimAtaDrive::Clone() const
{
    auto* clone = new SimAtaDrive(GetDevicePath());
    CopyConfigurationTo(*clone);
    clone->replies_ = replies_;
    clone->smartLogs_ = smartLogs_;
    clone->generalLogs_ = generalLogs_;
    clone->medium_ = medium_;
    clone->identify_ = identify_;
    clone->smartData_ = smartData_;
    clone->smartThresholds_ = smartThresholds_;
    clone->nativeMax_ = nativeMax_;
    clone->powerMode_ = powerMode_;
    clone->sectorSize_ = sectorSize_;
    return clone;
}

} // namespace QuillonTest

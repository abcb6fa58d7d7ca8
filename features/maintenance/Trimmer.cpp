/*
 * Cuts LBA ranges into pieces, packs them into one reused buffer in the layout of the drive's
 * protocol, and sends that buffer each time it is full. SendTrims picks the protocol; each
 * SendTrims_ function then sizes its buffer and gives Pack two lambdas, one that writes an entry
 * and one that sends. Pack owns the entry index and the clearing of the buffer, so the lambdas
 * rely on it to keep the index below the entry count the buffer was sized for. No state outlives a
 * call.
 */
#include "features/maintenance/Trimmer.h"

#include <algorithm>
#include <cstring>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/NvmeCompletion.h"

namespace
{
using DeviceManagement::DataBuffer;
using DeviceManagement::Device;
namespace DevAttr = DeviceManagement::DevAttr;
namespace CSType = DeviceManagement::CSType;

const char* const SourceName = "Trimmer";
constexpr int64_t LargeDriveLba = 0x0FFFFFFF;
constexpr uint64_t AtaLbaLimit = 1ull << 48;

// Writes the low `bytes` bytes of the value, highest first: 0x1234 with bytes = 2 gives 12 34.
// Higher bits are dropped, so the caller must pass a value that fits.
void PutBigEndian(uint8_t* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Drives below 0FFFFFFFh (or without a known maximum) take the 28-bit trim command.
bool UsesLba48(const Device* device)
{
    const Attribute* maximum = device->FindAttribute(DevAttr::MaximumLBA.GetName());
    if (maximum == nullptr || maximum->GetSize() == 0)
        return false;
    return maximum->GetInt64() >= LargeDriveLba;
}

uint32_t SectorBytes(const Device* device)
{
    // The fallback also keeps the divisor in SendTrims_SCSI's rounding from being zero.
    const uint32_t size = device->GetUInt32Attribute(DevAttr::SectorSize);
    return size != 0 ? size : 512;
}

// The packing loop every protocol shares: write each piece as the next entry, send when the
// buffer holds `perCommand` entries, send the rest at the end.
template <class Write, class Send>
int32_t Pack(const std::vector<TrimRange>& ranges, uint32_t perCommand, std::vector<uint8_t>& buffer, Write write,
             Send send, int32_t failure)
{
    // `perCommand` must be at least 1, which every caller ensures. With 130 pieces and 64 per
    // command, the sends carry 64, 64 and 2 entries.
    uint32_t index = 0;
    for (const TrimRange& piece : Trimmer::Pieces(ranges))
    {
        write(index, piece);
        if (++index == perCommand)
        {
            if (!send(index))
                return failure;
            // Clearing matters for a short last command: ATA sends the whole buffer, so entries
            // left from the previous command would be trimmed again.
            std::fill(buffer.begin(), buffer.end(), 0);
            index = 0;
        }
    }
    if (index > 0 && !send(index))
        return failure;
    return Status::Success;
}
} // namespace

namespace Trimmer
{

std::vector<TrimRange> Pieces(const std::vector<TrimRange>& ranges)
{
    std::vector<TrimRange> pieces;
    for (const TrimRange& range : ranges)
    {
        uint64_t start = range.startLba;
        uint64_t left = range.count;
        // A count of 0 yields no piece. Start 1000 with count 150000 gives (1000, 65535), (66535,
        // 65535) and (132070, 18930).
        while (left > 0)
        {
            const uint64_t length = std::min(left, MaximumPiece);
            pieces.push_back({start, length});
            start += length;
            left -= length;
        }
    }
    return pieces;
}

uint32_t AtaBlocksPerCommand(const Device* device)
{
    uint32_t blocks = std::max<uint32_t>(device->GetUInt16Attribute(DevAttr::TrimSize), 1);
    // SendTrimBlock_ATA casts the count to 8 bits for this command, where 256 would turn into 0.
    if (!UsesLba48(device))
        blocks = std::min<uint32_t>(blocks, 0xFF);
    return blocks;
}

uint32_t UnmapDescriptorsPerCommand(const Device* device)
{
    if (device->HasCommandSet(CSType::NVME))
        return 256;
    const uint32_t trimSize = device->GetUInt16Attribute(DevAttr::TrimSize);
    if (trimSize == 0)
        return 1;
    const uint64_t bytes = static_cast<uint64_t>(trimSize) * SectorBytes(device);
    // The guard prevents unsigned wraparound in the subtraction. One 512-byte sector gives (512 -
    // 13) / 16 = 31 descriptors.
    const uint64_t descriptors = bytes > 13 ? (bytes - 13) / UnmapDescriptorBytes : 1;
    // The parameter list length is a 16-bit field.
    const uint64_t fit = (0xFFFF - UnmapHeaderBytes - UnmapTrailerBytes) / UnmapDescriptorBytes;
    // The upper bound is 65524 / 16 = 4095 descriptors, a list of 65531 bytes. The lower bound
    // keeps Pack from getting 0 when the space is too small for one descriptor.
    return static_cast<uint32_t>(std::clamp<uint64_t>(descriptors, 1, fit));
}

uint32_t WriteUnmapHeader(uint8_t* list, uint32_t descriptors)
{
    const uint32_t length = UnmapHeaderBytes + UnmapDescriptorBytes * descriptors + UnmapTrailerBytes;
    // Each length field leaves out what precedes its data. Two descriptors make a 43-byte list,
    // with 41 in the first field and 32 in the second.
    PutBigEndian(list, length - 2, 2);
    PutBigEndian(list + 2, UnmapDescriptorBytes * descriptors, 2);
    std::memset(list + 4, 0, 4);
    return length;
}

int32_t SendTrims(Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit)
{
    // The order decides for a device with several command sets: ATA wins over SCSI, and SCSI over
    // NVMe. A null device falls through to NotImplemented.
    if (device != nullptr && device->HasCommandSet(CSType::ATA))
    {
        Logger::Log(SourceName, __LINE__, "SendTrims", LogInfo, "Sending ATA trim commands.");
        return SendTrims_ATA(device, std::move(ranges), entryLimit);
    }
    if (device != nullptr && device->HasCommandSet(CSType::SCSI))
    {
        Logger::Log(SourceName, __LINE__, "SendTrims", LogInfo, "Sending SCSI UNMAP commands.");
        return SendTrims_SCSI(device, std::move(ranges), entryLimit);
    }
    if (device != nullptr && device->HasCommandSet(CSType::NVME))
    {
        Logger::Log(SourceName, __LINE__, "SendTrims", LogInfo, "Sending NVMe trim commands.");
        return SendTrims_NVMe(device, std::move(ranges), entryLimit);
    }
    Logger::Log(SourceName, __LINE__, "SendTrims", LogError, "Invalid command set.");
    return Status::NotImplemented;
}

int32_t SendTrims_ATA(Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit)
{
    // An entry holds LBA 47:0; a piece above that would trim another range.
    for (const TrimRange& range : ranges)
    {
        // Subtracting from the limit avoids the overflow that start + count could cause. All
        // ranges are checked before the first send, so a bad one leaves the drive untouched.
        if (range.count > 0 && (range.startLba >= AtaLbaLimit || range.count > AtaLbaLimit - range.startLba))
            return Status::TrimRangesFailed;
    }
    const uint32_t blocks = AtaBlocksPerCommand(device);
    const uint32_t capacity = blocks * AtaEntriesPerBlock;
    // The cap keeps the write lambda inside the buffer. One block holds 64 entries, enough for 64
    // * 65535 = 4194240 logical blocks.
    const uint32_t perCommand = entryLimit != 0 ? std::min(entryLimit, capacity) : capacity;
    std::vector<uint8_t> buffer(static_cast<size_t>(blocks) * 512, 0);
    auto write = [&buffer](uint32_t index, const TrimRange& piece)
    {
        uint8_t* entry = buffer.data() + static_cast<size_t>(index) * AtaEntryBytes;
        WriteUIntLE(piece.startLba, entry, 0, 6);
        // The cast loses nothing, since Pieces limits a count to 65535.
        WriteUInt16LE(static_cast<uint16_t>(piece.count), entry, 6);
    };
    // The entry count is ignored because whole 512-byte blocks are sent; unused entries stay zero,
    // and ATA skips a range of length 0.
    auto send = [device, &buffer](uint32_t) { return SendTrimBlock_ATA(device, buffer); };
    return Pack(ranges, perCommand, buffer, write, send, Status::TrimRangesFailed);
}

bool SendTrimBlock_ATA(Device* device, std::vector<uint8_t>& rangeBuffer)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(device->GetCommandSet(CSType::ATA));
    if (ata == nullptr)
        return false;
    const uint32_t blocks = static_cast<uint32_t>(rangeBuffer.size() / 512);
    if (UsesLba48(device))
        return ata->ataDataSetManagement(DataBuffer(rangeBuffer), static_cast<uint16_t>(blocks)) == Status::Success;
    // The 8-bit cast relies on AtaBlocksPerCommand having sized the buffer by the same UsesLba48
    // test.
    return ata->ataDataSetManagement28(DataBuffer(rangeBuffer), static_cast<uint8_t>(blocks)) == Status::Success;
}

int32_t SendTrims_NVMe(Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit)
{
    const uint32_t perCommand = entryLimit >= 1 && entryLimit <= NvmeMaximumRanges ? entryLimit : NvmeMaximumRanges;
    std::vector<uint8_t> buffer(static_cast<size_t>(perCommand) * NvmeRangeBytes, 0);
    auto write = [&buffer](uint32_t index, const TrimRange& piece)
    {
        uint8_t* range = buffer.data() + static_cast<size_t>(index) * NvmeRangeBytes;
        WriteUInt32LE(0, range, 0);
        WriteUInt32LE(static_cast<uint32_t>(piece.count), range, 4);
        WriteUInt64LE(piece.startLba, range, 8);
    };
    auto send = [device, &buffer](uint32_t count) { return SendTrimBlock_NVMe(device, buffer, count); };
    return Pack(ranges, perCommand, buffer, write, send, Status::TrimRangesFailed);
}

bool SendTrimBlock_NVMe(Device* device, std::vector<uint8_t>& rangeBuffer, uint32_t rangeCount)
{
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(device->GetCommandSet(CSType::NVME));
    // Zero must be refused because the command takes the count minus one: 256 ranges are sent as
    // 255, and 0 would wrap to that same value.
    if (nvme == nullptr || rangeCount == 0 || rangeCount > NvmeMaximumRanges ||
        static_cast<uint64_t>(rangeCount) * NvmeRangeBytes > rangeBuffer.size())
        return false;
    const Attribute* own = device->FindAttribute(DevAttr::NamespaceId.GetName());
    // Without a namespace attribute the command goes out with FFFFFFFFh, the NVMe broadcast value.
    const uint32_t nsid = own != nullptr && own->GetSize() > 0 ? own->GetUInt32() : 0xFFFFFFFFu;
    DeviceManagement::NvmeCompletion completion;
    // Only the filled entries are passed on, so 3 ranges make a 48-byte transfer.
    const DataBuffer ranges = DataBuffer(rangeBuffer).First(rangeCount * NvmeRangeBytes);
    return nvme->nvmeDatasetManagement(1, nsid, static_cast<uint8_t>(rangeCount - 1), false, false, true, &completion,
                                       ranges) == 0;
}

int32_t SendTrims_SCSI(Device* device, std::vector<TrimRange> ranges, uint32_t entryLimit)
{
    auto* scsi = dynamic_cast<DeviceManagement::CommandSet_SCSI*>(device->GetCommandSet(CSType::SCSI));
    const uint32_t fit = (0xFFFF - UnmapHeaderBytes - UnmapTrailerBytes) / UnmapDescriptorBytes;
    // A caller's limit replaces the drive-based number instead of lowering it; only the 16-bit
    // list length still bounds it.
    const uint32_t perCommand = entryLimit != 0 ? std::min(entryLimit, fit) : UnmapDescriptorsPerCommand(device);
    const uint32_t sector = SectorBytes(device);
    const uint32_t listBytes = UnmapHeaderBytes + UnmapDescriptorBytes * perCommand + UnmapTrailerBytes;
    // Rounds up to whole sectors: 100 descriptors need 1611 bytes, which become 2048 with 512-byte
    // sectors.
    std::vector<uint8_t> buffer((listBytes + sector - 1) / sector * sector, 0);
    auto write = [&buffer](uint32_t index, const TrimRange& piece)
    {
        uint8_t* descriptor = buffer.data() + UnmapHeaderBytes + static_cast<size_t>(index) * UnmapDescriptorBytes;
        PutBigEndian(descriptor, piece.startLba, 8);
        PutBigEndian(descriptor + 8, piece.count, 4);
    };
    auto send = [scsi, &buffer](uint32_t count)
    {
        // Tested here and not at the start, so a call with nothing to trim still succeeds without
        // a SCSI command set.
        if (scsi == nullptr)
            return false;
        // The header is written at send time because only then is the count known, and because
        // Pack wipes it after each full command.
        const uint32_t length = WriteUnmapHeader(buffer.data(), count);
        return scsi->scsiUnmap(DataBuffer(buffer), false, 0, static_cast<uint16_t>(length)) == Status::Success;
    };
    return Pack(ranges, perCommand, buffer, write, send, Status::UnmapFailed);
}

} // namespace Trimmer

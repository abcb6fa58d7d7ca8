/*
 * Builds the binary pages that ATA, SCSI and NVMe drives return, as byte vectors for a simulated
 * drive to serve. Each builder starts from a zeroed page of its final size and fills in fields
 * through PutLe, PutBe and PutText, so fields it does not set read as zero. ATA and NVMe numbers
 * are little-endian, SCSI numbers big-endian. The ATA identify and SMART pages end in a checksum,
 * so they are sealed after the last field is written, and a caller that edits such a page
 * afterwards has to renew it.
 */
#include "SimPages.h"

#include <algorithm>

namespace QuillonTest::SimPages
{

// Lowest byte first: 1234h in two bytes is stored as 34h 12h. Bytes beyond the page end are
// dropped silently and the page never grows. `bytes` may be at most 8, as a larger shift of a
// 64-bit value is undefined.
void PutLe(std::vector<uint8_t>& page, size_t offset, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes && offset + static_cast<size_t>(i) < page.size(); ++i)
        page[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Highest byte first: 1234h in two bytes is stored as 12h 34h, and in four bytes as 00h 00h 12h
// 34h. At the page end it is the low-order bytes that get cut off.
void PutBe(std::vector<uint8_t>& page, size_t offset, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes && offset + static_cast<size_t>(i) < page.size(); ++i)
        page[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Fills the whole field: short text is padded with spaces, long text cut at `length`, and no
// terminator is written.
void PutText(std::vector<uint8_t>& page, size_t offset, const std::string& text, size_t length)
{
    for (size_t i = 0; i < length && offset + i < page.size(); ++i)
        page[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

// ---- ATA ----

void SetAtaWord(std::vector<uint8_t>& page, int word, uint16_t value)
{
    PutLe(page, static_cast<size_t>(word) * 2, value, 2);
}

// A word that does not lie fully inside the page reads as 0, so a short page needs no check by the
// caller.
uint16_t GetAtaWord(const std::vector<uint8_t>& page, int word)
{
    const size_t offset = static_cast<size_t>(word) * 2;
    if (offset + 1 >= page.size())
        return 0;
    return static_cast<uint16_t>(page[offset] | (page[offset + 1] << 8));
}

void SetAtaString(std::vector<uint8_t>& page, int firstWord, int words, const std::string& text)
{
    // Two characters a word, the first in the high byte.
    for (int i = 0; i < words; ++i)
    {
        // "AB1" in two words gives 4142h and 3120h. SetAtaWord stores the low byte first, so the
        // page holds "BA", then a space and "1": each pair appears swapped.
        const size_t first = static_cast<size_t>(i) * 2;
        const uint8_t high = static_cast<uint8_t>(first < text.size() ? text[first] : ' ');
        const uint8_t low = static_cast<uint8_t>(first + 1 < text.size() ? text[first + 1] : ' ');
        SetAtaWord(page, firstWord + i, static_cast<uint16_t>((high << 8) | low));
    }
}

// Makes all 512 bytes add up to 0 modulo 256. Call it again after changing any word, since the
// last byte depends on all the others.
void SealAtaIdentify(std::vector<uint8_t>& page)
{
    if (page.size() < 512)
        page.resize(512, 0);
    // The marker that says a checksum follows. It is set before the loop because it counts towards
    // the sum.
    page[510] = 0xA5;
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + page[i]);
    // If the marker is the only non-zero byte, the sum is A5h and the checksum 5Bh. A sum of 0
    // gives 100h, which the cast turns into 0.
    page[511] = static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> AtaIdentifyDevice(const AtaIdentifyFields& fields)
{
    std::vector<uint8_t> page(512, 0);
    SetAtaWord(page, 0, 0x0040);
    SetAtaString(page, 10, 10, fields.serial);
    SetAtaString(page, 23, 4, fields.firmware);
    SetAtaString(page, 27, 20, fields.model);
    SetAtaWord(page, 47, 0x8001);
    SetAtaWord(page, 49, 0x0300); // LBA and DMA
    SetAtaWord(page, 59, static_cast<uint16_t>(fields.sanitize ? 0x1000 : 0));
    // Words 60 and 61 hold a 28-bit count, so larger drives report the maximum here, FFFFh and
    // 0FFFh, and their true size in words 100 to 103.
    const uint64_t sectors28 = std::min<uint64_t>(fields.sectors, 0x0FFFFFFF);
    SetAtaWord(page, 60, static_cast<uint16_t>(sectors28));
    SetAtaWord(page, 61, static_cast<uint16_t>(sectors28 >> 16));
    SetAtaWord(page, 80, 0x01F0); // ATA8-ACS and later
    SetAtaWord(page, 82, static_cast<uint16_t>((fields.smart ? 0x0001 : 0) | (fields.security ? 0x0002 : 0)));
    SetAtaWord(page, 83, static_cast<uint16_t>(0x4000 | (fields.lba48 ? 0x0400 : 0)));
    SetAtaWord(page, 84, 0x4000);
    // Repeats the bits of word 82: that word tells what is supported, this one what is enabled, so
    // both features are reported as switched on whenever they exist.
    SetAtaWord(page, 85, static_cast<uint16_t>((fields.smart ? 0x0001 : 0) | (fields.security ? 0x0002 : 0)));
    SetAtaWord(page, 86, static_cast<uint16_t>(fields.lba48 ? 0x0400 : 0));
    SetAtaWord(page, 87, 0x4000);
    // The full 64-bit count, lowest word first, written whether or not lba48 is set.
    for (int i = 0; i < 4; ++i)
        SetAtaWord(page, 100 + i, static_cast<uint16_t>(fields.sectors >> (16 * i)));
    if (fields.logicalSectorSize > 512)
    {
        SetAtaWord(page, 106, 0x5000); // valid, logical sector longer than 256 words
        // The size is given in 16-bit words: 4096-byte sectors give 2048, so word 117 is 0800h and
        // word 118 is 0.
        const uint32_t words = fields.logicalSectorSize / 2;
        SetAtaWord(page, 117, static_cast<uint16_t>(words));
        SetAtaWord(page, 118, static_cast<uint16_t>(words >> 16));
    }
    else
    {
        SetAtaWord(page, 106, 0x4000);
    }
    SetAtaWord(page, 128, static_cast<uint16_t>(fields.security ? 0x0001 : 0));
    SetAtaWord(page, 169, static_cast<uint16_t>(fields.dataSetManagement ? 0x0001 : 0));
    // Has to stay last, after every word is in place.
    SealAtaIdentify(page);
    return page;
}

namespace
{
// Same checksum as the identify page but without a marker byte. The page must already have 512
// bytes, as it is not resized here.
void SealSmart(std::vector<uint8_t>& page)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < 511; ++i)
        sum = static_cast<uint8_t>(sum + page[i]);
    page[511] = static_cast<uint8_t>(0x100 - sum);
}
} // namespace

std::vector<uint8_t> AtaSmartData(const std::vector<AtaSmartAttribute>& attributes)
{
    std::vector<uint8_t> page(512, 0);
    PutLe(page, 0, 0x0010, 2);
    // The table has room for 30 entries of 12 bytes, ending at byte 362; further attributes are
    // left out.
    for (size_t i = 0; i < attributes.size() && i < 30; ++i)
    {
        // Entries follow the 2-byte revision, so the second one starts at byte 14.
        const size_t offset = 2 + 12 * i;
        const AtaSmartAttribute& attribute = attributes[i];
        page[offset] = attribute.id;
        PutLe(page, offset + 1, attribute.flags, 2);
        page[offset + 3] = attribute.current;
        page[offset + 4] = attribute.worst;
        // Only the low 48 bits of the raw value fit. The twelfth byte of the entry stays zero.
        PutLe(page, offset + 5, attribute.raw, 6);
    }
    SealSmart(page);
    return page;
}

// Uses the same entry positions and ids as AtaSmartData, so passing both the same list keeps each
// threshold in the slot of its attribute.
std::vector<uint8_t> AtaSmartThresholds(const std::vector<AtaSmartAttribute>& attributes)
{
    std::vector<uint8_t> page(512, 0);
    PutLe(page, 0, 0x0010, 2);
    for (size_t i = 0; i < attributes.size() && i < 30; ++i)
    {
        const size_t offset = 2 + 12 * i;
        page[offset] = attributes[i].id;
        page[offset + 1] = attributes[i].threshold;
    }
    SealSmart(page);
    return page;
}

// ---- SCSI ----

std::vector<uint8_t> ScsiStandardInquiry(const std::string& vendor, const std::string& product,
                                         const std::string& revision, uint8_t peripheralType)
{
    std::vector<uint8_t> page(96, 0);
    page[0] = static_cast<uint8_t>(peripheralType & 0x1F);
    page[2] = 0x06; // SPC-4
    page[3] = 0x02; // response data format
    // Counts the bytes that follow this one: 96 - 5 = 91.
    page[4] = static_cast<uint8_t>(page.size() - 5);
    PutText(page, 8, vendor, 8);
    PutText(page, 16, product, 16);
    PutText(page, 32, revision, 4);
    return page;
}

// A 4-byte header and one byte for each page code. The codes are stored in the order given,
// without sorting or adding any.
std::vector<uint8_t> ScsiSupportedVpdPages(const std::vector<uint8_t>& pages)
{
    std::vector<uint8_t> page(4 + pages.size(), 0);
    page[1] = 0x00;
    PutBe(page, 2, pages.size(), 2);
    std::copy(pages.begin(), pages.end(), page.begin() + 4);
    return page;
}

std::vector<uint8_t> ScsiUnitSerialNumber(const std::string& serial)
{
    std::vector<uint8_t> page(4 + serial.size(), 0);
    page[1] = 0x80;
    // The length excludes the header: an 8-character serial gives 8 here and a 12-byte page.
    PutBe(page, 2, serial.size(), 2);
    PutText(page, 4, serial, serial.size());
    return page;
}

// Takes the address of the last block, not the number of blocks: a drive of 1000 blocks passes
// 999.
std::vector<uint8_t> ScsiReadCapacity10(uint32_t lastLba, uint32_t blockLength)
{
    std::vector<uint8_t> page(8, 0);
    PutBe(page, 0, lastLba, 4);
    PutBe(page, 4, blockLength, 4);
    return page;
}

// The 64-bit form moves the block length to byte 8. Everything after byte 11 stays zero.
std::vector<uint8_t> ScsiReadCapacity16(uint64_t lastLba, uint32_t blockLength)
{
    std::vector<uint8_t> page(32, 0);
    PutBe(page, 0, lastLba, 8);
    PutBe(page, 8, blockLength, 4);
    return page;
}

// ---- NVMe ----

std::vector<uint8_t> NvmeIdentifyController(const NvmeControllerFields& fields)
{
    std::vector<uint8_t> page(4096, 0);
    PutLe(page, 0, fields.vendorId, 2);
    PutLe(page, 2, fields.subsystemVendorId, 2);
    // NVMe text is stored in reading order, without the byte swap of ATA strings.
    PutText(page, 4, fields.serial, 20);
    PutText(page, 24, fields.model, 40);
    PutText(page, 64, fields.firmware, 8);
    PutLe(page, 78, fields.controllerId, 2);
    PutLe(page, 80, fields.version, 4);
    PutLe(page, 256, fields.optionalAdminCommands, 2);
    page[260] = fields.firmwareUpdates;
    page[261] = fields.logPageAttributes;
    page[262] = fields.errorLogEntries;
    PutLe(page, 516, fields.namespaceCount, 4);
    page[524] = fields.formatAttributes;
    return page;
}

std::vector<uint8_t> NvmeIdentifyNamespace(uint64_t size, uint8_t formatIndex, const std::vector<NvmeLbaFormat>& formats)
{
    std::vector<uint8_t> page(4096, 0);
    // Size, capacity and utilization get the same value, so the namespace appears fully allocated.
    // They count logical blocks, not bytes.
    PutLe(page, 0, size, 8);
    PutLe(page, 8, size, 8);
    PutLe(page, 16, size, 8);
    // The number of formats is 0's based: one format gives 0, the same as an empty list.
    page[25] = static_cast<uint8_t>(formats.empty() ? 0 : formats.size() - 1);
    page[26] = static_cast<uint8_t>(formatIndex & 0x0F);
    for (size_t i = 0; i < formats.size() && i < 16; ++i)
    {
        // The data size is a power of two: shift 12 means 4096 bytes. With 8 metadata bytes and
        // performance 1 the entry becomes 010C0008h.
        const uint32_t format = formats[i].metadataSize | (static_cast<uint32_t>(formats[i].dataSizeShift) << 16) |
                                (static_cast<uint32_t>(formats[i].relativePerformance & 3) << 24);
        PutLe(page, 128 + 4 * i, format, 4);
    }
    return page;
}

// The counters from byte 32 on are 16 bytes wide in the log. Only the low 8 bytes are written and
// the zeroed page supplies the upper half. Counters without a field here stay zero.
std::vector<uint8_t> NvmeSmartLog(const NvmeSmartFields& fields)
{
    std::vector<uint8_t> page(512, 0);
    page[0] = fields.criticalWarning;
    PutLe(page, 1, fields.temperatureKelvin, 2);
    page[3] = fields.availableSpare;
    page[4] = fields.availableSpareThreshold;
    page[5] = fields.percentageUsed;
    PutLe(page, 32, fields.dataUnitsRead, 8);
    PutLe(page, 48, fields.dataUnitsWritten, 8);
    PutLe(page, 112, fields.powerCycles, 8);
    PutLe(page, 128, fields.powerOnHours, 8);
    PutLe(page, 144, fields.unsafeShutdowns, 8);
    PutLe(page, 160, fields.mediaErrors, 8);
    return page;
}

} // namespace QuillonTest::SimPages

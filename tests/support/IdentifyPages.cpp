/*
 * Builds the drive replies that tests feed to the code under test, as chains of setters on
 * zero-filled images. Byte image setters write through Byte, and ATA page setters through Word, so
 * the bounds check in those two covers whole fields as well. Each setter returns its object and
 * later writes win, which lets a test take a finished page and alter one field. An ATA page stays
 * in 16-bit words until Bytes() turns it into 512 bytes, so the checksum reflects the changes made
 * up to that call.
 */
#include "tests/support/IdentifyPages.h"

namespace QuillonTest
{

ByteImage& ByteImage::Byte(size_t offset, uint8_t value)
{
    // The image never grows here. A field that straddles the end keeps the bytes that fit: a
    // 4-byte value at offset 6 of an 8-byte image sets bytes 6 and 7 only.
    if (offset < bytes_.size())
        bytes_[offset] = value;
    return *this;
}

ByteImage& ByteImage::Le(size_t offset, uint64_t value, size_t width)
{
    // Low byte first: 0x00010200 with width 4 becomes 00 02 01 00. The width must not exceed 8,
    // because shifting a 64-bit value by 64 or more is undefined.
    for (size_t i = 0; i < width; ++i)
        Byte(offset + i, static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

ByteImage& ByteImage::Be(size_t offset, uint64_t value, size_t width)
{
    // High byte first, so the first shift is the largest: 0x0460 with width 2 shifts by 8 and then
    // 0, giving 04 60. The width limit of 8 holds here too.
    for (size_t i = 0; i < width; ++i)
        Byte(offset + i, static_cast<uint8_t>(value >> (8 * (width - 1 - i))));
    return *this;
}

ByteImage& ByteImage::Text(size_t offset, size_t length, const std::string& text)
{
    // No terminating NUL is written. An empty text therefore gives a field of blanks (20h), not of
    // zeros.
    for (size_t i = 0; i < length; ++i)
        Byte(offset + i, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
    return *this;
}

ByteImage& ByteImage::Raw(size_t offset, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        Byte(offset + i, bytes[i]);
    return *this;
}

ByteImage& ByteImage::Resize(size_t size)
{
    // Growth adds zeros even if the image was constructed with another fill, and bytes cut by an
    // earlier shrink do not come back.
    bytes_.resize(size, 0);
    return *this;
}

AtaIdentifyPage& AtaIdentifyPage::Word(unsigned index, uint16_t value)
{
    // Word 255 can be set as well, but Bytes() replaces it unless WithoutChecksum() was called.
    if (index < words_.size())
        words_[index] = value;
    return *this;
}

AtaIdentifyPage& AtaIdentifyPage::Bit(unsigned word, unsigned bit, bool set)
{
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    // Changes one bit and keeps the other 15. Clearing bit 5 of 0x7469 uses mask 0x0020 and leaves
    // 0x7449.
    return Word(word, static_cast<uint16_t>(set ? (GetWord(word) | mask) : (GetWord(word) & ~mask)));
}

AtaIdentifyPage& AtaIdentifyPage::Dword(unsigned firstWord, uint32_t value)
{
    Word(firstWord, static_cast<uint16_t>(value));
    return Word(firstWord + 1, static_cast<uint16_t>(value >> 16));
}

AtaIdentifyPage& AtaIdentifyPage::Qword(unsigned firstWord, uint64_t value)
{
    // The sector count 1875385008 is 0x6FC81AB0, so at word 100 this stores 0x1AB0, 0x6FC8, 0 and
    // 0.
    Dword(firstWord, static_cast<uint32_t>(value));
    return Dword(firstWord + 2, static_cast<uint32_t>(value >> 32));
}

AtaIdentifyPage& AtaIdentifyPage::Text(unsigned firstWord, unsigned wordCount, const std::string& text)
{
    for (unsigned i = 0; i < wordCount; ++i)
    {
        // Blanks stand in for positions past the text, which also completes the last word of an
        // odd-length text: "VEXEL" gives "VE", "XE", "L " and then blank words.
        const auto at = [&text](size_t position) {
            return position < text.size() ? static_cast<uint8_t>(text[position]) : static_cast<uint8_t>(' ');
        };
        // Since Bytes() emits the low byte first, the characters of each pair come out swapped:
        // "VX" is word 0x5658 and leaves as 58 56.
        Word(firstWord + i, static_cast<uint16_t>((at(2 * i) << 8) | at(2 * i + 1)));
    }
    return *this;
}

AtaIdentifyPage& AtaIdentifyPage::RawBytes(unsigned byteOffset, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // The offset counts bytes as Bytes() lays them out, so even offsets are low halves and odd
        // ones high halves. Offset 21 is the high byte of word 10. The other half of the word is
        // kept, which allows odd starts and lengths, and nothing is swapped as Text() does.
        const unsigned offset = byteOffset + static_cast<unsigned>(i);
        const unsigned word = offset / 2;
        const uint16_t old = GetWord(word);
        Word(word, offset % 2 == 0 ? static_cast<uint16_t>((old & 0xFF00) | bytes[i])
                                   : static_cast<uint16_t>((old & 0x00FF) | (bytes[i] << 8)));
    }
    return *this;
}

std::vector<uint8_t> AtaIdentifyPage::Bytes() const
{
    std::vector<uint8_t> bytes(512, 0);
    for (unsigned i = 0; i < 256; ++i)
    {
        bytes[2 * i] = static_cast<uint8_t>(words_[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words_[i] >> 8);
    }
    // Works on the output copy and leaves words_ alone, so the page can be changed and serialised
    // again. The signature has to be in place before the sum, which covers it. A sum of 3Ch gives
    // checksum C4h; a sum of 0 gives 0x100, which the cast turns into 0.
    if (checksum_)
    {
        // Word 255: signature A5h, then the byte that makes all 512 bytes sum to 0.
        bytes[510] = 0xA5;
        uint8_t sum = 0;
        for (unsigned i = 0; i < 511; ++i)
            sum = static_cast<uint8_t>(sum + bytes[i]);
        bytes[511] = static_cast<uint8_t>(0x100 - sum);
    }
    return bytes;
}

namespace IdentifyPages
{

AtaIdentifyPage SataSsd()
{
    AtaIdentifyPage page;
    // Words 108-111 hold the world wide name with the most significant word first (0x5001, 0x5170,
    // 0x6B3C, 0x4A12). That is the reverse of Qword's order, so they are set one by one.
    page.Word(0, 0x0040)   // fixed device
        .Word(1, 16383)
        .Word(3, 16)
        .Word(6, 63)
        .Serial("VX24180019A7960C")
        .FirmwareRevision("VS100121")
        .Model("VEXEL VXS2 960GB")
        .Word(47, 0x8001)  // one sector per DRQ block
        .Word(48, 0x4001)  // trusted computing supported
        .Word(49, 0x2F00)  // LBA, DMA, IORDY
        .Word(50, 0x4000)
        .Word(53, 0x0007)
        .Word(59, 0xB101)  // sanitize with crypto scramble and block erase
        .Dword(60, 0x0FFFFFFF)
        .Word(63, 0x0407)
        .Word(64, 0x0003)
        .Word(65, 0x0078)
        .Word(66, 0x0078)
        .Word(67, 0x0078)
        .Word(68, 0x0078)
        .Word(69, 0x4D00)
        .Word(75, 0x001F)  // queue depth 32
        .Word(76, 0x850E)  // NCQ, SATA gen 1, 2 and 3
        .Word(77, 0x0006)  // negotiated 6.0 Gbps
        .Word(78, 0x0048)  // DIPM supported
        .Word(79, 0x0040)
        .Word(80, 0x0FF0)  // ATA8-ACS to ACS-4
        .Word(81, 0x011B)
        .Word(82, 0x746B)  // SMART, security, write cache, look-ahead
        .Word(83, 0x7D01)  // 48-bit
        .Word(84, 0x6163)  // SMART self-test
        .Word(85, 0x7469)  // SMART, write cache enabled
        .Word(86, 0xBC01)
        .Word(87, 0x6163)
        .Word(88, 0x407F)
        .Qword(100, SataSsdSectors)
        .Word(105, 0x0008) // 8 blocks of TRIM ranges
        .Word(106, 0x6003) // 8 logical sectors per physical, 512-byte logical sectors
        .Word(108, static_cast<uint16_t>(SataSsdWwid >> 48))
        .Word(109, static_cast<uint16_t>(SataSsdWwid >> 32))
        .Word(110, static_cast<uint16_t>(SataSsdWwid >> 16))
        .Word(111, static_cast<uint16_t>(SataSsdWwid))
        .Word(119, 0x4114)
        .Word(120, 0x4114)
        .Word(128, 0x0029) // security supported, frozen, enhanced erase
        .Word(169, 0x0001) // TRIM
        .Word(217, 0x0001) // non-rotating medium
        .Word(222, 0x107F);
    return page;
}

ByteImage NvmeController(const std::string& model, const std::string& serial, const std::string& firmware,
                         uint32_t version)
{
    ByteImage page(4096);
    page.Le(0, 0x1E4B, 2)  // PCI vendor
        .Le(2, 0x1E4B, 2)
        .Text(4, 20, serial)
        .Text(24, 40, model)
        .Text(64, 8, firmware)
        .Byte(72, 6)       // RAB
        .Byte(77, 5)       // MDTS
        .Le(78, 0, 2)      // CNTLID
        .Le(80, version, 4)
        .Le(256, 0x0007, 2) // Security Send/Receive, Format NVM, Firmware Download
        .Byte(258, 3)
        .Byte(259, 3)
        .Byte(260, 0x18)
        .Byte(261, 0x0E)
        .Byte(262, 63)     // ELPE: 64 entries
        .Byte(512, 0x66)
        .Byte(513, 0x44)
        .Le(516, 1, 4)     // NN
        .Le(520, 0x0006, 2) // Write Uncorrectable, Dataset Management
        .Text(3076, 20, "")
        .Byte(3096, 3)     // PCIe gen 3
        .Byte(3097, 4)     // x4
        .Text(3100, 8, "VB1B0181");
    return page;
}

ByteImage NvmeNamespace(uint64_t sectors, uint8_t flbas)
{
    ByteImage page(4096);
    // Each format descriptor takes 4 bytes from offset 128, and its third byte is the power of two
    // of the block size: 9 for 512, 12 for 4096. The sector count is not rescaled for `flbas`, so
    // the same count with format 1 describes eight times the bytes.
    page.Le(0, sectors, 8)  // NSZE
        .Le(8, sectors, 8)  // NCAP
        .Le(16, sectors, 8) // NUSE
        .Byte(25, 1)        // NLBAF: two formats
        .Byte(26, flbas)
        .Raw(128, {0x00, 0x00, 9, 0x02})   // 512 bytes, no metadata, good performance
        .Raw(132, {0x00, 0x00, 12, 0x00}); // 4096 bytes, best performance
    return page;
}

ByteImage NvmeActiveNamespaces(const std::vector<uint32_t>& ids)
{
    ByteImage page(4096);
    // 1024 four-byte entries fill the page. Entries after the last id stay 0, which ends the list,
    // and the ids keep the order given.
    for (size_t i = 0; i < ids.size() && i < 1024; ++i)
        page.Le(4 * i, ids[i], 4);
    return page;
}

ByteImage ScsiInquiry(const std::string& vendor, const std::string& product, const std::string& revision,
                      const std::string& bytes36to43)
{
    ByteImage page(96);
    // The additional length counts the bytes after byte 4, so 96 bytes give 96 - 5 = 91. Resizing
    // the image later does not adjust it.
    page.Byte(0, 0x00)  // direct-access block device
        .Byte(2, 0x06)  // SPC-4
        .Byte(3, 0x12)  // HISUP, response data format 2
        .Byte(4, 91)    // additional length
        .Byte(6, 0x10)  // MULTIP
        .Byte(7, 0x02)  // CMDQUE
        .Text(8, 8, vendor)
        .Text(16, 16, product)
        .Text(32, 4, revision)
        .Text(36, 8, bytes36to43)
        .Be(58, 0x00C0, 2)  // version descriptors: SAM-5, SPC-4, SBC-3
        .Be(60, 0x0460, 2)
        .Be(62, 0x04C0, 2);
    return page;
}

ByteImage ScsiUnitSerialNumber(const std::string& serial)
{
    ByteImage page(4 + serial.size());
    // The length field excludes the 4-byte header: a 12-character serial gives a 16-byte page
    // starting 00 80 00 0C. An empty serial leaves the header alone with length 0.
    page.Byte(1, 0x80).Be(2, serial.size(), 2).Text(4, serial.size(), serial);
    return page;
}

ByteImage ReadCapacity10(uint32_t lastLba, uint32_t blockLength)
{
    ByteImage data(8);
    // The first field is the address of the last block, not the block count, so a drive of 1000
    // blocks is described by 999.
    data.Be(0, lastLba, 4).Be(4, blockLength, 4);
    return data;
}

ByteImage ReadCapacity16(uint64_t lastLba, uint32_t blockLength)
{
    ByteImage data(32);
    // Bytes 12-31 stay zero, which reports no protection information and one logical block per
    // physical block.
    data.Be(0, lastLba, 8).Be(8, blockLength, 4);
    return data;
}

} // namespace IdentifyPages

} // namespace QuillonTest

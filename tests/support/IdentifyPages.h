#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QuillonTest
{

// A reply image with typed setters: little-endian fields for ATA and NVMe data, big-endian for
// SCSI, blank-padded texts. Setters past the end are ignored, so a test can shorten an image
// to model a short reply without guarding every field.
class ByteImage
{
public:
    explicit ByteImage(size_t size = 0, uint8_t fill = 0) : bytes_(size, fill) {}

    ByteImage& Byte(size_t offset, uint8_t value);
    ByteImage& Le(size_t offset, uint64_t value, size_t width);
    ByteImage& Be(size_t offset, uint64_t value, size_t width);
    // `length` bytes from `offset`: the text, cut or padded with blanks.
    ByteImage& Text(size_t offset, size_t length, const std::string& text);
    // The bytes exactly as given.
    ByteImage& Raw(size_t offset, const std::vector<uint8_t>& bytes);
    // Keeps only the first `size` bytes (or pads with zeros).
    ByteImage& Resize(size_t size);

    uint8_t operator[](size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    operator std::vector<uint8_t>() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The 256 words of ATA IDENTIFY DEVICE data. Texts are kept as ATA keeps them: two characters
// per word, the first in the high byte. Bytes() fills word 255 with the A5h signature and the
// checksum unless told not to.
class AtaIdentifyPage
{
public:
    AtaIdentifyPage() { words_.fill(0); }

    AtaIdentifyPage& Word(unsigned index, uint16_t value);
    AtaIdentifyPage& Bit(unsigned word, unsigned bit, bool set);
    // Low word first, as IDENTIFY DEVICE stores 32- and 64-bit counts.
    AtaIdentifyPage& Dword(unsigned firstWord, uint32_t value);
    AtaIdentifyPage& Qword(unsigned firstWord, uint64_t value);
    // `wordCount` words of text, blank padded.
    AtaIdentifyPage& Text(unsigned firstWord, unsigned wordCount, const std::string& text);
    // Raw bytes at a byte offset (for characters a text setter would not write).
    AtaIdentifyPage& RawBytes(unsigned byteOffset, const std::vector<uint8_t>& bytes);
    AtaIdentifyPage& Serial(const std::string& text) { return Text(10, 10, text); }
    AtaIdentifyPage& FirmwareRevision(const std::string& text) { return Text(23, 4, text); }
    AtaIdentifyPage& Model(const std::string& text) { return Text(27, 20, text); }
    AtaIdentifyPage& WithoutChecksum()
    {
        checksum_ = false;
        return *this;
    }

    uint16_t GetWord(unsigned index) const { return index < words_.size() ? words_[index] : 0; }
    std::vector<uint8_t> Bytes() const;

private:
    std::array<uint16_t, 256> words_;
    bool checksum_ = true;
};

// Realistic replies of the drives the identification tests use, built from the layouts of
// ATA/ACS IDENTIFY DEVICE, NVMe Identify and SCSI SPC/SBC.
namespace IdentifyPages
{

// A 960 GB SATA SSD of the maker (model "VEXEL VXS2 960GB"): 48-bit capacity of 1875385008
// sectors (words 60-61 at 0FFFFFFFh), 512-byte logical sectors in 4 KiB physical ones, TRIM,
// SMART, write cache supported and enabled, security supported and frozen, sanitize (crypto
// and block erase), SATA 1.5/3.0/6.0 Gbps with 6.0 negotiated, DIPM supported and off, TCG,
// a non-rotating medium and a NAA-5 world wide name.
AtaIdentifyPage SataSsd();
constexpr uint64_t SataSsdSectors = 1875385008;
constexpr uint64_t SataSsdWwid = 0x500151706B3C4A12ull;

// Identify Controller (CNS 1) of the maker's 4 TB NVMe SSD: VER 1.2.0, OACS with Security
// Send/Receive, ONCS with Dataset Management, 64 error log entries (ELPE 63), the vendor area
// with an empty error text, PCIe gen 3 x4 and a bootloader revision.
ByteImage NvmeController(const std::string& model = "VEXEL VXN4 4TB", const std::string& serial = "VN2406000412",
                         const std::string& firmware = "VN100131", uint32_t version = 0x00010200);
// Identify Namespace (CNS 0): `sectors` blocks in use with LBA format `flbas`; formats 0 (512
// bytes) and 1 (4096 bytes).
ByteImage NvmeNamespace(uint64_t sectors = 7814037168ull, uint8_t flbas = 0);
// Active Namespace ID list (CNS 2).
ByteImage NvmeActiveNamespaces(const std::vector<uint32_t>& ids);

// Standard INQUIRY data of a direct-access SAS drive (96 bytes, SPC-4), with bytes 36-43 as
// given (blank when empty).
ByteImage ScsiInquiry(const std::string& vendor = "VEXEL", const std::string& product = "VX-SAS3200",
                      const std::string& revision = "0121", const std::string& bytes36to43 = "");
// Unit Serial Number VPD page (80h).
ByteImage ScsiUnitSerialNumber(const std::string& serial);
ByteImage ReadCapacity10(uint32_t lastLba, uint32_t blockLength);
ByteImage ReadCapacity16(uint64_t lastLba, uint32_t blockLength);

} // namespace IdentifyPages

} // namespace QuillonTest

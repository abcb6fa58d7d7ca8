#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reply pages in the layouts of the standards, for the simulated drives: start from a builder,
// change the fields a test is about with the setters, hand the page to the drive.
namespace QuillonTest::SimPages
{

// ---- Little-endian and big-endian fields ----
void PutLe(std::vector<uint8_t>& page, size_t offset, uint64_t value, int bytes);
void PutBe(std::vector<uint8_t>& page, size_t offset, uint64_t value, int bytes);
// ASCII padded with blanks to `length` bytes.
void PutText(std::vector<uint8_t>& page, size_t offset, const std::string& text, size_t length);

// ---- ATA (ACS) ----
struct AtaIdentifyFields
{
    std::string model = "SIM ATA DRIVE";
    std::string serial = "SIMATA0001";
    std::string firmware = "SIM10001";
    uint64_t sectors = 1000215216;  // user-addressable sectors (words 60-61 capped, 100-103)
    uint32_t logicalSectorSize = 512; // words 106, 117-118 when above 512
    bool lba48 = true;              // word 83 bit 10, word 86 bit 10
    bool smart = true;              // word 82 bit 0, word 85 bit 0
    bool security = true;           // word 82 bit 1, word 128 bit 0
    bool dataSetManagement = true;  // word 169 bit 0 (TRIM)
    bool sanitize = false;          // word 59 bit 12
};
// 512 bytes; strings byte-swapped per word as ATA stores them; word 255 holds A5h and the checksum.
std::vector<uint8_t> AtaIdentifyDevice(const AtaIdentifyFields& fields = {});
void SetAtaWord(std::vector<uint8_t>& page, int word, uint16_t value);
uint16_t GetAtaWord(const std::vector<uint8_t>& page, int word);
void SetAtaString(std::vector<uint8_t>& page, int firstWord, int words, const std::string& text);
// Rewrites word 255 (signature A5h, checksum making the 512 bytes sum to 0).
void SealAtaIdentify(std::vector<uint8_t>& page);

struct AtaSmartAttribute
{
    uint8_t id = 0;
    uint16_t flags = 0;
    uint8_t current = 100;
    uint8_t worst = 100;
    uint64_t raw = 0; // six bytes
    uint8_t threshold = 0;
};
// SMART READ DATA: 30 attribute slots of 12 bytes from byte 2, checksum in byte 511.
std::vector<uint8_t> AtaSmartData(const std::vector<AtaSmartAttribute>& attributes);
// SMART READ ATTRIBUTE THRESHOLDS for the same attributes.
std::vector<uint8_t> AtaSmartThresholds(const std::vector<AtaSmartAttribute>& attributes);

// ---- SCSI (SPC, SBC) ----
// Standard INQUIRY data, 96 bytes: peripheral type, version, vendor 8-15, product 16-31,
// revision 32-35.
std::vector<uint8_t> ScsiStandardInquiry(const std::string& vendor, const std::string& product,
                                         const std::string& revision, uint8_t peripheralType = 0x00);
// VPD 00h: the supported page list.
std::vector<uint8_t> ScsiSupportedVpdPages(const std::vector<uint8_t>& pages);
// VPD 80h: the unit serial number.
std::vector<uint8_t> ScsiUnitSerialNumber(const std::string& serial);
// READ CAPACITY (10) and (16) parameter data.
std::vector<uint8_t> ScsiReadCapacity10(uint32_t lastLba, uint32_t blockLength);
std::vector<uint8_t> ScsiReadCapacity16(uint64_t lastLba, uint32_t blockLength);

// ---- NVMe ----
struct NvmeControllerFields
{
    uint16_t vendorId = 0xABCD;
    uint16_t subsystemVendorId = 0xABCD;
    std::string serial = "SIMNVME0001";
    std::string model = "SIM NVME DRIVE";
    std::string firmware = "SIM1001";
    uint16_t controllerId = 0;
    uint32_t version = 0x00010300;  // 1.3
    uint16_t optionalAdminCommands = 0x0006; // format, firmware download/commit
    uint8_t firmwareUpdates = 0x02; // one slot
    uint8_t logPageAttributes = 0x02;
    uint8_t errorLogEntries = 63;   // 0's based
    uint32_t namespaceCount = 1;
    uint8_t formatAttributes = 0;   // FNA; bit 0: a format applies to every namespace
};
// 4096 bytes: VID 0-1, SSVID 2-3, SN 4-23, MN 24-63, FR 64-71, CNTLID 78-79, VER 80-83,
// OACS 256-257, FRMW 260, LPA 261, ELPE 262, NN 516-519, FNA 524.
std::vector<uint8_t> NvmeIdentifyController(const NvmeControllerFields& fields = {});

struct NvmeLbaFormat
{
    uint16_t metadataSize = 0;
    uint8_t dataSizeShift = 9; // LBADS: 9 for 512, 12 for 4096
    uint8_t relativePerformance = 0;
};
// 4096 bytes: NSZE 0-7, NCAP 8-15, NUSE 16-23, NLBAF 25 (0's based), FLBAS 26, LBAF from 128.
std::vector<uint8_t> NvmeIdentifyNamespace(uint64_t size, uint8_t formatIndex = 0,
                                           const std::vector<NvmeLbaFormat>& formats = {NvmeLbaFormat{}});

struct NvmeSmartFields
{
    uint8_t criticalWarning = 0;
    uint16_t temperatureKelvin = 310;
    uint8_t availableSpare = 100;
    uint8_t availableSpareThreshold = 10;
    uint8_t percentageUsed = 0;
    uint64_t dataUnitsRead = 0;
    uint64_t dataUnitsWritten = 0;
    uint64_t powerCycles = 0;
    uint64_t powerOnHours = 0;
    uint64_t unsafeShutdowns = 0;
    uint64_t mediaErrors = 0;
};
// Log 02h, 512 bytes (128-bit counters, low 64 bits filled).
std::vector<uint8_t> NvmeSmartLog(const NvmeSmartFields& fields = {});

} // namespace QuillonTest::SimPages

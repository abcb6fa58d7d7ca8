#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

namespace ReadLog
{

class Log;
class SendReadLog;

// The device-log reader: owns a zero-filled buffer for the pages to read, checks the drive and
// hands the read to the command object of the device's protocol (READ LOG EXT on ATA, the vendor
// log command on NVMe; ATA wins when a device has both). The vendor-log features derive from it;
// the SMART parsers read single log pages through it.
//
// Use: construct; when GetStatus() is 1 call Execute; status 0 means every byte was read; then
// take the bytes with GetData.
//
// Also the "-read_gpl" option: pages of an ATA general-purpose log saved raw to a file.
class ReadLog : public Function
{
public:
    // ATA log pages are 512 bytes whatever the logical sector size: an ATA reader's buffer holds
    // 512 bytes a sector, an NVMe reader's SectorSize bytes a sector.
    ReadLog(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
            FeatureCallbacks* featureCallbacks);
    ~ReadLog() override;

    // Runs the reader and takes over its status and run state. Returns true without doing
    // anything when the status is not 1 or no reader exists: callers decide by the status.
    bool Execute() override;
    // 4 (no device, or it does not answer), 97 (a RAID volume not the maker's), 45 (not the
    // maker's drive), 118 (neither an "ATA" nor an "NVME" command set), else the status of the
    // reader made for the protocol (1 when ready).
    void Initialize() override;

    // The buffer as it is (also after a failed or partial read) and its length in bytes.
    uint8_t* GetData(uint32_t& bytes) const
    {
        bytes = length;
        return buffer;
    }
    uint64_t GetLogAddress() const { return logAddress; }

    // The whole "-read_gpl" operation, shared by the command line (with a front end, which
    // prints the messages) and the message handler (without, silent).
    static FeatureStatus Runner(DeviceManagement::Device* device, const std::string& fileName,
                                const std::string& logAddressText, const std::string& pageText,
                                const std::string& sectorsText, ZydCLI* cli, RunnerContext* context);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);

    // Bytes one sector of a log read takes on this device (512 on ATA, SectorSize otherwise).
    static uint32_t SectorBytes(const DeviceManagement::Device* device, bool ata);

protected:
    // The buffer of `bytes` zero bytes in place of the current one (a vendor log sizes its
    // second read itself); false, with no buffer and length 0, when the memory cannot be had.
    bool ReplaceBuffer(uint32_t bytes);

    // ---- The two-pass read of the vendor logs ----

    // Makes the reader the one of the layout's protocol (when the drive checks passed), so the
    // layout's address is read with the command it was meant for.
    void UseReader(bool ata);
    bool ReaderIsAta() const;
    // Bytes of one sector of the reader: a 512-byte log page on ATA, SectorSize on NVMe.
    uint32_t ReadUnitBytes() const;
    // Log address, first-read length and its sectors, and the first segment from the layout.
    void SetUpFirstRead(const Log& layout);
    // The status a vendor log's Initialize ends with once its layout is chosen: the refusal of
    // the drive checks, or 1 with the reader of the layout's protocol set up for the first read
    // (an ATA reader at the layout's pages a command when `layoutPacing`).
    FeatureStatus ReadyVendorRead(const Log& layout, bool ata, bool layoutPacing);
    // First pass of the first-read length, the whole length from the layout made up to whole
    // sectors (at most 32 MiB, else `tooLongStatus`; 119 when no buffer can be had), the second
    // pass into a fresh buffer of that size, PostProcess.
    // The Nlog (`nlog`) ends with 315 for a length of 0 and starts its segments at dword 1024;
    // its records are the Nlog's, at `nlogLine` in the Nlog's file.
    bool ReadWholeLog(Log& layout, bool nlog, FeatureStatus tooLongStatus, int32_t nlogLine);
    // A vendor log made ready by its Initialize, read whole and saved or answered as SaveOrAnswer
    // does; a status other than 1 before the read, or than 0 after it, is returned as it is.
    static FeatureStatus ReadAndSave(ReadLog& log, const std::string& fileName, ZydCLI* cli,
                                     RunnerContext* context, const char* key);
    // The bytes read saved to the file (0, or 122), or with no file name answered in the
    // context's reply under `key` (when given).
    static FeatureStatus SaveOrAnswer(ReadLog& log, const std::string& fileName, ZydCLI* cli,
                                      RunnerContext* context, const char* key);
    // A vendor log's option declaration: one file name.
    static CLIParser* VendorLogCLI(const char* option, const char* description, const char* argument,
                                   const char* exampleFile);
    using VendorRunner = FeatureStatus (*)(DeviceManagement::Device*, const std::string&, ZydCLI*, RunnerContext*);
    // A vendor log's command line: the option's value as the file name, on the first drive
    // found (no selector needed); 246 on a machine without drives.
    static int RunVendorLogCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const char* option,
                               VendorRunner runner);
    // The status a vendor log's Initialize ends with: a refusal of the drive checks (4, 45, 97)
    // stands over a layout that would be ready.
    FeatureStatus DriveRefusal() const { return driveStatus; }

    uint8_t* buffer = nullptr;          // owned; from AllocZeroed
    uint32_t length = 0;
    uint64_t logAddress = 0;            // ATA: log address 7:0, page 15:8 and 39:32; NVMe: bits 1:0
    uint32_t sectorCount = 0;
    uint8_t segmentFlag = 0;
    std::vector<uint32_t> segments;     // NVMe: byte lengths of the segments
    std::unique_ptr<SendReadLog> reader;      // owned; made by Initialize
    FeatureStatus driveStatus = Status::NotRun;      // what the drive checks of Initialize gave
};

} // namespace ReadLog

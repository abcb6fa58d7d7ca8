#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"
#include "parsers/nvme/NVMeLogId.h"

// One NVMe log page read with Get Log Page, and the base of every log-page formatter. Used as
// itself it shows any page as a hex dump ("Raw Log Data"); a subclass supplies its log ID (from
// NVMeLogId), size, page name and NSID in its constructor, and its SetData, and shares
// Initialize and Execute.
//
// Also the "-get_log" option (GetCLI / RunCLI): one page printed as a table, or with "-filename"
// saved raw (dword count x 4 bytes, no header).
class NVMeLogParser : public Parser
{
public:
    // The NSID of the controller-wide pages.
    static constexpr uint32_t ControllerNsid = 0xFFFFFFFFu;
    // The dword count "-get_log" reads when none is given.
    static constexpr uint16_t DefaultDwordCount = 128;

    // NSID 0, no raw data yet; runs Initialize, so the status is set on return. The display name,
    // the table's name in a message reply, is the page's name among the known logs followed by
    // " (Log ID = N)"; a page shown without a title, and any other ID, has "" (a bare hex dump).
    NVMeLogParser(DeviceManagement::Device* device, int32_t logId, uint16_t dwordCount);
    ~NVMeLogParser() override;

    NVMeLogParser(const NVMeLogParser&) = delete;
    NVMeLogParser& operator=(const NVMeLogParser&) = delete;

    // Reads the page into a new zero-filled buffer of dword count x 4 bytes and runs SetData.
    // A drive sends its NamespaceID attribute as NSID (FFFFFFFFh without one) unless the NSID is
    // FFFFFFFFh already. Status 0 on success; 73 for a count of 0 (nothing sent); 201 for a
    // device that is no adapter and no drive with a parent; 325 for an invalid log page; the
    // path's code otherwise.
    bool Execute() final;
    // 45 (not the maker's), 253 (error string set), 118 (no "NVME" command set) or 1.
    void Initialize() final;
    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    // The hex dump of the page, 16 bytes a line, under the header "Raw Log Data".
    virtual void SetData();

    uint16_t GetNumDwords() const { return dwordCount_; }
    void SetNumDwords(uint16_t dwordCount) { dwordCount_ = dwordCount; }
    uint32_t GetNSID() const { return nsid_; }
    void SetNSID(uint32_t nsid) { nsid_ = nsid; }
    int32_t GetLogId() const { return logId_; }
    // The page of the last Execute (owned by the parser; null before the first) and its length.
    const uint8_t* GetRawData() const { return rawData_; }
    uint32_t GetByteLength() const { return byteLength_; }

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    // Reads the pages the request names ("LogID", all offered ones without it) on the one device
    // (else 246); each table goes into the context's reply and, with "file", into that file.
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);
    // The method descriptor; null when a probe on the device reports 45, 97 or 118.
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);

    // A field of the page shown as one row: label (ending in ","), then the little-endian value
    // of `width` bytes at `offset` in decimal.
    struct PageRow
    {
        const char* label;
        uint32_t offset;
        uint8_t width;
        bool isSigned = false;
    };

protected:
    // Little-endian value of `width` bytes (at most 8) at `offset`; bytes beyond the page read
    // as 0, so a short page never makes a formatter read past its buffer.
    uint64_t ReadLe(uint64_t offset, uint8_t width) const;
    // `length` bytes from `offset` as characters; bytes beyond the page are left out.
    std::string ReadText(uint64_t offset, uint32_t length) const;
    // One data row per field, in order.
    void AddPageRows(std::span<const PageRow> rows);
    // The start of every SetData: the "Setting Parse Data..." record at the caller's line, then
    // whether there is a page and a table to work on.
    bool StartSetData(const char* sourceName, const char* message = "Setting Parse Data...",
                      int32_t line = __builtin_LINE()) const;

private:
    uint8_t* rawData_ = nullptr;
    uint32_t byteLength_ = 0;
    int32_t logId_ = 0;
    uint16_t dwordCount_ = 0;
    uint32_t nsid_ = 0;
    std::string displayName_;
};

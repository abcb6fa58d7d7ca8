#pragma once

#include <cstdint>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/Parser.h"

class TextTable;

// The family of identify formatters behind "-identify". Each member fetches one identify
// structure into its caller's buffer (ReadData) and turns that buffer into identify row text
// (FormatText); it never prints. IdentifyParser owns the member it picks and feeds it.
//
// Identify row text: lines cut at "\n", each line one table row, "~" between cells. A label row
// is position, name and value; a bit row has an empty first cell and a name that starts with four
// blanks and "Bit"; a line without "~" is a one-cell row. The position and the name are the
// program's own texts and never hold "~"; only the value, which may come from the drive, can.
class ParseIdentify : public Parser
{
public:
    // Binds the device; CNS and NSID 0; status 1 (ready).
    explicit ParseIdentify(DeviceManagement::Device* device);
    ~ParseIdentify() override;

    ParseIdentify(const ParseIdentify&) = delete;
    ParseIdentify& operator=(const ParseIdentify&) = delete;

    void Initialize() override = 0;
    void ToPropertyTree(boost::property_tree::ptree& tree) override = 0;
    // Fetches the identify data into the caller's buffer (4096 bytes, zero-filled); true when
    // the drive returned it.
    virtual bool ReadData(uint8_t* buffer) = 0;
    // The identify row text of the data in the buffer (4096 bytes; the ATA member reads the first
    // 512). Reads the buffer and device attributes only.
    virtual std::string FormatText(const uint8_t* buffer) = 0;

    // The NSID the next ReadData sends.
    void SetNsid(int32_t value) { nsid = value; }
    int32_t GetNsid() const { return nsid; }
    int32_t GetCns() const { return cns; }

    // The size of the buffer every caller hands to ReadData and FormatText.
    static constexpr uint32_t DataSize = 4096;

    // Appends identify row text to a table: one data row per line (an empty line an empty row),
    // cells cut at the first two "~" only. Every row has at most three cells and the value is
    // the last, so a "~" inside a drive's text stays in its cell instead of opening a new one.
    static void AddRowText(TextTable& table, const std::string& text);

protected:
    int32_t cns = 0;
    int32_t nsid = 0;
};

#pragma once

#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/Parser.h"
#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/ConsoleWriter.h"
#include "core/Logger.h"

// A parser that reads one SCT data table (action 0005h, function 0001h, the table identifier)
// through a temporary SCT_Data_Tables object and keeps a copy of its bytes; each subclass decodes
// one table into "field, value" rows. No ATA command of its own.
//
// Status after construction is that of an SCT_Data_Tables object for the table (1 ready, or why
// it cannot run); after Execute, the read's (0, 4, 116, 117). A display whose table came back
// shorter than its layout ends with 117 and no rows: no decoder reads past the bytes read.
class SctDataTableParser : public Parser
{
public:
    SctDataTableParser(DeviceManagement::Device* device, int32_t tableId);
    ~SctDataTableParser() override;

    // Reads the table; true when it was read. The bytes are null after a failed read.
    bool Execute() override;
    // The header row "Field Name,Description" and the readiness of the table read.
    void Initialize() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    const uint8_t* GetTableBytes() const { return tableBytes_.empty() ? nullptr : tableBytes_.data(); }
    uint32_t GetTableLength() const { return static_cast<uint32_t>(tableBytes_.size()); }
    int32_t GetTableId() const { return tableId_; }

    // One value of a table: its row label (the text before the value), where it sits, and how
    // it is shown.
    struct Field
    {
        const char* label;
        uint16_t offset;
        uint8_t width;    // bytes: 1, 2 or 4, little-endian
        int8_t hexWidth;  // -1: decimal; else upper-case hexadecimal zero-filled to this width
    };

    // The bytes a layout needs: the end of its furthest field.
    static uint32_t LayoutLength(std::span<const Field> fields);

protected:
    // One row per field: label + value, split at its comma. False, with status 117, run state
    // failed and no row, when the bytes are shorter than the layout.
    bool AddFieldRows(std::span<const Field> fields, const std::vector<uint8_t>& bytes);

    // The command-line flow of a display without a file: the "Start" record at the caller's line,
    // then construct it on the first device, run it when ready, print the boxed table on success;
    // 73 without a selected drive or option.
    template <class Display>
    static int RunDisplay(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const char* option,
                          const char* sourceName, int32_t line = __builtin_LINE())
    {
        Logger::Log(sourceName, line, "RunCLI", LogInfo, "Start");
        FeatureStatus result = Status::InvalidArguments;
        if (SelectedDrive::NamedByOption(cli, option, devices))
        {
            Display display(devices.front());
            result = display.GetStatus();
            if (result == Status::Ready)
            {
                display.Execute();
                result = display.GetStatus();
                if (result == Status::Success)
                {
                    WriteMarkupText(std::cout, display.ToText());
                    std::cout << std::endl;
                }
            }
        }
        return ZydCLI::PrintStatus(result);
    }
    // A parser holding the option: a flag of the feature group with its line and example.
    static CLIParser* NewOptionParser(const char* option, const char* description);

private:
    std::vector<uint8_t> tableBytes_;
    int32_t tableId_ = 0;
};

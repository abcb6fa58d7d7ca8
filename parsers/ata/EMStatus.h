#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SctDataTableParser.h"

// SCT data table D000h, the drive's endurance manager status ("-em_status").
class EMStatus : public SctDataTableParser
{
public:
    static constexpr int32_t TableId = 0xD000;

    explicit EMStatus(DeviceManagement::Device* device);
    ~EMStatus() override;

    // Reads the table and adds its rows under the header row of Initialize.
    bool Execute() override;

    // The decoded copy of the last table read; empty before a read and after a failed one.
    const std::vector<uint8_t>& GetDecoded() const { return decoded_; }

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

private:
    std::vector<uint8_t> decoded_;
};

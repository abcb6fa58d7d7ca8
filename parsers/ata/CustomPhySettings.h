#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SctDataTableParser.h"

// SCT data table C002h, the drive's PHY amplitude pre-emphasis and slew-rate settings ("-read_phy_settings").
class CustomPhySettings : public SctDataTableParser
{
public:
    static constexpr int32_t TableId = 0xC002;

    explicit CustomPhySettings(DeviceManagement::Device* device);
    ~CustomPhySettings() override;

    // Reads the table and adds its rows under the header row of Initialize.
    bool Execute() override;
    // The data-table checks, then 118 for the Polvary product.
    void Initialize() override;

    // The decoded copy of the last table read; empty before a read and after a failed one.
    const std::vector<uint8_t>& GetDecoded() const { return decoded_; }

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

private:
    std::vector<uint8_t> decoded_;
};

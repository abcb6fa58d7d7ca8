#pragma once

#include <cstdint>

#include "parsers/ata/SctDataTableParser.h"

// SCT data table C004h: the drive's current PHY speed, byte 0 (0 is 6 Gb/s, 1 is 1.5 Gb/s, 2 is
// 3 Gb/s; the SCT_PHY_Speed command numbers its codes differently). "-phy_speed" without a value
// shows it.
class PhySpeedParser : public SctDataTableParser
{
public:
    static constexpr int32_t TableId = 0xC004;

    explicit PhySpeedParser(DeviceManagement::Device* device);

    // Reads the table and adds the "Phy Speed" row under the header row of Initialize.
    bool Execute() override;

    // The speed text of the table's byte 0.
    static const char* SpeedText(uint8_t code);
};

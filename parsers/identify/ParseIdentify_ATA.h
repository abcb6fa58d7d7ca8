#pragma once

#include <string>

#include "parsers/identify/ParseIdentify.h"

// ATA IDENTIFY DEVICE data as identify row text: every word from 0 to 255 by the rows of
// AtaIdentifyRows, raw, whatever the validity bits say. Serial number, firmware and model come
// from the device's attributes, which identification filled from the same data.
class ParseIdentify_ATA : public ParseIdentify
{
public:
    explicit ParseIdentify_ATA(DeviceManagement::Device* device);
    ~ParseIdentify_ATA() override;

    // 118 when the device has neither an "ATA" nor a "SMARTPT" command set.
    void Initialize() override;
    // Adds a "data" child; at status 0 it holds the device's node and an "identify_data" node
    // with one "word" per label row and a "breakdown" of "field" nodes for its bit rows.
    // Returns the status.
    int ToPropertyTreeStatus(boost::property_tree::ptree& tree);
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    // READ DMA of LBA 0 (result ignored), then IDENTIFY DEVICE into the first 512 bytes of the
    // buffer; true when IDENTIFY DEVICE succeeded. False without an "ATA" command set.
    bool ReadData(uint8_t* buffer) override;
    // Reads the first 512 bytes (256 little-endian words) only.
    std::string FormatText(const uint8_t* buffer) override;

    // Bytes of IDENTIFY DEVICE data, whatever the drive's logical sector size.
    static constexpr uint32_t IdentifySize = 512;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/AttributeCollection.h"

// What the front end is told about the tool it serves: the names and texts of its banner,
// help and licence, the default option, the built-in options to leave out, and which rows the
// two drive screens show (the collections are used as key sets only). The program entry fills
// it; the front end borrows it.
class ToolInfo
{
public:
    // Constructor defaults: empty texts, banner mode 0, licence mode 1, default option "-help",
    // no omitted options, the drive list keys MarketingString, ModelNumber, SerialNumber,
    // Firmware, Bootloader, DevicePath and the drive information keys MarketingString,
    // ModelNumber, SerialNumber, Firmware, MaximumLBA, ErrorString, SMARTEnabled, DIPMEnabled,
    // WriteCacheEnabled, PhysicalSize, NativeMaxLBA, Bootloader.
    ToolInfo();
    ~ToolInfo();

    ToolInfo(const ToolInfo&) = delete;
    ToolInfo& operator=(const ToolInfo&) = delete;

    std::string productName;
    std::string programPath;
    std::string version;
    std::string customerName;
    // 0 plain notice, 1 customer notice, 2 NDA notice, anything else no notice.
    int32_t bannerMode = 0;
    std::string description;
    // 1 shows the licence the program carries; anything else a placeholder line.
    int32_t licenseMode = 1;
    std::string defaultOption = "-help";
    // Only "-force", "-volatile" and "-controller" can be left out.
    std::vector<std::string> omittedOptions;
    AttributeCollection driveListAttributes;
    AttributeCollection driveInfoAttributes;
};

#pragma once

#include <string>

#include "parsers/nvme/NVMeLogParser.h"

// The Firmware Slot Information log (03h): the active slot and the seven slot revisions.
class FirmwareSlotInfoParser : public NVMeLogParser
{
public:
    explicit FirmwareSlotInfoParser(DeviceManagement::Device* device);
    ~FirmwareSlotInfoParser() override;

    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    void SetData() override;
};

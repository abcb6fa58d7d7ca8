#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The Firmware Slot Information log (03h): the active slot and the seven slot revisions.
class FirmwareSlotInfoParser : public NVMeLogParser
{
public:
    explicit FirmwareSlotInfoParser(DeviceManagement::Device* device);
    void SetData() override;
};

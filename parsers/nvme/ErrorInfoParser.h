#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The Error Information log (01h): one block per entry with a non-zero error count. The page
// holds the controller's ELPE + 1 entries of 64 bytes (ELPE is zero-based; one entry without it).
class ErrorInfoParser : public NVMeLogParser
{
public:
    explicit ErrorInfoParser(DeviceManagement::Device* device);
    void SetData() override;
};

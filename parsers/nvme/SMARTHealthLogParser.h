#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The SMART / Health Information log (02h) of the controller as a "Field,Value" table; the
// temperature-time counters and the eight sensors only for drives that report NVMe 1.2.
class SMARTHealthLogParser : public NVMeLogParser
{
public:
    explicit SMARTHealthLogParser(DeviceManagement::Device* device);
    void SetData() override;
};

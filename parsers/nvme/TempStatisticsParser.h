#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The maker's temperature statistics log (C5h): eight "Field,Value" rows of 64-bit values.
class TempStatisticsParser : public NVMeLogParser
{
public:
    explicit TempStatisticsParser(DeviceManagement::Device* device);
    void SetData() override;

    // Message interface: reads the statistics of every device and hands the current
    // temperature of each one read to the context's notify hook (type 2, status 0). 0 when any
    // device was read, else the last device's status; 5 for an empty list.
    static FeatureStatus SendTemperatureNotifications(RunnerContext* context, XmlMessaging::Element* request,
                                                      std::vector<DeviceManagement::Device*>& devices);
};

#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Temperature Threshold (feature 04h) of the composite temperature, shown in degrees Celsius.
class GetFeature_NVMe_TempThreshold : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_TempThreshold(DeviceManagement::Device* device);
    void SetData() override;

    // Message interface: the requested attribute's Property with the threshold read from the
    // device as its value ("77 degree C"); null when the device cannot be read (118). The
    // context is not used; the caller owns the result.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& requested,
                                                  DeviceManagement::Device* device);
};

#pragma once

#include <cstdint>

#include "devicemanagement/DeviceIdentification.h"

namespace DeviceManagement
{

// Identification of a Tarn persistent-memory device by the class of its command path: fixed
// texts for the firmware simulator and for the hardware product. Sends nothing, logs nothing,
// runs no product detection. Always 1.
class DeviceIdentification_Tarn : private DeviceIdentification
{
public:
    int32_t Identify() override;

    // The Vendor text of both Tarn forms.
    static constexpr const char* VendorText = "Vexel Tarn Development Lab";

private:
    friend class DeviceIdentification;
    explicit DeviceIdentification_Tarn(Device* device) : DeviceIdentification(device) {}
};

} // namespace DeviceManagement

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "parsers/nvme/GetFeature_NVMe.h"

// The maker's activity LED (feature C9h): one of six settings, picked by a selector in bits 31:24
// of command dword 11 (0 idle state, 1 duration base, 2 I/O off, 3 I/O on, 4 format off,
// 5 format on; setting them uses the same numbering). Each concrete member reads one setting and
// shows it as one row without a header, so "-get_feature 201" prints one table of six rows.
class GetFeature_NVMe_LedActivity : public GetFeature_NVMe
{
public:
    GetFeature_NVMe_LedActivity(DeviceManagement::Device* device, uint32_t cdw11, const char* displayName);

    void SetData() override = 0;

    // The selector of a setting in command dword 11.
    static constexpr uint32_t Selector(uint32_t setting) { return setting << 24; }

    // Message interface: the requested LED attribute's Property with the value read from the
    // device; null when the device cannot be read (118). The context is not used; the caller
    // owns the result.
    static XmlMessaging::Property* GetCimProperty(void* context, const Attribute& requested,
                                                  DeviceManagement::Device* device);

protected:
    // A named value of a setting; every other value is "Unknown".
    struct ValueName
    {
        uint32_t value;
        const char* name;
    };
    static std::string NameOf(std::span<const ValueName> names, uint32_t value);

    // Copies completion dword 0 (all 32 bits) into the LED value.
    void ReadLedValue();
    // Stores the attribute (replacing one of the same name) and adds the row label + value text.
    void Publish(const char* label, const std::string& text, Attribute* attribute);

    uint32_t ledValue = 0;
};

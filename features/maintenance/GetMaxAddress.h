#pragma once

#include <cstdint>
#include <memory>

#include "cli/Function.h"

class Attribute;
class SendGetMaxAddress;
namespace XmlMessaging
{
class Property;
}

// Reads a drive's native maximum LBA through the reader of its protocol (ATA wins when a device
// has both). The Drive Information screen and "-max_address" use it.
class GetMaxAddress : public Function
{
public:
    GetMaxAddress(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~GetMaxAddress() override;

    bool Execute() override;
    void Initialize() override;

    // The value read; meaningful only after Execute returned true.
    uint64_t GetNativeMaxAddress() const;

    // The reader the program entry installs for the Drive Information screen.
    static bool ReadNativeMax(DeviceManagement::Device* device, uint64_t& nativeMax);

    // The message interface's property: the attribute's Property with the native maximum as its
    // value (empty when not read) and "status" set, for a device; the caller owns it.
    static XmlMessaging::Property* GetCimProperty(const Attribute& key, DeviceManagement::Device* device);

private:
    std::unique_ptr<SendGetMaxAddress> reader_;
};

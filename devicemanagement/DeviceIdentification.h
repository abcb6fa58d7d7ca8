#pragma once

#include <cstdint>
#include <string>

class Attribute;

namespace DeviceManagement
{

class CommandSet;
class Device;

// Fills a device's attribute store from the device itself. The dispatcher runs the system
// identification (product detection on what discovery wrote), then the one protocol
// identification that the device's command sets call for. Every identification object lives on
// the dispatcher's stack for one call, owns nothing and keeps no state between calls.
//
// Constructing any identification resets SectorSize to 512 (sint32) and, unless the device
// already reads RAIDMember true, writes RAIDMember false.
class DeviceIdentification
{
public:
    // The dispatcher; 0 for a null device. By command set, first match wins: "ATA" or
    // "SMARTPT" -> ATA; "Wuj" -> nothing more (0); "NVME" or "MMIO" -> NVMe; "SCSI" -> SCSI;
    // "Tarn" -> Tarn; none of these -> the system identification's result. Returns the chosen
    // identification's result: 1 when its identify data was read, else 0.
    static int32_t IdentifyDevice(Device* device);

    // 1 when the protocol's identify data was read, 0 otherwise.
    virtual int32_t Identify() = 0;

    // Identify's answer when the identification did its work (the system identification and the
    // Tarn identification always give it). No caller acts on it.
    static constexpr int32_t Identified = 1;

protected:
    explicit DeviceIdentification(Device* device);
    // Objects live on the dispatcher's stack and are never deleted through this class.
    ~DeviceIdentification() = default;
    DeviceIdentification(const DeviceIdentification&) = delete;
    DeviceIdentification& operator=(const DeviceIdentification&) = delete;

    // Hand a new attribute to the device's store, replacing one of the same name.
    void Write(const Attribute& key, const std::string& value);
    void Write(const Attribute& key, bool value);
    void Write(const Attribute& key, int32_t value);
    void Write(const Attribute& key, int64_t value);
    void Write(const Attribute& key, uint16_t value);
    void Write(const Attribute& key, uint32_t value);
    void Write(const Attribute& key, uint64_t value);
    // Without this a string literal would pick the bool overload.
    void Write(const Attribute& key, const char* value) { Write(key, std::string(value)); }

    // DetectProduct on the device's attributes, its result merged in, the result deleted.
    void RunProductDetection();

    // The device's command set of `type`, or null when it has none.
    CommandSet* FindCommandSet(const std::string& type) const;

    Device* device;
};

} // namespace DeviceManagement

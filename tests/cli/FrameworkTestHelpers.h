/*
 * Gives tests an adapter and a drive built on the shared ones in QuillonTest, plus the attribute
 * keys for a drive list and a drive info screen. A test makes a drive for one protocol, puts
 * values on it through the setters, and fills an AttributeCollection with the keys to show. Values
 * and keys both go in as new Attribute objects made from a constant key, so the DevAttr constants
 * stay unchanged.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "support/DriveProtocol.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

namespace FrameworkTest
{

// An adapter of a chosen type, enough to be a drive's parent.
class TestAdapter : public QuillonTest::TestAdapter
{
public:
    explicit TestAdapter(const std::string& type) : QuillonTest::TestAdapter("test-" + type) { SetType(type); }
    // Builds the new adapter from the type alone; anything else set on this one is not passed on.
    DeviceManagement::Device* Clone() const override { return new TestAdapter(type_); }
};

// A drive as identification leaves it, on a simulated drive of one protocol.
using Protocol = QuillonTest::DriveProtocol;

class TestDrive : public QuillonTest::TestDrive
{
public:
    explicit TestDrive(Protocol protocol = Protocol::Ata) : QuillonTest::TestDrive(protocol) {}

    // One setter for each value type, so the argument is converted at the call: SetUInt64(key, 1)
    // hands Attribute a uint64_t and not the int of the literal.
    void Set(const Attribute& key, const std::string& value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetBool(const Attribute& key, bool value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetInt32(const Attribute& key, int32_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetUInt32(const Attribute& key, uint32_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetUInt64(const Attribute& key, uint64_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetInt64(const Attribute& key, int64_t value) { GetAttributes()->Add(new Attribute(key, value)); }
};

// The key lists the program entry gives the two screens.
inline void FillDriveListKeys(AttributeCollection& keys)
{
    namespace A = DeviceManagement::DevAttr;
    for (const Attribute* key : {&A::MarketingString, &A::ModelNumber, &A::SerialNumber, &A::Firmware, &A::Bootloader,
                                 &A::DevicePath})
        keys.Add(new Attribute(*key));
}

// Unlike the list keys these leave out DevicePath, and they add keys such as MaximumLBA and
// PhyConfig.
inline void FillDriveInfoKeys(AttributeCollection& keys)
{
    namespace A = DeviceManagement::DevAttr;
    for (const Attribute* key : {&A::MarketingString, &A::ModelNumber, &A::SerialNumber, &A::Firmware, &A::MaximumLBA,
                                 &A::ErrorString, &A::SMARTEnabled, &A::DIPMEnabled, &A::WriteCacheEnabled,
                                 &A::PhysicalSize, &A::NativeMaxLBA, &A::Bootloader, &A::SSCEnabled,
                                 &A::SataNegotiatedSpeed, &A::PhyConfig})
        keys.Add(new Attribute(*key));
}

} // namespace FrameworkTest

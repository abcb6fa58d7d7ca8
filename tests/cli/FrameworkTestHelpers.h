#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"

namespace FrameworkTest
{

// An adapter of a chosen type, enough to be a drive's parent.
class TestAdapter : public DeviceManagement::Adapter
{
public:
    explicit TestAdapter(const std::string& type) { SetType(type); }
    std::string GetIdentifier() const override { return "test-" + type_; }
    void ScanDrives(const DeviceManagement::DeviceOptions&, Adapter*, DeviceManagement::AdapterManager*) override {}
    int32_t ResetAdapter() override { return 0; }
    DeviceManagement::Device* Clone() const override { return new TestAdapter(type_); }
};

// A drive as identification leaves it, on a simulated drive of one protocol.
enum class Protocol
{
    None,
    Ata,
    Nvme,
    Scsi,
};

class TestDrive : public DeviceManagement::Drive
{
public:
    explicit TestDrive(Protocol protocol = Protocol::Ata)
    {
        switch (protocol)
        {
        case Protocol::Ata:
            ata = new QuillonTest::SimAtaDrive("/dev/sg1");
            SetCommandPath(ata);
            AddCommandSet(new DeviceManagement::CommandSet_ATA(GetAttributes(), GetCommandPath()));
            break;
        case Protocol::Nvme:
            nvme = new QuillonTest::SimNvmeDrive("/dev/nvme0n1");
            SetCommandPath(nvme);
            AddCommandSet(new DeviceManagement::CommandSet_NVME(GetAttributes(), GetCommandPath()));
            break;
        case Protocol::Scsi:
            scsi = new QuillonTest::SimScsiDrive("/dev/sg2");
            SetCommandPath(scsi);
            AddCommandSet(new DeviceManagement::CommandSet_SCSI(GetAttributes(), GetCommandPath()));
            break;
        case Protocol::None:
            break;
        }
    }

    void Set(const Attribute& key, const std::string& value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetBool(const Attribute& key, bool value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetInt32(const Attribute& key, int32_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetUInt32(const Attribute& key, uint32_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetUInt64(const Attribute& key, uint64_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void SetInt64(const Attribute& key, int64_t value) { GetAttributes()->Add(new Attribute(key, value)); }
    void Remove(const Attribute& key) { GetAttributes()->Remove(key); }

    // The simulated drive behind the path (the one of the chosen protocol; null otherwise).
    QuillonTest::SimAtaDrive* ata = nullptr;
    QuillonTest::SimNvmeDrive* nvme = nullptr;
    QuillonTest::SimScsiDrive* scsi = nullptr;
};

// The key lists the program entry gives the two screens.
inline void FillDriveListKeys(AttributeCollection& keys)
{
    namespace A = DeviceManagement::DevAttr;
    for (const Attribute* key : {&A::MarketingString, &A::ModelNumber, &A::SerialNumber, &A::Firmware, &A::Bootloader,
                                 &A::DevicePath})
        keys.Add(new Attribute(*key));
}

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

#pragma once

#include <string>
#include <vector>

#include "core/Attribute.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/ReplyScript.h"
#include "support/NullLogger.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

// A parent for the drive, as a scan leaves every drive on an adapter.
class FuzzAdapter : public DeviceManagement::Adapter
{
public:
    FuzzAdapter() { SetType("fuzz"); }
    std::string GetIdentifier() const override { return "fuzz"; }
    void ScanDrives(const DeviceManagement::DeviceOptions&, Adapter*, DeviceManagement::AdapterManager*) override {}
    int32_t ResetAdapter() override { return 0; }
    Device* Clone() const override { return new FuzzAdapter(); }
};

// One of the maker's drives as identification leaves it (maker flag, serial number, product,
// sector size, namespace 1), on the program's own command path and command set over the fake
// kernel, every reply taken from the input by a ReplyScript.
class FuzzDrive
{
public:
    enum class Kind
    {
        Sata,        // ATA set on the SAT path, the Linux translation of today's kernels
        SataLegacy,  // the same, with the older kernels' sense layout
        Scsi,        // SCSI set on the SCSI path
        Nvme,        // NVMe set on the NVMe path of namespace 1
    };
    FuzzDrive(Kind kind, FuzzInput& input, const std::string& product = "Belvorn");
    ~FuzzDrive();
    FuzzDrive(const FuzzDrive&) = delete;
    FuzzDrive& operator=(const FuzzDrive&) = delete;

    template <class Value>
    void Set(const Attribute& key, Value value)
    {
        drive.GetAttributes()->Add(new Attribute(key, value));
    }

    NullLogger log;
    QuillonTest::FakeKernel kernel;
    DeviceManagement::OsInterface::Scope scope;
    ReplyScript script;
    QuillonTest::FakeSatDevice sat;
    FuzzAdapter adapter;
    DeviceManagement::Drive drive;
};

#pragma once

#include <vector>

#include "core/Attribute.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "support/DriveProtocol.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimScsiDrive.h"

namespace QuillonTest
{

// A drive on a simulated drive of one protocol ("/dev/sg1" for ATA, "/dev/nvme0n1" for NVMe,
// "/dev/sg2" for SCSI) with that protocol's command set, unless `commandSet` is false. It holds
// no attributes: each suite sets those a drive of its own has after identification.
class TestDrive : public DeviceManagement::Drive
{
public:
    explicit TestDrive(DriveProtocol protocol = DriveProtocol::Ata, bool commandSet = true)
    {
        switch (protocol)
        {
        case DriveProtocol::Ata:
            ata = new SimAtaDrive("/dev/sg1");
            SetCommandPath(ata);
            if (commandSet)
                AddCommandSet(new DeviceManagement::CommandSet_ATA(GetAttributes(), GetCommandPath()));
            break;
        case DriveProtocol::Nvme:
            nvme = new SimNvmeDrive("/dev/nvme0n1");
            SetCommandPath(nvme);
            if (commandSet)
                AddCommandSet(new DeviceManagement::CommandSet_NVME(GetAttributes(), GetCommandPath()));
            break;
        case DriveProtocol::Scsi:
            scsi = new SimScsiDrive("/dev/sg2");
            SetCommandPath(scsi);
            if (commandSet)
                AddCommandSet(new DeviceManagement::CommandSet_SCSI(GetAttributes(), GetCommandPath()));
            break;
        case DriveProtocol::None:
            break;
        }
    }

    // Sets an attribute, replacing one of the same name.
    template <class Value>
    void Set(const Attribute& key, Value value)
    {
        GetAttributes()->Add(new Attribute(key, value));
    }
    void Remove(const Attribute& key) { GetAttributes()->Remove(key); }

    // The simulated drive behind the path; null without one.
    SimulatedDrive* Sim() const
    {
        if (ata != nullptr)
            return ata;
        if (nvme != nullptr)
            return nvme;
        return scsi;
    }

    // The commands the drive received, whichever protocol it speaks.
    const std::vector<SimCommand>& Commands() const { return Sim()->Commands(); }

    // The simulated drive of the chosen protocol; the others stay null.
    SimAtaDrive* ata = nullptr;
    SimNvmeDrive* nvme = nullptr;
    SimScsiDrive* scsi = nullptr;
};

} // namespace QuillonTest

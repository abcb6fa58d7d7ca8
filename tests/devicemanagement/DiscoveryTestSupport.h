#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DiscoveryFileSystem.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSysfs.h"

namespace DiscoveryTest
{

// A machine for discovery: a fake kernel answering the command paths, installed for the test,
// and a /dev, /sys and /proc tree in a scratch folder that discovery reads under its root.
class DiscoveryFixture : public ::testing::Test
{
protected:
    DiscoveryFixture() : scope_(kernel), tree(&kernel) {}

    // Reads the scratch tree; partitions never mount anything.
    DeviceManagement::DiscoveryFileSystem FileSystem()
    {
        DeviceManagement::Partition::MountSetup setup;
        setup.folder = tree.HostPath("/mnt/VexelTestFolder");
        setup.mountInfoPath = tree.HostPath("/proc/self/mountinfo");
        setup.operations = &mounts;
        return DeviceManagement::DiscoveryFileSystem(tree.Root(), setup);
    }

    static QuillonTest::FakeSysfs::ScsiDevice Sata(const std::string& sg, const std::string& hctl,
                                                   const std::string& disk = "")
    {
        QuillonTest::FakeSysfs::ScsiDevice device;
        device.sg = sg;
        device.hctl = hctl;
        device.disk = disk;
        device.responder = QuillonTest::FakeSysfs::SataDisk();
        return device;
    }

    // A controller that answers, with one namespace node per (disk, nsid).
    static QuillonTest::FakeSysfs::NvmeController Controller(
        const std::string& name, const std::vector<std::pair<std::string, uint32_t>>& namespaces,
        const std::vector<uint32_t>& active = {})
    {
        QuillonTest::FakeSysfs::NvmeController controller;
        controller.name = name;
        controller.responder = QuillonTest::FakeSysfs::NvmeControllerAnswering(active);
        for (const auto& [disk, nsid] : namespaces)
        {
            QuillonTest::FakeSysfs::NvmeNamespace space;
            space.disk = disk;
            space.nsid = nsid;
            controller.namespaces.push_back(space);
        }
        return controller;
    }

    static std::string PathOf(const DeviceManagement::Device* device)
    {
        return device->GetStringAttribute(DeviceManagement::DevAttr::DevicePath);
    }

    static std::vector<std::string> Paths(const std::vector<DeviceManagement::Device*>& devices)
    {
        std::vector<std::string> paths;
        for (const DeviceManagement::Device* device : devices)
            paths.push_back(PathOf(device));
        return paths;
    }

    QuillonTest::FakeKernel kernel;

private:
    DeviceManagement::OsInterface::Scope scope_;

protected:
    QuillonTest::FakeSysfs tree;
    QuillonTest::InertMountOperations mounts;
};

// Owns what a discovery step returns.
struct Found
{
    ~Found()
    {
        for (DeviceManagement::Device* device : devices)
            delete device;
    }
    std::vector<DeviceManagement::Device*> devices;
};

} // namespace DiscoveryTest

/*
 * Checks how NVMe controllers are discovered and how namespace drives end up under the controller
 * they belong to. Most cases fill a fake device tree, run the finder or build an adapter directly,
 * and compare identifiers, drive paths and command paths. Scans depend on order: the generic
 * adapter scans first and lists the drives, then an NVMe adapter scans with that adapter as its
 * source and takes its own namespaces out of the list. Two table tests call the static path
 * helpers alone, without any tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicemanagement/Adapter_Generic_Linux.h"
#include "devicemanagement/Adapter_NVMe_Linux.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet.h"
#include "tests/devicemanagement/DiscoveryTestSupport.h"

using namespace DeviceManagement;
using QuillonTest::FakeSysfs;

namespace
{

class NVMeAdapterTest : public DiscoveryTest::DiscoveryFixture
{
protected:
    std::vector<std::unique_ptr<Adapter>> FindAdapters()
    {
        // The finder hands over raw pointers that the caller has to delete. They are wrapped in
        // the order found, so tests can index the adapters by discovery order.
        std::vector<Adapter*> list;
        Adapter_NVMe_Linux::FindAdapters(list, FileSystem());
        std::vector<std::unique_ptr<Adapter>> owned;
        for (Adapter* adapter : list)
            owned.emplace_back(adapter);
        return owned;
    }

    // An identifier is the device path with the adapter's index appended and no separator:
    // "/dev/nvme22" is /dev/nvme2 at index 2, and "/dev/nvme102" is /dev/nvme10 at index 2.
    static std::vector<std::string> Identifiers(const std::vector<std::unique_ptr<Adapter>>& adapters)
    {
        std::vector<std::string> identifiers;
        for (const auto& adapter : adapters)
            identifiers.push_back(adapter->GetIdentifier());
        return identifiers;
    }
};

// A partition node counts as a namespace handle. What is not a namespace becomes a passthrough
// candidate, even a node that is no controller, and both outputs keep the order of the input.
TEST_F(NVMeAdapterTest, HandlesSplitIntoNamespacesAndPassthroughCandidates)
{
    struct Case
    {
        std::vector<std::string> handles;
        std::vector<std::string> namespaces;
        std::vector<std::string> passthrough;
    };
    const std::vector<Case> cases = {
        {{"/dev/nvme0", "/dev/nvme0n1", "/dev/nvme0n1p1"}, {"/dev/nvme0n1", "/dev/nvme0n1p1"}, {"/dev/nvme0"}},
        {{"/dev/nvme10", "/dev/nvme10n1"}, {"/dev/nvme10n1"}, {"/dev/nvme10"}},
        {{"/dev/nvme-fabrics", "/dev/nvme1"}, {}, {"/dev/nvme-fabrics", "/dev/nvme1"}},
        // "nvme" elsewhere than right after "/dev/" never makes a namespace.
        {{"/dev/xnvme0n1"}, {}, {"/dev/xnvme0n1"}},
    };
    for (const Case& test : cases)
    {
        std::vector<std::string> namespaces;
        std::vector<std::string> passthrough;
        Adapter_NVMe_Linux::SplitHandles(test.handles, namespaces, passthrough);
        EXPECT_EQ(namespaces, test.namespaces) << test.handles.front();
        EXPECT_EQ(passthrough, test.passthrough) << test.handles.front();
    }
}

TEST_F(NVMeAdapterTest, ControllerPathsClaimOnlyTheirOwnNamespaces)
{
    struct Case
    {
        const char* drive;
        const char* controller;
        bool belongs;
    };
    // A bare prefix test would not do: /dev/nvme1 is a prefix of /dev/nvme10n1, but the next
    // character is 0 and not the n of a namespace. A controller's own path is not one of its
    // namespaces, and an empty controller path, though a prefix of everything, claims nothing.
    const std::vector<Case> cases = {
        {"/dev/nvme0n1", "/dev/nvme0", true},   {"/dev/nvme0n12", "/dev/nvme0", true},
        {"/dev/nvme10n1", "/dev/nvme1", false}, {"/dev/nvme10n1", "/dev/nvme10", true},
        {"/dev/nvme1n1", "/dev/nvme10", false}, {"/dev/sg2", "/dev/nvme0", false},
        {"/dev/nvme0", "/dev/nvme0", false},    {"", "/dev/nvme0", false},
        {"/dev/nvme0n1", "", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Adapter_NVMe_Linux::PathBelongsToController(test.drive, test.controller), test.belongs)
            << test.drive << " / " << test.controller;
}

TEST_F(NVMeAdapterTest, DiscoveryKeepsControllersThatAnswerAndCountsEveryCandidate)
{
    // The candidates are nvme-fabrics, nvme0 and nvme2, with indexes 0, 1 and 2. The namespace
    // nodes and null use up no index; if they did, nvme2 would end in a higher number than 2.
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}}));
    tree.AddNvmeController(Controller("nvme2", {}));
    tree.AddDeviceNode("nvme-fabrics"); // opens, answers no NVMe command
    tree.AddDeviceNode("nvme0n1p1");
    tree.AddDeviceNode("null");
    // The tree entry makes the name visible to discovery; the kernel entry makes it open. The
    // candidate is thus dropped for its missing answer and not for a failed open.
    kernel.AddPlainNode("/dev/nvme-fabrics");

    const auto adapters = FindAdapters();
    // Byte order puts nvme-fabrics first: it fails and still uses up index 0.
    EXPECT_EQ(Identifiers(adapters), (std::vector<std::string>{"/dev/nvme01", "/dev/nvme22"}));
    for (const auto& adapter : adapters)
    {
        EXPECT_EQ(adapter->GetType(), "nvme");
        EXPECT_EQ(adapter->GetCommandPathType(), "NVMe");
        EXPECT_TRUE(adapter->HasCommandSet(CSType::NVME));
        // This holds for nvme2 as well, which was set up without a namespace drive.
        EXPECT_EQ(adapter->GetInt32Attribute(DevAttr::SectorSize), 512);
    }
    EXPECT_EQ(adapters[1]->GetInt32Attribute(DevAttr::SCSIPortNumber), 2);
}

TEST_F(NVMeAdapterTest, DiscoveryWithoutControllers)
{
    EXPECT_TRUE(FindAdapters().empty());
    tree.AddDeviceNode("null");
    // Shares only "nv" with a controller name, so a match on less than "nvme" would show here.
    tree.AddDeviceNode("nvram");
    EXPECT_TRUE(FindAdapters().empty());
}

TEST_F(NVMeAdapterTest, EveryNamespaceOfTheControllerBecomesItsDrive)
{
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}, {"nvme0n2", 2}, {"nvme0n3", 3}}));
    tree.AddNvmeController(Controller("nvme1", {{"nvme1n1", 1}}));
    tree.AddNvmeController(Controller("nvme10", {{"nvme10n1", 1}}));
    auto sata = Sata("sg0", "0:0:0:0", "sda");
    tree.AddScsiDevice(sata);

    Adapter_Generic_Linux generic(FileSystem());
    const DeviceOptions options;
    generic.ScanDrives(options, nullptr, nullptr);
    // Three namespaces on nvme0, one each on nvme1 and nvme10, and the SATA disk make six. The
    // scans below move five of them and leave one.
    ASSERT_EQ(generic.GetDriveList().size(), 6u);

    auto adapters = FindAdapters();
    // An assertion that ends the test, because the checks below index adapters[0] to adapters[2].
    ASSERT_EQ(Identifiers(adapters), (std::vector<std::string>{"/dev/nvme00", "/dev/nvme11", "/dev/nvme102"}));
    // nvme1 scans before nvme10, so a loose prefix match would let it take /dev/nvme10n1 first,
    // and the lists of both controllers would come out wrong.
    for (const auto& adapter : adapters)
        adapter->ScanDrives(options, &generic, nullptr);

    // The generic adapter keeps only what no controller took.
    EXPECT_EQ(Paths(generic.GetDriveList()), (std::vector<std::string>{"/dev/sg0"}));
    EXPECT_EQ(Paths(adapters[0]->GetDriveList()),
              (std::vector<std::string>{"/dev/nvme0n1", "/dev/nvme0n2", "/dev/nvme0n3"}));
    EXPECT_EQ(Paths(adapters[1]->GetDriveList()), (std::vector<std::string>{"/dev/nvme1n1"}));
    EXPECT_EQ(Paths(adapters[2]->GetDriveList()), (std::vector<std::string>{"/dev/nvme10n1"}));

    const std::vector<int32_t> nsids = {1, 2, 3};
    for (size_t i = 0; i < nsids.size(); ++i)
    {
        Device* drive = adapters[0]->GetDriveList()[i];
        SCOPED_TRACE(PathOf(drive));
        // The generic adapter found this drive first; after the move its parent has to be the
        // controller that now lists it.
        EXPECT_EQ(drive->GetParent(), adapters[0].get());
        // Admin commands go through the controller; the drive keeps its own namespace node,
        // which answers the namespace-id query with its own id.
        CommandSet* set = drive->GetCommandSet(CSType::NVME);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetCommandPath(), adapters[0]->GetCommandPath());
        auto* own = dynamic_cast<CommandPath_NVME*>(drive->GetCommandPath());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetDevicePath(), PathOf(drive));
        EXPECT_EQ(own->QueryNamespaceId(), nsids[i]);
    }
}

TEST_F(NVMeAdapterTest, ControllerWithoutNamespaceDrivesShowsOnePlaceholder)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> active;
        int32_t lun; // identification reads it as the namespace id minus 1
    };
    const std::vector<Case> cases = {
        {"no active namespace: namespace 1", {}, 0},
        {"the first active namespace", {4, 7}, 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The tree outlives one pass of the loop, so /dev is emptied and made again before nvme3
        // is added with the next set of active namespaces.
        tree.Remove("/dev");
        tree.MakeFolder("/dev");
        tree.AddNvmeController(Controller("nvme3", {}, test.active));
        auto adapters = FindAdapters();
        ASSERT_EQ(adapters.size(), 1u);
        // This adapter is not scanned, so its list is empty and the controller has no namespace
        // drive to take. That is what brings out the placeholder, which sits on the controller's
        // own path.
        Adapter_Generic_Linux generic(FileSystem());
        adapters[0]->ScanDrives(DeviceOptions(), &generic, nullptr);
        // A second scan does not stack placeholders.
        adapters[0]->ScanDrives(DeviceOptions(), &generic, nullptr);

        ASSERT_EQ(adapters[0]->GetDriveList().size(), 1u);
        const Device* placeholder = adapters[0]->GetDriveList()[0];
        EXPECT_EQ(PathOf(placeholder), "/dev/nvme3");
        // With nothing active the placeholder falls back to namespace 1, hence 0; with 4 and 7
        // active it takes the first, 4, hence 3.
        EXPECT_EQ(placeholder->GetInt32Attribute(DevAttr::Lun), test.lun);
        EXPECT_TRUE(placeholder->GetBoolAttribute(DevAttr::PNPString));
        EXPECT_EQ(placeholder->GetCommandPathType(), "NVMe");
        EXPECT_EQ(placeholder->GetParent(), adapters[0].get());
        ASSERT_NE(placeholder->GetCommandSet(CSType::NVME), nullptr);
        EXPECT_EQ(placeholder->GetCommandSet(CSType::NVME)->GetCommandPath(), adapters[0]->GetCommandPath());
    }
}

TEST_F(NVMeAdapterTest, CloneKeepsIndexAndDrives)
{
    tree.AddNvmeController(Controller("nvme0", {{"nvme0n1", 1}}));
    Adapter_Generic_Linux generic(FileSystem());
    generic.ScanDrives(DeviceOptions(), nullptr, nullptr);
    // Built directly and not by the finder, so the index is free to choose: path /dev/nvme0 and
    // index 2 give the identifier "/dev/nvme02", which the clone must repeat.
    auto* adapter = new Adapter_NVMe_Linux(2, "/dev/nvme0");
    std::unique_ptr<Adapter> owner(adapter);
    adapter->ScanDrives(DeviceOptions(), &generic, nullptr);

    std::unique_ptr<Adapter> clone(adapter->Clone());
    EXPECT_EQ(clone->GetIdentifier(), "/dev/nvme02");
    ASSERT_EQ(clone->GetDriveList().size(), 1u);
    // Same path but another object: the clone holds a copy of the drive and does not share the
    // pointer.
    EXPECT_NE(clone->GetDriveList()[0], adapter->GetDriveList()[0]);
    EXPECT_EQ(PathOf(clone->GetDriveList()[0]), "/dev/nvme0n1");

    // A controller that does not answer holds no path: that is how discovery drops it.
    Adapter_NVMe_Linux dead(0, "/dev/nvme9");
    // nvme9 was not added to the tree. The constructor still completes, and the failure shows only
    // in the null path and the absent command set.
    EXPECT_EQ(dead.GetCommandPath(), nullptr);
    EXPECT_FALSE(dead.HasCommandSet(CSType::NVME));
}

} // namespace

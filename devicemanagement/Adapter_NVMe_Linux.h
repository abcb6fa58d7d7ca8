#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/Adapter_NVMe.h"
#include "devicemanagement/DiscoveryFileSystem.h"

namespace DeviceManagement
{

class Drive;

// An NVMe controller on Linux. At construction it opens an NVMe path on the controller node and
// sends Identify Controller: a controller that answers keeps the path and an "NVME" command set;
// one that does not holds no command path at all, which is how discovery tells it apart.
//
// During the drive scan it takes over, from the generic adapter, the namespace drives of its
// controller (/dev/nvme0 takes /dev/nvme0n1, /dev/nvme0n2, ...): each becomes its child and gets
// a copy of the adapter's "NVME" set bound to the controller's path, while keeping its own NVMe
// path on the namespace node (which answers the namespace-id query and carries I/O commands). A
// controller without a namespace drive shows one placeholder drive on the controller node.
class Adapter_NVMe_Linux : public Adapter_NVMe
{
public:
    // Opens and tests the controller (one Identify Controller); never fails outward: test the
    // result with GetCommandPath().
    Adapter_NVMe_Linux(int32_t controllerIndex, const std::string& controllerPath);
    ~Adapter_NVMe_Linux() override;

    // A new adapter for the same index and path (tested again), holding clones of this one's
    // devices in list order.
    Adapter_NVMe_Linux* Clone() const override;
    // Claims this controller's drives from the generic adapter; the manager is not used.
    void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager* manager) override;
    // Does nothing; 0.
    int32_t ResetAdapter() override;

    // Appends every controller of /dev that answers Identify Controller, in byte order of the
    // node names; the list owns them. Each passthrough candidate uses up an index, answering or
    // not.
    static void FindAdapters(std::vector<Adapter*>& adapters);
    static void FindAdapters(std::vector<Adapter*>& adapters, const DiscoveryFileSystem& fileSystem);

    // Splits the "nvme" entries of a /dev listing into namespace handles (a namespace number
    // after the controller number, or a partition "p") and passthrough candidates (the rest).
    static void SplitHandles(const std::vector<std::string>& handles, std::vector<std::string>& namespaces,
                             std::vector<std::string>& passthrough);
    // Whether a drive path belongs to the controller path: it holds the controller path and the
    // character right after the controller path's length is "n" (/dev/nvme1 does not take
    // /dev/nvme10n1).
    static bool PathBelongsToController(const std::string& drivePath, const std::string& controllerPath);

    // Gives a namespace drive an NVMe path on its own DevicePath and the "NVME" command set made
    // for it, when the node answers Identify Controller. False, and the drive unchanged, when it
    // does not.
    static bool AttachNamespacePath(Drive& drive);

    // The namespace a controller node stands for: the first active namespace the controller
    // lists, or 1 when it lists none or cannot tell.
    uint32_t FindFirstActiveNamespace();

private:
    void AddPlaceholderDrive(const DeviceOptions& options);
    // Files a copy of this adapter's "NVME" set on the drive (bound to this adapter's path once
    // the drive's parent is this adapter). Nothing without a set.
    void GiveCommandSet(Device& drive) const;
};

} // namespace DeviceManagement

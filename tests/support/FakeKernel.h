#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "devicemanagement/commands/NvmeAdminCmd.h"
#include "devicemanagement/commands/NvmeUserIo.h"
#include "devicemanagement/commands/OsInterface.h"

namespace QuillonTest
{

// What the fake SCSI generic driver hands a device: the request as SG_IO delivered it.
struct ScsiRequest
{
    std::vector<uint8_t> cdb;
    int direction = 0;                // SG_DXFER_NONE, _TO_DEV, _FROM_DEV
    uint32_t transferLength = 0;      // dxfer_len
    std::vector<uint8_t> dataOut;     // the bytes sent to the device
    uint32_t timeoutMs = 0;
    uint8_t maxSenseLength = 0;
};

// What the device (or the transport) answers.
struct ScsiReply
{
    int error = 0;                    // non-zero: the ioctl itself fails with this errno
    uint8_t status = 0;               // SCSI status byte
    uint16_t hostStatus = 0;          // DID_* of the host adapter
    uint16_t driverStatus = 0;        // set to DRIVER_SENSE (08h) by the kernel when sense is returned
    std::vector<uint8_t> sense;       // whole sense; the kernel copies 8 + byte 7 bytes of it at most
    std::vector<uint8_t> dataIn;      // copied into the buffer up to dxfer_len

    static ScsiReply Good(std::vector<uint8_t> data = {});
    static ScsiReply CheckCondition(std::vector<uint8_t> sense);
    static ScsiReply Fixed(uint8_t key, uint8_t asc, uint8_t ascq);      // 70h sense
    static ScsiReply Descriptor(uint8_t key, uint8_t asc, uint8_t ascq); // 72h sense
    static ScsiReply HostStatus(uint16_t hostStatus);                    // e.g. 03h DID_TIME_OUT
    static ScsiReply Errno(int error);
};

using ScsiResponder = std::function<ScsiReply(const ScsiRequest&)>;

// What the fake NVMe driver hands a controller.
struct NvmeRequest
{
    unsigned long ioctl = 0;          // the request number used
    bool ioQueue = false;             // NVME_IOCTL_IO_CMD / IO64 rather than the admin ioctls
    bool wideResult = false;          // the 64-bit form
    DeviceManagement::NvmeAdminCmd command; // as received (result field 0)
    std::vector<uint8_t> dataOut;     // host-to-controller data (opcode bit 0)
    std::string node;                 // the node the ioctl came in on
};

struct NvmeReply
{
    int error = 0;                    // non-zero: the ioctl fails with this errno (EINTR: timed out)
    uint16_t status = 0;              // the kernel's positive return: SC 7:0, SCT 10:8, CRD, More, DNR
    uint64_t result = 0;              // completion dwords 0 and 1
    std::vector<uint8_t> dataIn;      // controller-to-host data (opcode bit 1), up to data_len
};

using NvmeResponder = std::function<NvmeReply(const NvmeRequest&)>;

// A Linux kernel for the command paths to talk to: device nodes answering SG_IO and the NVMe
// passthrough ioctls the way the sg and nvme drivers do (argument checks, errno, sense copy
// limits, the 32- and 64-bit passthrough, namespace id checks), and a sysfs tree of files,
// folders and links. Everything a path sends is recorded.
class FakeKernel : public DeviceManagement::OsInterface
{
public:
    FakeKernel();
    ~FakeKernel() override;

    // Device nodes.
    void AddScsiNode(const std::string& path, ScsiResponder responder);
    void AddNvmeController(const std::string& path, NvmeResponder responder);
    // A namespace block node of `controller`; its I/O commands reach the controller's responder.
    void AddNvmeNamespace(const std::string& path, const std::string& controller, uint32_t nsid);
    // A node that exists but answers no ioctl of these drivers (ENOTTY): a character node, or
    // the disk's block node kept where one is there already.
    void AddPlainNode(const std::string& path);
    // A block node of the device number "major:minor" ("" for the one sysfs gives the node's
    // name, asked when the node is looked at), answering no ioctl. AddScsiSysfs with a disk and
    // AddNvmeNamespaceSysfs make /dev/<disk> one when no node is there yet.
    void AddBlockNode(const std::string& path, const std::string& number = "");
    // Something else where a node should be: a regular file (S_IFREG), a FIFO (S_IFIFO).
    void AddOtherNode(const std::string& path, mode_t type);
    // The node is gone (a static /dev without it, a container that was handed only /dev/sgN).
    void RemoveNode(const std::string& path);
    void SetOpenError(const std::string& path, int error);
    void SetCloseError(int error) { closeError_ = error; }
    // Every ioctl on this node waits so long before it is answered, outside the kernel's lock,
    // so commands to several nodes can complete in another order than they were sent.
    void SetIoctlDelay(const std::string& path, std::chrono::milliseconds delay);
    // Kernels before 5.5 have no 64-bit passthrough: ENOTTY.
    void SetWidePassthrough(bool available) { wide_ = available; }

    // sysfs (any absolute path; parents are created).
    void AddFile(const std::string& path, const std::string& contents);
    void AddDirectory(const std::string& path);
    // `target` absolute, or relative to the link's folder.
    void AddLink(const std::string& path, const std::string& target);
    void RemoveEntry(const std::string& path);

    // sysfs of a SCSI device as Linux lays it out: /sys/class/scsi_generic/<sg> and, with a disk,
    // /sys/class/block/<disk> are links into /sys/devices; the device folder holds "type",
    // "model" and "rev", and each partition a folder with a "partition" file.
    struct ScsiSysfs
    {
        std::string sg;                      // "sg0"
        std::string hctl = "0:0:0:0";
        std::string disk;                    // "sda", empty for a device without one
        std::vector<std::string> partitions; // "sda1", ...
        std::string type = "0";
        std::string model = "Model";
        std::string rev = "1.0";
    };
    void AddScsiSysfs(const ScsiSysfs& device);
    // An NVMe namespace under /sys/class/nvme/<controller>: `entry` is its folder there
    // ("nvme0n1", or "nvme0c0n1" for a multipath path), `disk` the block device with its "nsid".
    void AddNvmeNamespaceSysfs(const std::string& controller, const std::string& entry, const std::string& disk,
                               uint32_t nsid, const std::vector<std::string>& partitions);
    // Every disk and partition made above has a "dev" file with its own major:minor and an empty
    // "holders" folder, as Linux gives them. The number of a disk or partition ("" when unknown):
    std::string DeviceNumber(const std::string& name) const;
    // A device (dm-0, md0) built on the disk or on one of its partitions (`name` "sda1").
    void AddHolder(const std::string& name, const std::string& holder);
    // /proc/self/mountinfo (empty at first) gains a line: `source` mounted on `mountPoint`, with
    // the device number of `name` (a disk or partition made above; "0:40" style numbers for
    // others, as btrfs shows).
    void AddMount(const std::string& name, const std::string& source, const std::string& mountPoint);
    // /proc/swaps (the header alone at first) gains an active swap area.
    void AddSwap(const std::string& fileName);
    // A mounted btrfs file system `fsid` lists `name` (a disk or partition made above) among its
    // devices: /sys/fs/btrfs/<fsid>/devices/<name>, a link to the device's folder.
    void AddBtrfsMember(const std::string& fsid, const std::string& name);
    // A file that is there but whose read fails with `error` (0 takes the failure away).
    void SetReadError(const std::string& path, int error);

    // Exclusive opens (O_EXCL) of block nodes, as the kernel hands out claims: refused with EBUSY
    // while the device is claimed by the kernel (a mount, swap, md, device-mapper, a file system's
    // member) or held by another exclusive open; plain opens are never refused for either. Claims
    // follow the device number: "/dev/<disk>" names the device sysfs gives <disk> (or, for a name
    // sysfs does not show, the block node at the path), and an exclusive open through any node of
    // that number (the /dev node, a private one) meets the claim. Other paths stand for themselves.
    void ClaimByKernel(const std::string& path);
    void ReleaseKernelClaim(const std::string& path);
    // True while a descriptor opened with O_EXCL on the device `path` names (as above) is open.
    bool HeldExclusively(const std::string& path) const;
    // Every O_EXCL open asked for, granted or not (a private node as "private <major>:<minor>").
    const std::vector<std::string>& ExclusiveOpens() const { return exclusiveOpens_; }
    // What OpenPrivateBlockNode does: with an error set (EPERM: no right to make device nodes;
    // EACCES: every folder refuses them), it fails with it; 0 takes the failure away.
    void SetPrivateNodeError(int error) { privateNodeError_ = error; }
    // The device numbers private nodes were asked for, as "major:minor".
    const std::vector<std::string>& PrivateNodes() const { return privateNodes_; }
    // An NVMe subsystem folder /sys/class/nvme-subsystem/<subsystem> listing its controllers
    // (links into /sys/class/nvme) and the multipath namespace disks it holds.
    void AddNvmeSubsystem(const std::string& subsystem, const std::vector<std::string>& controllers,
                          const std::vector<std::string>& namespaceDisks = {});

    // What happened.
    const std::vector<ScsiRequest>& ScsiRequests() const { return scsiRequests_; }
    const std::vector<NvmeRequest>& NvmeRequests() const { return nvmeRequests_; }
    const std::vector<unsigned long>& Ioctls() const { return ioctls_; }
    size_t OpenDescriptors() const { return open_.size(); }
    int OpenCalls() const { return openCalls_; }
    int CloseCalls() const { return closeCalls_; }

    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    bool ReadFile(const std::string& path, std::string& contents) override;
    bool ListDirectory(const std::string& path, std::vector<std::string>& names) override;
    bool ResolvePath(const std::string& path, std::string& resolved) override;
    int Fstat(int fd, struct stat& status) override;
    int Stat(const std::string& path, struct stat& status) override;
    int OpenPrivateBlockNode(dev_t number, int flags) override;

    // SG_IO host status codes.
    static constexpr uint16_t DidOk = 0x00;
    static constexpr uint16_t DidNoConnect = 0x01;
    static constexpr uint16_t DidBusBusy = 0x02;
    static constexpr uint16_t DidTimeOut = 0x03;
    static constexpr uint16_t DidError = 0x07;
    static constexpr uint16_t DidReset = 0x08;
    static constexpr uint16_t DriverSense = 0x08;
    static constexpr uint16_t DriverTimeout = 0x06;

private:
    enum class NodeKind
    {
        Scsi,
        NvmeController,
        NvmeNamespace,
        Plain,
    };
    struct Node
    {
        NodeKind kind = NodeKind::Plain;
        ScsiResponder scsi;
        NvmeResponder nvme;
        std::string controller; // of a namespace
        uint32_t nsid = 0;
        mode_t type = S_IFCHR;  // what stat shows
        std::string number;     // of a block node; "" for the one sysfs gives its name
    };
    // What an open descriptor refers to.
    struct OpenFile
    {
        mode_t type = S_IFCHR;
        dev_t number = 0;
        std::string key; // what claims and holds compare
    };
    struct Entry
    {
        enum Kind
        {
            File,
            Directory,
            Link,
        } kind = Directory;
        std::string contents; // file contents or link target
    };

    int ScsiIoctl(Node& node, unsigned long request, void* argument);
    int NvmeIoctl(const std::string& path, Node& node, unsigned long request, void* argument);
    int Passthrough(const std::string& path, Node& node, bool ioQueue, bool wide, unsigned long request,
                    void* argument);
    int Fail(int error);
    // Follows links; false when a component is missing or links loop.
    bool Resolve(const std::string& path, std::string& resolved) const;
    void EnsureParents(const std::string& path);
    // Gives the block device in `folder` its "dev" file and "holders" folder.
    void AddBlockDevice(const std::string& name, const std::string& folder);
    // The number a node shows ("" when none), and the claim key of a node opened at `path` and
    // of the device a path names (ClaimByKernel, HeldExclusively).
    std::string NumberOfNode(const std::string& path, const Node& node) const;
    std::string NodeKey(const std::string& path, const Node& node) const;
    std::string NamedKey(const std::string& path) const;
    bool Claimed(const std::string& key) const;
    int OpenNode(const std::string& path, const Node& node, int flags);

    std::map<std::string, Node> nodes_;
    std::map<std::string, int> openErrors_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::map<int, std::string> open_;
    std::map<int, OpenFile> openFiles_;
    std::set<int> exclusive_;                      // descriptors opened with O_EXCL
    std::set<std::string> kernelClaims_;
    std::vector<std::string> exclusiveOpens_;
    std::vector<std::string> privateNodes_;
    int privateNodeError_ = 0;
    std::map<std::string, int> readErrors_;
    std::map<std::string, Entry> entries_;
    std::vector<ScsiRequest> scsiRequests_;
    std::vector<NvmeRequest> nvmeRequests_;
    std::vector<unsigned long> ioctls_;
    // The scan probes and identifies drives from several threads; one call at a time, as the
    // recorded lists and the tests' responders expect.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, std::string> blockFolders_; // block device name -> its real folder
    std::map<std::string, std::string> blockNumbers_; // block device name -> "major:minor"
    std::string mountInfo_;
    std::string swaps_;
    int nextMinor_ = 0;
    int nextMountId_ = 30;
    int nextFd_ = 100;
    int closeError_ = 0;
    bool wide_ = true;
    int openCalls_ = 0;
    int closeCalls_ = 0;
};

} // namespace QuillonTest

// What the erase gate reads of the system to find a disk's users, on arbitrary text: the mount
// table, the swap table and the namespace id file, split at NUL bytes in that order. The disk
// "sda" (8:0) and the namespace disk "nvme0n1" are asked about; whatever the text, the answer
// is one of the gate's three and a named user always names one of the two disks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/Status.h"
#include "devicemanagement/PartitionCheckDisks.h"
#include "support/NullLogger.h"
#include "tests/support/FakeKernel.h"

using DeviceManagement::PartitionCheckDisks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullLogger quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces(3);
    size_t piece = 0;
    for (char c : text)
    {
        if (c == '\0' && piece + 1 < pieces.size())
            ++piece;
        else
            pieces[piece] += c;
    }

    QuillonTest::FakeKernel kernel;
    QuillonTest::FakeKernel::ScsiSysfs sda;
    sda.sg = "sg0";
    sda.disk = "sda";
    kernel.AddScsiSysfs(sda);
    kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1, {});
    kernel.AddFile("/proc/self/mountinfo", pieces[0]);
    kernel.AddFile("/proc/swaps", pieces[1]);
    kernel.AddFile("/sys/block/nvme0n1/nsid", pieces[2]);

    const std::vector<std::string> disks{"sda", "nvme0n1"};
    std::vector<std::string> users;
    const int32_t answer = PartitionCheckDisks::Users(kernel, disks, users);
    if (answer != Status::NoPartitions && answer != Status::PartitionsFound && answer != Status::PartitionCheckFailed)
        __builtin_trap();
    if ((answer == Status::PartitionsFound) != !users.empty())
        __builtin_trap();
    for (const std::string& user : users)
    {
        if (user.compare(0, 4, "sda ") != 0 && user.compare(0, 8, "nvme0n1 ") != 0)
            __builtin_trap();
    }
    const std::vector<uint32_t> ids = PartitionCheckDisks::NamespaceIds(kernel, disks);
    for (uint32_t id : ids)
    {
        if (id == 0 || id == 0xFFFFFFFFu)
            __builtin_trap();
    }
    return 0;
}

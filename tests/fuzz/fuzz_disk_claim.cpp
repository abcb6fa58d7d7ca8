// What the exclusive probe reads of a disk whose node /dev lacks: its device number, from the
// "dev" file of sysfs, as arbitrary text. Whatever the text, the disk is either refused for want
// of a number (no node is made) or reached through one node made from exactly one number, and
// a number is taken only from "major:minor" in decimal, with at most a line end after it.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "devicemanagement/DiskClaim.h"
#include "devicemanagement/commands/OsInterface.h"
#include "support/NullLogger.h"
#include "tests/support/FakeKernel.h"

using DeviceManagement::DiskClaim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullLogger quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);

    QuillonTest::FakeKernel kernel;
    DeviceManagement::OsInterface::Scope scope(kernel);
    QuillonTest::FakeKernel::ScsiSysfs sda;
    sda.sg = "sg0";
    sda.disk = "sda";
    kernel.AddScsiSysfs(sda);
    std::string folder;
    if (!kernel.ResolvePath("/sys/class/block/sda", folder))
        __builtin_trap();
    kernel.AddFile(folder + "/dev", text);
    kernel.RemoveNode("/dev/sda");

    DiskClaim claim;
    const DiskClaim::Result result = claim.Take("sda");
    if (result.outcome == DiskClaim::Outcome::NoNumber)
    {
        if (!kernel.PrivateNodes().empty() || !claim.Disks().empty())
            __builtin_trap();
        return 0;
    }
    if (result.outcome != DiskClaim::Outcome::Held || kernel.PrivateNodes().size() != 1)
        __builtin_trap();
    // The number made is the text's, read as two decimal numbers.
    const std::string& made = kernel.PrivateNodes().front();
    const size_t colon = text.find(':');
    if (colon == std::string::npos || made.find(':') == std::string::npos)
        __builtin_trap();
    const unsigned long major = std::stoul(text.substr(0, colon));
    const unsigned long minor = std::stoul(text.substr(colon + 1));
    if (made != std::to_string(::major(makedev(major, minor))) + ":" + std::to_string(::minor(makedev(major, minor))))
        __builtin_trap();
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && i != colon && c != '\n' && c != ' ')
            __builtin_trap();
    }
    return 0;
}

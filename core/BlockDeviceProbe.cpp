/*
 * Probes the device once, in the constructor, and answers later calls from the stored outcome,
 * type and usage. MountTypes turns that stored result into candidate types and consults the
 * kernel's list only when no signature was found.
 */
#include "core/BlockDeviceProbe.h"

#include <blkid/blkid.h>

#include <cstring>
#include <list>

#include "core/StringConversions.h"

namespace
{
std::string LookUp(blkid_probe probe, const char* name)
{
    const char* value = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr)
    {
        return std::string();
    }
    // The length counts the terminating NUL.
    return std::string(value, strnlen(value, length));
}
}  // namespace

BlockDeviceProbe::BlockDeviceProbe(const std::string& path)
{
    blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
    if (probe == nullptr)
    {
        return;
    }
    blkid_probe_enable_superblocks(probe, 1);
    // USAGE is not among libblkid's default values, so it must be requested; IsFileSystem depends
    // on it.
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE);
    // The safe probe reports two different signatures on one device as ambiguous instead of
    // taking the first, as mount(8) does.
    const int result = blkid_do_safeprobe(probe);
    if (result == 0)
    {
        type_ = LookUp(probe, "TYPE");
        usage_ = LookUp(probe, "USAGE");
        outcome_ = type_.empty() ? Outcome::Nothing : Outcome::Found;
    }
    else if (result == 1)
    {
        outcome_ = Outcome::Nothing;
    }
    else if (result == -2)
    {
        outcome_ = Outcome::Ambiguous;
    }
    // A result not handled above, such as -1, leaves outcome_ at its initial Failed. LookUp has
    // copied the values, so they outlive the probe.
    blkid_free_probe(probe);
}

std::vector<std::string> BlockDeviceProbe::MountTypes(const std::string& procFilesystems) const
{
    std::vector<std::string> types;
    if (outcome_ == Outcome::Found)
    {
        if (IsFileSystem())
        {
            types.push_back(type_);
        }
        return types;
    }
    if (outcome_ != Outcome::Nothing)
    {
        // Ambiguous and Failed both end here with an empty list, so no type is guessed for them.
        return types;
    }
    std::list<std::string> lines;
    SplitString(procFilesystems, lines, "\n");
    for (const std::string& line : lines)
    {
        // The kernel writes "nodev", a tab and a name for types that need no block device; other
        // lines start with the tab alone.
        if (line.empty() || line.compare(0, 5, "nodev") == 0)
        {
            continue;
        }
        std::string type = line;
        CleanText(type);
        if (!type.empty())
        {
            types.push_back(type);
        }
    }
    return types;
}

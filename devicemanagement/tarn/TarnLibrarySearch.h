#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace DeviceManagement
{

// What the dynamic loader will take when it starts an ELF program as root, followed the way it
// follows it: the program's library folders (RUNPATH, RPATH) and the subfolders it searches in
// each, every library file it could find there for a bare name, and what each of those libraries
// brings with it in turn. The child looks every one of those names up again when it starts, so
// each folder must be out of reach of other users and each file must pass the file rule
// (TarnTrustedFiles); a missing subfolder passes when no one else can make it. The loader also
// searches those folders for names the walk never meets (what a system library needs, through
// the program's RPATH; a bare name given to dlopen; libgcc_s.so.1 that glibc loads for itself),
// so once the walk is done every entry of every such folder that is there must pass
// TarnTrustedFiles::CheckFolderEntries, whatever its name. Names the loader takes from its own
// cache and system folders (all root's) are left to it, as for any program root runs.
class TarnLibrarySearch
{
public:
    // Needed libraries of needed libraries: the deepest chain checked, and the most library
    // files checked for one program; past either the start is refused.
    static constexpr int MostDepth = 16;
    static constexpr size_t MostLibraries = 256;
    // The most folder or file names one entry may expand to ($LIB and $PLATFORM each stand for
    // several values); an entry that expands to more is refused.
    static constexpr size_t MostExpansions = 64;

    // The subfolders the loader searches inside every library folder, before the folder itself:
    // the glibc-hwcaps levels, and the older hardware-capability, platform and "tls" folders,
    // nested in one another up to MostLegacyNesting deep ("tls/x86_64/x86_64"). Every nesting of
    // those names that is there is checked, in any order: a superset of what the loader of any
    // x86-64 machine searches, and no more work than the folders that exist.
    static const std::vector<std::string>& HwcapsSubfolders();
    static const std::vector<std::string>& LegacySubfolderNames();
    static constexpr int MostLegacyNesting = 4;
    // The values $LIB may stand for in the x86-64 loaders in use; every one is checked.
    static const std::vector<std::string>& LibValues();
    // The values $PLATFORM may stand for: the kernel's AT_PLATFORM and the platform names the
    // x86-64 loader may put in its place. False when AT_PLATFORM cannot be used as a folder name.
    static bool PlatformValues(std::vector<std::string>& values);

    // `text` with $ORIGIN (the given origin), $LIB and $PLATFORM (each of their values) put in,
    // as the loader does: "$NAME" not followed by a letter, digit or "_", or "${NAME}". Every
    // expansion is given. False with the reason in `why` for any other "$" (its value would be
    // the loader's guess), for a platform that cannot be expanded safely, or past MostExpansions.
    static bool Expand(const std::string& text, const std::vector<std::string>& origins,
                       std::vector<std::string>& expansions, std::string& why);

    // The whole check for the ELF program behind `program` (its resolved path given; the caller
    // keeps the descriptor): its own program interpreters, then its library folders and
    // libraries, recursively (see above).
    // DT_AUDIT, DT_DEPAUDIT, DT_FILTER and DT_AUXILIARY names are followed as DT_NEEDED ones. An
    // empty or relative folder is found from the child's working folder, the work folder.
    // Headers that cannot be read are refused; not an ELF program: true.
    static bool CheckProgram(int program, const std::string& resolvedProgram, const std::string& resolvedWorkFolder,
                             std::string& why);
};

} // namespace DeviceManagement

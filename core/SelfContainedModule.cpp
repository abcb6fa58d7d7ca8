#include "core/SelfContainedModule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/DescriptorPath.h"
#include "core/ElfLoadInfo.h"
#include "core/FileDescriptor.h"
#include "core/TrustedPath.h"

namespace
{

// The first entry of a list, for the reason of a refusal.
bool RefuseFirst(const std::vector<std::string>& entries, const std::string& entryName,
                 const std::string& consequence, std::string& why)
{
    if (entries.empty())
        return false;
    why = "its " + entryName + " entry " + entries.front() + " " + consequence;
    return true;
}

} // namespace

const std::vector<std::string>& SelfContainedModule::SystemLibraryFolders()
{
    static const std::vector<std::string> folders = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu",
                                                     "/lib64",   "/usr/lib64",
                                                     "/lib",     "/usr/lib"};
    return folders;
}

bool SelfContainedModule::IsSystemLibrary(const std::string& name, const std::vector<std::string>& folders,
                                          std::string& why)
{
    const std::string needed = "its needed library " + name;
    if (name.empty())
    {
        why = "it needs a library with an empty name";
        return false;
    }
    // A name with a slash is loaded from that path, not searched for; a "$" asks the loader
    // for a substitution ($ORIGIN, $LIB, $PLATFORM) that names a folder of its choosing.
    if (name.find('/') != std::string::npos)
    {
        why = needed + " is named by a path, not looked for in the system's library folders";
        return false;
    }
    if (name.find('$') != std::string::npos)
    {
        why = needed + " asks the loader for a substitution";
        return false;
    }
    for (const std::string& folder : folders)
    {
        const std::string candidate = folder + "/" + name;
        FileDescriptor file(open(candidate.c_str(), O_PATH | O_CLOEXEC));
        if (file.Get() < 0)
        {
            // The loader goes on to the next folder, as this does.
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            why = needed + " cannot be examined as " + candidate + ": " + std::strerror(errno);
            return false;
        }
        // The first folder that holds the name is the one the loader takes it from.
        struct stat status
        {
        };
        const std::string resolved = HeldPath(file.Get());
        if (fstat(file.Get(), &status) != 0 || resolved.empty() || resolved[0] != '/')
        {
            why = needed + " cannot be examined as " + candidate;
            return false;
        }
        if (!S_ISREG(status.st_mode))
        {
            why = needed + " is found as " + resolved + ", which is not a regular file";
            return false;
        }
        if (!IsRootOnlyStatus(status))
        {
            why = needed + " is found as " + resolved + ", which" + UntrustedText;
            return false;
        }
        std::string failing;
        FileDescriptor named(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string namedFolder = named.Get() >= 0 ? HeldPath(named.Get()) : folder;
        // The folder that holds the name is judged as well as those that hold the file it leads
        // to: whoever may change the name may point it at another file.
        if (!AreFoldersTrusted(resolved, FolderRule::RootOnly, false, &failing) ||
            !AreFoldersTrusted(namedFolder, FolderRule::RootOnly, true, &failing))
        {
            why = needed + " is found as " + resolved + ", and " + failing + UntrustedText;
            return false;
        }
        return true;
    }
    why = needed + " is not in the system's library folders";
    return false;
}

bool SelfContainedModule::Check(const uint8_t* data, size_t size, const std::vector<std::string>& folders,
                                std::string& why)
{
    ElfLoadInfo info;
    const ElfLoadInfo::Result read = ElfLoadInfo::Decode(data, size, info);
    if (read == ElfLoadInfo::Result::NotElf)
        return true;
    if (read == ElfLoadInfo::Result::Unreadable)
    {
        why = "its ELF headers cannot be read: " + info.why;
        return false;
    }
    const std::string searches = "has the loader search a folder of its own for the libraries it needs";
    if (RefuseFirst(info.runPaths, "RUNPATH", searches, why) || RefuseFirst(info.rPaths, "RPATH", searches, why) ||
        RefuseFirst(info.audits, "DT_AUDIT or DT_DEPAUDIT", "has the loader run that auditing library", why) ||
        RefuseFirst(info.filters, "DT_FILTER or DT_AUXILIARY", "has the loader take that library in its place",
                    why))
        return false;
    for (const std::string& name : info.needed)
    {
        if (!IsSystemLibrary(name, folders, why))
            return false;
    }
    return true;
}

bool SelfContainedModule::Check(const uint8_t* data, size_t size, std::string& why)
{
    return Check(data, size, SystemLibraryFolders(), why);
}

/*
 * Judges by owner and write bits whether anyone but root or the effective user could change a file
 * or the folders leading to it. IsTrustedOpenFile starts from an open descriptor, checks the
 * file's own status, then climbs its folders to "/" through AreFoldersTrusted and last compares
 * the name with the descriptor again. The first failed check ends the work, and the optional text
 * is written only then.
 */
#include "core/TrustedPath.h"

#include <unistd.h>

#include "core/DescriptorPath.h"

bool IsOwnedByRootOrUs(const struct stat& status)
{
    return status.st_uid == 0 || status.st_uid == geteuid();
}

bool IsTrustedStatus(const struct stat& status, bool folder)
{
    if (!IsOwnedByRootOrUs(status))
        return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    // A root-owned folder with the sticky bit passes although others may write to it, as /tmp with
    // mode 1777 does, because the bit keeps users from renaming or removing entries they do not
    // own. Plain files get no such exception.
    return folder && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0 && status.st_uid == 0;
}

bool IsRootOnlyStatus(const struct stat& status)
{
    return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool AreFoldersTrusted(const std::string& resolvedPath, FolderRule rule, bool fromItself, std::string* failing)
{
    auto refuse = [failing](const std::string& folder) {
        if (failing != nullptr)
            *failing = folder;
        return false;
    };
    // The climb needs a leading slash: in a path without any, find_last_of would return npos and
    // erase would throw.
    if (resolvedPath.empty() || resolvedPath[0] != '/')
        return refuse(resolvedPath);
    auto up = [](std::string& folder) {
        const size_t slash = folder.find_last_of('/');
        // The slash of the root is kept, so /a/b becomes /a and then /, where the loop stops.
        folder.erase(slash == 0 ? 1 : slash);
    };
    std::string folder = resolvedPath;
    if (!fromItself)
    {
        // "/" has no folder above it.
        if (folder == "/")
            return true;
        up(folder);
    }
    for (;;)
    {
        struct stat status
        {
        };
        // lstat: a link among the folders would mean the path was not resolved.
        if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return refuse(folder);
        // Under RootOnly the sticky bit does not help, so a /tmp with mode 1777 is refused.
        if (!(rule == FolderRule::RootOnly ? IsRootOnlyStatus(status) : IsTrustedStatus(status, true)))
            return refuse(folder);
        if (folder == "/")
            return true;
        up(folder);
    }
}

bool AreFoldersAboveTrusted(const std::string& resolvedPath, std::string* failing)
{
    return AreFoldersTrusted(resolvedPath, FolderRule::RootOrUs, false, failing);
}

bool IsTrustedOpenFile(int fd, std::string* why)
{
    auto refuse = [why](const std::string& text) {
        if (why != nullptr)
            *why = text;
        return false;
    };
    struct stat status
    {
    };
    // fstat describes the file actually open, whatever its name leads to by now; the name is
    // compared with it at the end.
    if (fd < 0 || fstat(fd, &status) != 0)
        return refuse("the file cannot be examined");
    if (!S_ISREG(status.st_mode))
        return refuse("not a regular file");
    const std::string resolved = HeldPath(fd);
    if (resolved.empty())
        return refuse("the file's path cannot be read");
    if (resolved[0] != '/')
        // Anonymous files carry no path at all.
        return refuse(resolved + " has no folder");
    if (!IsTrustedStatus(status, false))
        return refuse(resolved + UntrustedText);
    std::string folder;
    if (!AreFoldersAboveTrusted(resolved, &folder))
        return refuse(folder + UntrustedText);
    struct stat again
    {
    };
    // Unlinked files read as "... (deleted)"; a name that leads elsewhere means the folders
    // checked are not the ones that hold the file.
    if (lstat(resolved.c_str(), &again) != 0 || again.st_dev != status.st_dev || again.st_ino != status.st_ino)
        return refuse(resolved + " no longer names the file that was opened");
    return true;
}

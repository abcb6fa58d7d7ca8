#include "devicemanagement/tarn/TarnTrustedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/DescriptorPath.h"
#include "core/FileDescriptor.h"
#include "core/TrustedPath.h"
#include "devicemanagement/tarn/TarnLibrarySearch.h"

namespace DeviceManagement
{

namespace
{

// The kernel gives up after 40 links in one name.
constexpr int kMostLinks = 40;
// Interpreters of interpreters: the kernel follows a few levels; more than this is refused.
constexpr int kMostInterpreters = 4;

// Path components, in order; empty pieces and "." dropped.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "/";
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    return path;
}

// One entry of the configuration folder, or what a link there leads to. A folder gets no sticky
// exception: the simulator's Lua path takes any name in it.
bool IsTrustedEntry(const struct stat& status)
{
    return S_ISDIR(status.st_mode) ? TarnTrustedFiles::IsStrictFolder(status) : IsTrustedStatus(status, false);
}

enum class WalkEnd
{
    Found,
    // A component is missing; the folder that lacks it passed the rule.
    Missing,
    Refused,
};

struct WalkResult
{
    // Found: a path-only descriptor of what the name leads to. Missing: of the folder that lacks
    // the next component.
    FileDescriptor fd;
    // Found: where the name leads. Missing: that folder.
    std::string resolved;
};

// Walks an absolute path one component at a time, as the kernel will, holding each folder by a
// descriptor: every folder walked through must pass the rule (a root-owned sticky folder does),
// every link met must be owned by root or the effective user, and a component is looked up only
// in the folder held, so nothing can be swapped in between. With `makeMissing` a missing
// component is made as a folder (mode 0700) in the folder held. The last component is not judged.
WalkEnd Walk(const std::string& path, bool makeMissing, WalkResult& result, std::string& why)
{
    if (path.empty() || path[0] != '/')
    {
        why = path + " is not an absolute path";
        return WalkEnd::Refused;
    }
    constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    std::vector<FileDescriptor> folders;
    folders.emplace_back(open("/", kFolderFlags));
    struct stat status
    {
    };
    if (folders.back().Get() < 0 || fstat(folders.back().Get(), &status) != 0 || !IsTrustedStatus(status, true))
    {
        why = std::string("/") + UntrustedText;
        return WalkEnd::Refused;
    }
    const std::vector<std::string> parts = Components(path);
    // Still to walk, the next component last.
    std::vector<std::string> stack(parts.rbegin(), parts.rend());
    std::vector<std::string> walked;
    int links = 0;
    while (!stack.empty())
    {
        const std::string part = stack.back();
        stack.pop_back();
        // A folder walked through: whoever can write it can swap what comes next.
        if (fstat(folders.back().Get(), &status) != 0 || !IsTrustedStatus(status, true))
        {
            why = Join(walked) + UntrustedText;
            return WalkEnd::Refused;
        }
        if (part == "..")
        {
            if (folders.size() > 1)
            {
                folders.pop_back();
                walked.pop_back();
            }
            continue;
        }
        walked.push_back(part);
        const std::string here = Join(walked);
        const int parent = folders.back().Get();
        FileDescriptor next(openat(parent, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0 && errno == ENOENT && makeMissing)
        {
            if (mkdirat(parent, part.c_str(), 0700) != 0 && errno != EEXIST)
            {
                why = here + " cannot be made: " + std::strerror(errno);
                return WalkEnd::Refused;
            }
            next.Reset(openat(parent, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        if (next.Get() < 0)
        {
            const int error = errno;
            why = here + " cannot be found: " + std::strerror(error);
            if (error != ENOENT)
                return WalkEnd::Refused;
            walked.pop_back();
            result.fd = std::move(folders.back());
            result.resolved = Join(walked);
            return WalkEnd::Missing;
        }
        if (fstat(next.Get(), &status) != 0)
        {
            why = here + " cannot be examined";
            return WalkEnd::Refused;
        }
        if (S_ISLNK(status.st_mode))
        {
            // Whoever owns a link can re-point it after the check.
            if (!IsOwnedByRootOrUs(status))
            {
                why = here + " is a link of another user";
                return WalkEnd::Refused;
            }
            if (++links > kMostLinks)
            {
                why = here + " leads through too many links";
                return WalkEnd::Refused;
            }
            // Read through the descriptor just examined, not by name again.
            char target[PATH_MAX + 1];
            const ssize_t length = readlinkat(next.Get(), "", target, PATH_MAX);
            if (length <= 0 || length >= PATH_MAX)
            {
                why = here + " cannot be read";
                return WalkEnd::Refused;
            }
            walked.pop_back();
            const std::string text(target, static_cast<size_t>(length));
            if (text[0] == '/')
            {
                folders.resize(1);
                walked.clear();
            }
            const std::vector<std::string> more = Components(text);
            stack.insert(stack.end(), more.rbegin(), more.rend());
            continue;
        }
        if (S_ISDIR(status.st_mode))
        {
            folders.push_back(std::move(next));
            continue;
        }
        if (!stack.empty())
        {
            why = here + " is not a folder";
            return WalkEnd::Refused;
        }
        result.fd = std::move(next);
        result.resolved = here;
        return WalkEnd::Found;
    }
    result.fd = std::move(folders.back());
    result.resolved = Join(walked);
    return WalkEnd::Found;
}

bool BaseNameIs(const std::string& path, const char* name)
{
    const size_t slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == name;
}

// The head of the file behind `fd`, parsed; false when it is no script.
bool ReadScriptHead(int fd, std::string& interpreter, std::string& argument)
{
    char head[TarnTrustedFiles::ScriptHeadBytes];
    const ssize_t got = pread(fd, head, sizeof(head), 0);
    return got > 0 && TarnTrustedFiles::ParseScriptHead(head, static_cast<size_t>(got), interpreter, argument);
}

bool CheckHead(int fd, const std::string& work, int depth, std::string& why);

// A name the child resolves from its working folder, the work folder, when it is not absolute.
std::string FromWorkFolder(const std::string& name, const std::string& work)
{
    return name[0] == '/' ? name : work + "/" + name;
}

// Checks one program the child's exec reaches by this name, and what it brings with it: the
// interpreters behind a script, the loader and library folders of an ELF program.
bool CheckNamedProgram(const std::string& name, const std::string& work, int depth, std::string& resolved,
                       std::string& why)
{
    if (depth >= kMostInterpreters)
    {
        why = name + " is an interpreter too many levels deep";
        return false;
    }
    const int fd = TarnTrustedFiles::OpenStableFile(FromWorkFolder(name, work), resolved, why);
    if (fd < 0)
    {
        why += " (interpreter " + name + ")";
        return false;
    }
    const bool checked = TarnTrustedFiles::CheckElfProgram(fd, resolved, work, why) &&
                         CheckHead(fd, work, depth + 1, why);
    close(fd);
    return checked;
}

// What "env ARGUMENT" runs; the child has no PATH.
bool CheckEnvTarget(const std::string& argument, const std::string& work, int depth, std::string& why)
{
    // No argument, or a variable setting only: env runs no program.
    if (argument.empty() || argument.find('=') != std::string::npos)
        return true;
    if (argument[0] == '-')
    {
        why = "the simulator script's interpreter is env with options (" + argument +
              "): the program it runs cannot be checked";
        return false;
    }
    std::string resolved;
    if (argument.find('/') != std::string::npos)
        return CheckNamedProgram(argument, work, depth, resolved, why);
    // Without PATH, env's search is the system default: /bin, then /usr/bin.
    for (const char* folder : {"/bin/", "/usr/bin/"})
    {
        const std::string candidate = folder + argument;
        struct stat status
        {
        };
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0)
            return CheckNamedProgram(candidate, work, depth, resolved, why);
    }
    return true;
}

// The interpreter chain named by the head of the file behind `fd`, env's target included.
bool CheckHead(int fd, const std::string& work, int depth, std::string& why)
{
    std::string interpreter;
    std::string argument;
    if (!ReadScriptHead(fd, interpreter, argument) || interpreter.empty())
        return true;
    // The kernel ends names at a NUL byte; what it then takes for the argument is not worth
    // guessing.
    if (interpreter.find('\0') != std::string::npos || argument.find('\0') != std::string::npos)
    {
        why = "the first line of " + std::string(depth == 0 ? "the simulator script" : "its interpreter") +
              " holds a NUL byte";
        return false;
    }
    std::string resolved;
    if (!CheckNamedProgram(interpreter, work, depth, resolved, why))
        return false;
    if (BaseNameIs(resolved, "env"))
        return CheckEnvTarget(argument, work, depth + 1, why);
    // An argument that is a path is a file the interpreter reads and runs ("#!/bin/sh file").
    if (argument.find('/') != std::string::npos)
    {
        std::string file;
        const int read = TarnTrustedFiles::OpenStableFile(FromWorkFolder(argument, work), file, why);
        if (read < 0)
        {
            why += " (argument of the interpreter " + interpreter + ")";
            return false;
        }
        close(read);
    }
    return true;
}

// A folder met among the entries of a folder that passed (links resolved).
struct FoundFolder
{
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// One entry of a folder that passed, read from the folder's descriptor without following it: a
// file or folder that passes IsTrustedEntry, or a link of root or the effective user that leads
// along a stable path to one such. A folder it is or leads to goes to `folders`.
bool CheckEntry(int folder, const std::string& path, const std::string& name, std::vector<FoundFolder>& folders,
                std::string& why)
{
    const std::string entry = path + "/" + name;
    struct stat status
    {
    };
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        // Gone since it was listed: nothing of it is left to take.
        if (errno == ENOENT)
            return true;
        why = entry + " cannot be examined: " + std::strerror(errno);
        return false;
    }
    std::string at = entry;
    if (S_ISLNK(status.st_mode))
    {
        // The walk judges the link itself and every folder it leads through, and holds what it
        // leads to.
        WalkResult walk;
        const WalkEnd end = Walk(entry, false, walk, why);
        if (end != WalkEnd::Found)
        {
            // A link that leads nowhere could be made to lead somewhere by whoever can write there.
            if (why.rfind(entry + " ", 0) != 0)
                why += ", where the link " + entry + " leads";
            return false;
        }
        if (fstat(walk.fd.Get(), &status) != 0)
        {
            why = walk.resolved + " cannot be examined, where the link " + entry + " leads";
            return false;
        }
        if (!IsTrustedEntry(status))
        {
            why = walk.resolved + UntrustedText + ", where the link " + entry + " leads";
            return false;
        }
        at = walk.resolved;
    }
    else if (!IsTrustedEntry(status))
    {
        why = entry + UntrustedText;
        return false;
    }
    if (S_ISDIR(status.st_mode))
        folders.push_back({at, status.st_dev, status.st_ino});
    return true;
}

// Every entry of the folder held by `folder` (for reading), read through that descriptor.
bool CheckEntriesOf(int folder, const std::string& path, std::vector<FoundFolder>& folders, std::string& why)
{
    // The listing takes a descriptor of its own; the caller's stays open.
    FileDescriptor listed(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* entries = listed.Get() < 0 ? nullptr : fdopendir(listed.Get());
    if (entries == nullptr)
    {
        why = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    // The listing owns the descriptor from here on.
    listed.Release();
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(entries, closedir);
    rewinddir(entries);
    errno = 0;
    while (const dirent* entry = readdir(entries))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && !CheckEntry(dirfd(entries), path, name, folders, why))
            return false;
        errno = 0;
    }
    if (errno != 0)
    {
        why = path + " cannot be read: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Every entry below a configuration folder that passed, subfolders and what links lead to
// included (the Lua path turns "a.b" into a/b.lua); each folder once, so a link back up ends.
bool CheckEntries(const std::string& folder, std::set<std::pair<dev_t, ino_t>>& seen, std::string& why)
{
    std::string resolved;
    const FileDescriptor fd(TarnTrustedFiles::OpenStableFolder(folder, false, resolved, why));
    if (fd.Get() < 0)
        return false;
    std::vector<FoundFolder> folders;
    if (!CheckEntriesOf(fd.Get(), resolved, folders, why))
        return false;
    for (const FoundFolder& found : folders)
    {
        if (seen.insert({found.device, found.inode}).second && !CheckEntries(found.path, seen, why))
            return false;
    }
    return true;
}

} // namespace

bool TarnTrustedFiles::IsStrictFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && IsOwnedByRootOrUs(status) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool TarnTrustedFiles::ResolveStablePath(const std::string& path, std::string& resolved, std::string& why)
{
    WalkResult walk;
    if (Walk(path, false, walk, why) != WalkEnd::Found)
        return false;
    resolved = walk.resolved;
    return true;
}

int TarnTrustedFiles::OpenStableFolder(const std::string& path, bool makeMissing, std::string& resolved,
                                       std::string& why)
{
    WalkResult walk;
    if (Walk(path, makeMissing, walk, why) != WalkEnd::Found)
        return -1;
    struct stat status
    {
    };
    if (fstat(walk.fd.Get(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        why = walk.resolved + " is not a folder";
        return -1;
    }
    const int fd = openat(walk.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        why = walk.resolved + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    resolved = walk.resolved;
    return fd;
}

int TarnTrustedFiles::OpenStableFile(const std::string& path, std::string& resolved, std::string& why,
                                     bool* missing)
{
    WalkResult walk;
    const WalkEnd end = Walk(path, false, walk, why);
    if (missing != nullptr)
        *missing = false;
    if (end == WalkEnd::Missing && missing != nullptr)
    {
        // Not there now; nor later, as long as no one else can add the name.
        struct stat holder
        {
        };
        if (fstat(walk.fd.Get(), &holder) == 0 && IsStrictFolder(holder))
            *missing = true;
        else
            why = walk.resolved + UntrustedText;
    }
    if (end != WalkEnd::Found)
        return -1;
    // Without O_NONBLOCK a FIFO would hold the open until someone writes to it; it is refused
    // below, before anything is read.
    const int fd = open(walk.resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        why = walk.resolved + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat status
    {
    };
    struct stat walked
    {
    };
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        why = walk.resolved + " is not a regular file";
        return -1;
    }
    std::string refusal;
    if (fstat(walk.fd.Get(), &walked) != 0 || walked.st_dev != status.st_dev || walked.st_ino != status.st_ino)
        refusal = walk.resolved + " no longer names the file that was found";
    else if (!IsTrustedOpenFile(fd, &refusal) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = refusal.empty() ? walk.resolved + " cannot be examined" : refusal;
    if (!refusal.empty())
    {
        close(fd);
        why = refusal;
        return -1;
    }
    resolved = walk.resolved;
    return fd;
}

bool TarnTrustedFiles::CheckSearchFolder(const std::string& path, std::string& why, bool* present)
{
    if (present != nullptr)
        *present = false;
    WalkResult walk;
    const WalkEnd end = Walk(path, false, walk, why);
    if (end == WalkEnd::Refused)
        return false;
    struct stat status
    {
    };
    if (fstat(walk.fd.Get(), &status) != 0)
    {
        why = walk.resolved + " cannot be examined";
        return false;
    }
    if (end == WalkEnd::Missing)
    {
        // Nothing is loaded from a folder that is not there, as long as no one else can make it.
        if (IsStrictFolder(status))
            return true;
        why = walk.resolved + UntrustedText;
        return false;
    }
    if (!S_ISDIR(status.st_mode))
    {
        why = walk.resolved + " is not a folder";
        return false;
    }
    // No sticky exception: anyone could add a library of a wanted name to a folder all can write.
    if (!IsStrictFolder(status))
    {
        why = walk.resolved + UntrustedText;
        return false;
    }
    if (present != nullptr)
        *present = true;
    return true;
}

bool TarnTrustedFiles::CheckConfigurations(const std::string& resolvedWorkFolder, std::string& why)
{
    const std::string path = resolvedWorkFolder + "/configurations";
    struct stat status
    {
    };
    if (lstat(path.c_str(), &status) != 0)
    {
        if (errno == ENOENT)
            return true;
        why = path + " cannot be examined: " + std::strerror(errno);
        return false;
    }
    std::string folder;
    if (!ResolveStablePath(path, folder, why))
        return false;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        why = path + " is not a folder";
        return false;
    }
    if (!IsStrictFolder(status))
    {
        why = folder + UntrustedText;
        return false;
    }
    std::set<std::pair<dev_t, ino_t>> seen{{status.st_dev, status.st_ino}};
    return CheckEntries(folder, seen, why);
}

bool TarnTrustedFiles::CheckFolderEntries(int folder, const std::string& path, std::string& why)
{
    std::vector<FoundFolder> folders;
    return CheckEntriesOf(folder, path, folders, why);
}

bool TarnTrustedFiles::ParseScriptHead(const char* head, size_t size, std::string& interpreter,
                                       std::string& argument)
{
    interpreter.clear();
    argument.clear();
    size = std::min(size, ScriptHeadBytes);
    if (head == nullptr || size < 2 || head[0] != '#' || head[1] != '!')
        return false;
    std::string line(head + 2, size - 2);
    const size_t newline = line.find('\n');
    if (newline != std::string::npos)
        line.erase(newline);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t at = 0;
    while (at < line.size() && blank(line[at]))
        ++at;
    size_t end = at;
    while (end < line.size() && !blank(line[end]))
        ++end;
    interpreter = line.substr(at, end - at);
    while (end < line.size() && blank(line[end]))
        ++end;
    size_t last = line.size();
    while (last > end && blank(line[last - 1]))
        --last;
    argument = line.substr(end, last - end);
    return true;
}

bool TarnTrustedFiles::CheckProgram(int executable, const std::string& resolvedWorkFolder, std::string& why)
{
    if (executable < 0)
        return true;
    const std::string program = HeldPath(executable);
    if (program.empty())
    {
        why = "the simulator's path cannot be read";
        return false;
    }
    return CheckElfProgram(executable, program, resolvedWorkFolder, why) &&
           CheckHead(executable, resolvedWorkFolder, 0, why);
}

bool TarnTrustedFiles::CheckElfProgram(int program, const std::string& resolvedProgram,
                                       const std::string& resolvedWorkFolder, std::string& why)
{
    return TarnLibrarySearch::CheckProgram(program, resolvedProgram, resolvedWorkFolder, why);
}

} // namespace DeviceManagement

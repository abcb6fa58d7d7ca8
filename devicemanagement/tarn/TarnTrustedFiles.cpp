#include "devicemanagement/tarn/TarnTrustedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/TrustedPath.h"

namespace DeviceManagement
{

namespace
{

// The kernel gives up after 40 links in one name.
constexpr int kMostLinks = 40;
// Interpreters of interpreters: the kernel follows a few levels; more than this is refused.
constexpr int kMostInterpreters = 4;

const std::string kUntrusted = " belongs to another user or is writable by group or others";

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

bool IsOwnedByUs(const struct stat& status)
{
    return status.st_uid == 0 || status.st_uid == geteuid();
}

// A folder whose entries the simulator may read: no sticky exception, since anyone could add a
// name to a folder that all can write, and the simulator's Lua path takes any name in it.
bool IsStrictFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && IsOwnedByUs(status) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// One entry of the configuration folder, or what a link there leads to.
bool IsTrustedEntry(const struct stat& status)
{
    return S_ISDIR(status.st_mode) ? IsStrictFolder(status) : IsTrustedStatus(status, false);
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

// Checks one program the child's exec reaches by this name, and the interpreters behind it;
// `resolved` is where the name leads.
bool CheckProgram(const std::string& name, const std::string& work, int depth, std::string& resolved,
                  std::string& why)
{
    if (depth >= kMostInterpreters)
    {
        why = name + " is an interpreter too many levels deep";
        return false;
    }
    // The kernel finds a relative interpreter from the child's working folder.
    const std::string path = name[0] == '/' ? name : work + "/" + name;
    if (!TarnTrustedFiles::ResolveStablePath(path, resolved, why))
    {
        why += " (interpreter " + name + ")";
        return false;
    }
    const int fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Nothing there: the exec fails and nothing runs.
    if (fd < 0)
        return true;
    std::string refusal;
    if (!IsTrustedOpenFile(fd, &refusal))
    {
        close(fd);
        why = refusal + " (interpreter " + name + ")";
        return false;
    }
    const bool checked = CheckHead(fd, work, depth + 1, why);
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
        return CheckProgram(argument, work, depth, resolved, why);
    // Without PATH, env's search is the system default: /bin, then /usr/bin.
    for (const char* folder : {"/bin/", "/usr/bin/"})
    {
        const std::string candidate = folder + argument;
        struct stat status
        {
        };
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0)
            return CheckProgram(candidate, work, depth, resolved, why);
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
    if (!CheckProgram(interpreter, work, depth, resolved, why))
        return false;
    return !BaseNameIs(resolved, "env") || CheckEnvTarget(argument, work, depth + 1, why);
}

// Every entry below a configuration folder that passed, subfolders and what links lead to
// included (the Lua path turns "a.b" into a/b.lua); each folder once, so a link back up ends.
bool CheckEntries(const std::string& folder, std::set<std::pair<dev_t, ino_t>>& seen, std::string& why)
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
    {
        why = folder + " cannot be read: " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> folders;
    bool trusted = true;
    while (const dirent* entry = readdir(entries))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string file = folder + "/" + name;
        struct stat status
        {
        };
        if (lstat(file.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode))
        {
            std::string target;
            if (!TarnTrustedFiles::ResolveStablePath(file, target, why))
            {
                trusted = false;
                break;
            }
            // A link that leads nowhere could be made to lead somewhere by whoever can write there.
            if (lstat(target.c_str(), &status) != 0)
            {
                why = file + " leads to " + target + ", which cannot be found";
                trusted = false;
                break;
            }
            file = target;
        }
        if (!IsTrustedEntry(status))
        {
            why = file + kUntrusted;
            trusted = false;
            break;
        }
        if (S_ISDIR(status.st_mode) && seen.insert({status.st_dev, status.st_ino}).second)
            folders.push_back(file);
    }
    closedir(entries);
    for (size_t i = 0; trusted && i < folders.size(); ++i)
        trusted = CheckEntries(folders[i], seen, why);
    return trusted;
}

} // namespace

bool TarnTrustedFiles::ResolveStablePath(const std::string& path, std::string& resolved, std::string& why)
{
    if (path.empty() || path[0] != '/')
    {
        why = path + " is not an absolute path";
        return false;
    }
    struct stat status
    {
    };
    if (lstat("/", &status) != 0 || !IsTrustedStatus(status, true))
    {
        why = "/" + kUntrusted;
        return false;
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
        if (part == "..")
        {
            if (!walked.empty())
                walked.pop_back();
            continue;
        }
        walked.push_back(part);
        const std::string here = Join(walked);
        if (lstat(here.c_str(), &status) != 0)
        {
            why = here + " cannot be found: " + std::strerror(errno);
            return false;
        }
        if (S_ISLNK(status.st_mode))
        {
            // Whoever owns a link can re-point it after the check.
            if (!IsOwnedByUs(status))
            {
                why = here + " is a link of another user";
                return false;
            }
            if (++links > kMostLinks)
            {
                why = here + " leads through too many links";
                return false;
            }
            char target[PATH_MAX + 1];
            const ssize_t length = readlink(here.c_str(), target, PATH_MAX);
            if (length <= 0 || length >= PATH_MAX)
            {
                why = here + " cannot be read";
                return false;
            }
            walked.pop_back();
            const std::string text(target, static_cast<size_t>(length));
            if (text[0] == '/')
                walked.clear();
            const std::vector<std::string> more = Components(text);
            stack.insert(stack.end(), more.rbegin(), more.rend());
            continue;
        }
        // A folder walked through: whoever can write it can swap what comes next.
        if (!stack.empty() && (!S_ISDIR(status.st_mode) || !IsTrustedStatus(status, true)))
        {
            why = here + (S_ISDIR(status.st_mode) ? kUntrusted : " is not a folder");
            return false;
        }
    }
    resolved = Join(walked);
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
        why = folder + kUntrusted;
        return false;
    }
    std::set<std::pair<dev_t, ino_t>> seen{{status.st_dev, status.st_ino}};
    return CheckEntries(folder, seen, why);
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

bool TarnTrustedFiles::CheckInterpreter(int executable, const std::string& resolvedWorkFolder, std::string& why)
{
    return executable < 0 || CheckHead(executable, resolvedWorkFolder, 0, why);
}

} // namespace DeviceManagement

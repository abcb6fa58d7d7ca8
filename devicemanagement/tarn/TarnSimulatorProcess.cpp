#include "devicemanagement/tarn/TarnSimulatorProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace DeviceManagement
{

namespace
{

// Whether a folder or file may hold what runs: owned by root or by us and writable by nobody
// else. A root-owned sticky folder (such as /tmp) is writable by all but lets nobody replace
// what another user placed in it.
bool Trusted(const struct stat& status, bool folder)
{
    if (status.st_uid != 0 && status.st_uid != geteuid())
        return false;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return folder && (status.st_mode & S_ISVTX) != 0 && status.st_uid == 0;
}

// Captured while the program starts, before anything can change the environment.
[[maybe_unused]] const bool environmentCaptured = (TarnSimulatorProcess::Instance(), true);

} // namespace

TarnSimulatorProcess& TarnSimulatorProcess::Instance()
{
    static TarnSimulatorProcess process;
    return process;
}

TarnSimulatorProcess::TarnSimulatorProcess() : home_(EnvironmentText("HOME")), root_(EnvironmentText("MIRD_TOP")) {}

std::string TarnSimulatorProcess::EnvironmentText(const char* name)
{
    const char* value = secure_getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

TarnSimulatorProcess::~TarnSimulatorProcess()
{
    Stop();
}

void TarnSimulatorProcess::Pause() const
{
    std::this_thread::sleep_for(pollInterval_);
}

int TarnSimulatorProcess::OpenExecutable(std::string& why) const
{
    const std::string path = root_ + "/sysroot-mird-newlib/usr/bin/fkcas";
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
    {
        why = path + " cannot be found: " + std::strerror(errno);
        return -1;
    }
    const int fd = open(resolved, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        why = std::string(resolved) + " cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat status
    {
    };
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        why = std::string(resolved) + " is not a regular file";
        return -1;
    }
    if (!Trusted(status, false))
    {
        close(fd);
        why = std::string(resolved) + " belongs to another user or is writable by group or others";
        return -1;
    }
    for (std::string folder = resolved;;)
    {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            break;
        folder.erase(slash == 0 ? 1 : slash);
        struct stat folderStatus
        {
        };
        if (stat(folder.c_str(), &folderStatus) != 0 || !Trusted(folderStatus, true))
        {
            close(fd);
            why = folder + " belongs to another user or is writable by group or others";
            return -1;
        }
        if (folder == "/")
            break;
    }
    return fd;
}

bool TarnSimulatorProcess::Launch(int executable, const std::vector<std::string>& arguments,
                                  const std::vector<std::pair<std::string, std::string>>& variables, int output)
{
    Stop();

    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a forked process.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        bool replaced = false;
        for (const auto& variable : variables)
            replaced = replaced || std::strncmp(*entry, (variable.first + "=").c_str(), variable.first.size() + 1) == 0;
        if (!replaced)
            environment.emplace_back(*entry);
    }
    for (const auto& variable : variables)
        environment.push_back(variable.first + "=" + variable.second);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // A background job reads nothing from the terminal.
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0)
    {
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // The checked descriptor is the one that runs; it stays open only for a script's
        // interpreter to read.
        fcntl(executable, F_SETFD, 0);
        fexecve(executable, argv.data(), envp.data());
        _exit(127);
    }
    if (input >= 0)
        close(input);
    close(output);
    close(executable);
    if (pid < 0)
        return false;
    pid_ = pid;
    owner_ = getpid();
    return true;
}

void TarnSimulatorProcess::Stop()
{
    // A forked copy of this process does not own the child.
    if (pid_ > 0 && owner_ == getpid())
    {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    pid_ = -1;
    started_ = false;
}

void TarnSimulatorProcess::PathDestroyed()
{
    if (paths_ > 0 && --paths_ == 0)
        Stop();
}

void TarnSimulatorProcess::ClearOwedLines()
{
    for (uint64_t& owed : owed_)
        owed = 0;
}

} // namespace DeviceManagement

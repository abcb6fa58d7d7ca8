#include "devicemanagement/tarn/TarnSimulatorProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/TrustedPath.h"
#include "devicemanagement/tarn/TarnTrustedFiles.h"

namespace DeviceManagement
{

namespace
{

// Closes every descriptor above standard error but `keep`, in a forked child (system calls only).
void CloseInheritedDescriptors(int keep, int limit)
{
    const auto closeRange = [limit](int first, int last) {
        if (first > last)
            return;
        if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0)
            return;
        for (int fd = first; fd <= last && fd < limit; ++fd)
            close(fd);
    };
    closeRange(STDERR_FILENO + 1, keep - 1);
    closeRange(keep + 1, INT_MAX);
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

int TarnSimulatorProcess::OpenExecutable(std::string& why)
{
    resolvedRoot_.clear();
    // The same walk as the kernel's, refusing another user's link or a folder others can write
    // on the way: a name someone else can re-point would choose what root runs.
    std::string folder;
    const int root = TarnTrustedFiles::OpenStableFolder(root_, false, folder, why);
    if (root < 0)
    {
        why += " (MIRD_TOP " + root_ + ")";
        return -1;
    }
    struct stat opened
    {
    };
    const bool examined = fstat(root, &opened) == 0;
    close(root);
    // The simulator is handed this folder and finds its tools in it by name: no one else may add
    // a name there, sticky folder or not.
    if (!examined || !TarnTrustedFiles::IsStrictFolder(opened))
    {
        why = folder + UntrustedText;
        return -1;
    }
    std::string resolved;
    const int fd = TarnTrustedFiles::OpenStableFile(folder + "/sysroot-mird-newlib/usr/bin/fkcas", resolved, why);
    if (fd < 0)
        return -1;
    resolvedRoot_ = folder;
    return fd;
}

bool TarnSimulatorProcess::Launch(int executable, const std::vector<std::string>& arguments,
                                  const std::vector<std::pair<std::string, std::string>>& variables, int output,
                                  int directory)
{
    Stop();

    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a forked process.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child's whole environment: nothing of the tool's own (LUA_INIT, LUA_CPATH and the like
    // would let the caller's environment choose what the simulator's Lua runs).
    std::vector<std::string> environment;
    for (const auto& variable : variables)
        environment.push_back(variable.first + "=" + variable.second);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // Where closing one by one would stop, should close_range be missing.
    const long openMax = sysconf(_SC_OPEN_MAX);
    const int limit = openMax > 0 && openMax < INT_MAX ? static_cast<int>(openMax) : 65536;

    // A background job reads nothing from the terminal.
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid == 0)
    {
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // The child works in the folder that was checked, not wherever the tool was started.
        if (directory >= 0 && fchdir(directory) != 0)
            _exit(127);
        // The checked descriptor is the one that runs; it stays open only for a script's
        // interpreter to read. No other descriptor of the tool reaches the child.
        fcntl(executable, F_SETFD, 0);
        CloseInheritedDescriptors(executable, limit);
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
    answerLost_ = false;
}

void TarnSimulatorProcess::PathDestroyed()
{
    if (paths_ > 0 && --paths_ == 0)
        Stop();
}

void TarnSimulatorProcess::ClearMailboxCounts()
{
    for (MailboxCount& count : counts_)
        count = MailboxCount{};
}

} // namespace DeviceManagement

#include "features/maintenance/SecureEraseSignalBlock.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "core/Logger.h"

namespace
{
constexpr std::array<int, 5> HeldSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
// Ignored for the window, so the write that raised one fails instead: SIGPIPE for a closed
// output pipe or log reader, SIGXFSZ for a log write past the file-size limit.
constexpr std::array<int, 2> IgnoredSignals = {SIGPIPE, SIGXFSZ};

// Process-wide state of the open windows. Several drives may be erased at once on different
// threads: the first window to open installs the handlers, the last to close restores them.
std::mutex windowMutex;
int openWindows = 0;
std::array<struct sigaction, HeldSignals.size()> previousActions{};
std::array<bool, HeldSignals.size()> replaced{};
std::array<struct sigaction, IgnoredSignals.size()> previousIgnoredActions{};
std::array<bool, IgnoredSignals.size()> ignoredReplaced{};
// Written by the handler on whichever thread took the signal (lock-free, so safe in a handler
// and free of a data race with the thread that reads it).
std::array<std::atomic<int>, HeldSignals.size()> arrived{};
static_assert(std::atomic<int>::is_always_lock_free);
// Set once the dispositions are back: a handler that another thread entered just before then,
// and that notes its signal only after the close has looked, sends the signal on itself.
std::atomic<bool> windowClosed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteArrival(int signal)
{
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
    {
        if (HeldSignals[i] != signal)
            continue;
        arrived[i] = 1;
        // Whichever of this handler and the close takes the note sends the signal, once.
        if (windowClosed && arrived[i].exchange(0) != 0)
            kill(getpid(), signal);
    }
}

bool WasIgnored(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void Warn(const char* message)
{
    Logger::Log("SecureErase", __LINE__, "SecureEraseProcess", LogWarning, message);
}

void OpenWindow()
{
    struct sigaction note = {};
    note.sa_handler = NoteArrival;
    sigemptyset(&note.sa_mask);
    for (int signal : HeldSignals)
        sigaddset(&note.sa_mask, signal);
    note.sa_flags = SA_RESTART;
    bool complete = true;
    windowClosed = false;
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
    {
        arrived[i] = 0;
        replaced[i] = false;
        if (sigaction(HeldSignals[i], nullptr, &previousActions[i]) != 0)
        {
            complete = false;
            continue;
        }
        if (WasIgnored(previousActions[i]))
            continue;
        replaced[i] = sigaction(HeldSignals[i], &note, nullptr) == 0;
        complete = complete && replaced[i];
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < IgnoredSignals.size(); ++i)
    {
        ignoredReplaced[i] = sigaction(IgnoredSignals[i], &ignore, &previousIgnoredActions[i]) == 0;
        complete = complete && ignoredReplaced[i];
    }
    if (!complete)
        Warn("Could not hold back every signal while the drive holds the tool's password.");
}

// Restores the dispositions and sends each noted signal again to the process, as it first came:
// whichever thread does not block it takes it, or the calling thread once its mask is restored.
// (Sent to the calling thread alone, it would be lost while the caller blocks it.) A signal still
// pending needs no second copy.
void CloseWindow()
{
    for (std::size_t i = 0; i < IgnoredSignals.size(); ++i)
    {
        if (ignoredReplaced[i])
            sigaction(IgnoredSignals[i], &previousIgnoredActions[i], nullptr);
        ignoredReplaced[i] = false;
    }
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
    {
        if (replaced[i])
            sigaction(HeldSignals[i], &previousActions[i], nullptr);
        replaced[i] = false;
    }
    windowClosed = true;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
    {
        if (arrived[i].exchange(0) == 0)
            continue;
        if (sigismember(&pending, HeldSignals[i]) != 1 && !WasIgnored(previousActions[i]))
            kill(getpid(), HeldSignals[i]);
    }
}
} // namespace

SecureEraseSignalBlock::SecureEraseSignalBlock()
{
    sigset_t hold;
    sigemptyset(&hold);
    for (int signal : HeldSignals)
        sigaddset(&hold, signal);
    held_ = pthread_sigmask(SIG_BLOCK, &hold, &previous_) == 0;
    if (!held_)
        Warn("Could not hold back interrupts while the drive holds the tool's password.");
    const std::lock_guard<std::mutex> lock(windowMutex);
    if (openWindows++ == 0)
        OpenWindow();
}

SecureEraseSignalBlock::~SecureEraseSignalBlock()
{
    {
        const std::lock_guard<std::mutex> lock(windowMutex);
        if (--openWindows == 0)
            CloseWindow();
    }
    if (held_)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "features/maintenance/SecureEraseSignalBlock.h"

namespace
{

enum class Note
{
    None,         // no signal comes
    InsideWindow, // the handler notes SIGTERM while the window is open
    AfterClose,   // another thread's handler, entered before the close, notes it only after
};

// Runs a window in a child with SIGTERM at its default and returns the child's wait status. The
// handler the window installed is called by hand, as the thread that took the signal would run
// it; calling it after the window closed is the moment no real signal can be made to hit.
int WindowInChild(Note note)
{
    const pid_t child = fork();
    if (child == 0)
    {
        signal(SIGTERM, SIG_DFL);
        void (*handler)(int) = nullptr;
        {
            SecureEraseSignalBlock window;
            struct sigaction installed = {};
            sigaction(SIGTERM, nullptr, &installed);
            handler = installed.sa_handler;
            if (handler == SIG_DFL || handler == SIG_IGN)
                _exit(2);
            if (note == Note::InsideWindow)
                handler(SIGTERM);
        }
        if (note == Note::AfterClose)
            handler(SIGTERM);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A noted signal is sent on exactly where it would have ended the process: when the window
// closes, or by a handler that noted it only after the close looked (else it would be lost).
TEST(SecureEraseSignalBlock, ANotedSignalEndsTheProcessOnceTheWindowCloses)
{
    for (Note note : {Note::None, Note::InsideWindow, Note::AfterClose})
    {
        SCOPED_TRACE(static_cast<int>(note));
        const int status = WindowInChild(note);
        if (note == Note::None)
        {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        else
        {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
        }
    }
}

} // namespace

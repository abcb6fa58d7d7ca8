#pragma once

#include <csignal>

// Holds SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP back from the whole process for its life,
// and keeps SIGPIPE and SIGXFSZ from ending it. A secure erase keeps one around everything from SET PASSWORD to DISABLE
// PASSWORD: a Ctrl-C, a kill or a closed output pipe in between would end the run with the
// tool's password still set, and the drive locks at the next power cycle.
//
// A thread's mask covers that thread only, and a signal sent to the process goes to any thread
// that does not block it (a log or command worker among them). So besides blocking the five in
// the calling thread, the window gives them a handler that only notes the arrival, whichever
// thread takes it, and sets SIGPIPE and SIGXFSZ to be ignored, so a write to a closed pipe or past
// the file-size limit fails with EPIPE or EFBIG like any failed write. When the last open window
// closes, the previous dispositions come back, each noted signal is sent again to the process and
// the thread's previous mask comes back, so the signal is delivered as it would have been, once
// the drive is clean. A signal the process ignored before stays ignored. SIGKILL and SIGSTOP
// cannot be held.
class SecureEraseSignalBlock
{
public:
    SecureEraseSignalBlock();
    ~SecureEraseSignalBlock();
    SecureEraseSignalBlock(const SecureEraseSignalBlock&) = delete;
    SecureEraseSignalBlock& operator=(const SecureEraseSignalBlock&) = delete;

    // False when the calling thread's mask could not be changed.
    bool IsHeld() const { return held_; }

private:
    sigset_t previous_{};
    bool held_ = false;
};

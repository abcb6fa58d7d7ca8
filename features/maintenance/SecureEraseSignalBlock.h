#pragma once

#include <csignal>

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT back from the calling thread for its life, then puts
// the thread's previous signal mask back. A secure erase keeps one around everything from SET
// PASSWORD to DISABLE PASSWORD: a Ctrl-C in between would end the run with the tool's password
// still set, and the drive locks at the next power cycle. A signal that arrives meanwhile stays
// pending and is delivered when the mask is restored, once the drive is clean again.
class SecureEraseSignalBlock
{
public:
    SecureEraseSignalBlock();
    ~SecureEraseSignalBlock();
    SecureEraseSignalBlock(const SecureEraseSignalBlock&) = delete;
    SecureEraseSignalBlock& operator=(const SecureEraseSignalBlock&) = delete;

    // False when the mask could not be changed (the run goes on unprotected).
    bool IsHeld() const { return held_; }

private:
    sigset_t previous_{};
    bool held_ = false;
};

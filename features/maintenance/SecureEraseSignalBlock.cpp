#include "features/maintenance/SecureEraseSignalBlock.h"

#include <pthread.h>

#include "core/Logger.h"

SecureEraseSignalBlock::SecureEraseSignalBlock()
{
    sigset_t hold;
    sigemptyset(&hold);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&hold, signal);
    held_ = pthread_sigmask(SIG_BLOCK, &hold, &previous_) == 0;
    if (!held_)
        Logger::Log("SecureErase", __LINE__, "SecureEraseProcess", LogWarning,
                    "Could not hold back interrupts while the drive holds the tool's password.");
}

SecureEraseSignalBlock::~SecureEraseSignalBlock()
{
    if (held_)
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

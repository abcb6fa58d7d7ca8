/*
 * Runs a stored callback from the destructor unless Done() has disarmed it or the callback is
 * empty, so a return and an exception both reach it.
 */
#include "features/maintenance/SecureEraseCleanUp.h"

#include <exception>
#include <string>
#include <utility>

#include "core/Logger.h"

SecureEraseCleanUp::SecureEraseCleanUp(std::function<void()> cleanUp, int32_t line)
    : cleanUp_(std::move(cleanUp)), line_(line)
{
}

SecureEraseCleanUp::~SecureEraseCleanUp()
{
    if (!armed_ || !cleanUp_)
        return;
    try
    {
        cleanUp_();
    }
    catch (const std::exception& error)
    {
        // The destructor is implicitly noexcept, so an exception from building or writing the log
        // line would end the process through std::terminate.
        try
        {
            Logger::Log("SecureErase", line_, "SecureEraseProcess", LogError,
                        std::string("Removing the tool's password failed: ") + error.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            Logger::Log("SecureErase", line_, "SecureEraseProcess", LogError,
                        "Removing the tool's password failed.");
        }
        catch (...)
        {
        }
    }
}

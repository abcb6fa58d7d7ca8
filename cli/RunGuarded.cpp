#include "cli/RunGuarded.h"

#include "cli/ZydCLI.h"

int RunGuarded(const std::function<int()>& run)
{
    try
    {
        return run();
    }
    catch (...)
    {
    }
    // Outside the handler: whatever the run held has been released by now.
    try
    {
        return ZydCLI::PrintStatus(EscapedExceptionStatus);
    }
    catch (...)
    {
        // Not even the status line could be laid out: the exit status still tells.
        return EscapedExceptionStatus;
    }
}

#include "devicemanagement/commands/NvmeAerWorker.h"

#include <utility>

namespace DeviceManagement
{

NvmeAerWorker::NvmeAerWorker(std::function<void()> body)
    : finished_(std::make_shared<std::atomic<bool>>(false))
{
    thread_ = std::thread([finished = finished_, run = std::move(body)]() {
        // The body reports its own failures; an exception that still escapes it must not end
        // the process from this thread.
        try
        {
            if (run)
                run();
        }
        catch (...)
        {
        }
        finished->store(true);
    });
}

NvmeAerWorker::~NvmeAerWorker()
{
    Join();
    // Dropped from inside its own body (a callback deleting its command set): the thread ends on
    // its own and touches nothing of this object any more.
    if (thread_.joinable())
        thread_.detach();
}

void NvmeAerWorker::Join()
{
    // A callback that drops its own worker must not join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

} // namespace DeviceManagement

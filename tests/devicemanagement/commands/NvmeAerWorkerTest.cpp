#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "devicemanagement/commands/NvmeAerWorker.h"

using DeviceManagement::NvmeAerWorker;

namespace
{

// A body that throws ends its thread like one that returns: the worker is finished and can be
// joined, and the process goes on.
TEST(NvmeAerWorker, ABodyThatThrowsStillFinishes)
{
    const std::function<void()> bodies[] = {
        []() { throw std::runtime_error("the event's work failed"); },
        []() { throw std::bad_alloc(); },
        []() { throw 7; },
        []() {},
    };
    for (const auto& body : bodies)
    {
        NvmeAerWorker worker(body);
        worker.Join();
        EXPECT_TRUE(worker.IsFinished());
    }
}

} // namespace

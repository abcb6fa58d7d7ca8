#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace DeviceManagement
{

// The thread that carries one NVMe Asynchronous Event Request for an NVMe command set. It runs
// its body once and ends; the owner waits for it (Join or the destructor), so the body never
// outlives the completion record and callbacks it was given.
class NvmeAerWorker
{
public:
    // Starts the thread on `body`.
    explicit NvmeAerWorker(std::function<void()> body);
    // Waits for the body to end.
    ~NvmeAerWorker();
    NvmeAerWorker(const NvmeAerWorker&) = delete;
    NvmeAerWorker& operator=(const NvmeAerWorker&) = delete;

    // Waits for the body to end; nothing when it already has, or when called from the body.
    void Join();
    // Whether the body has returned.
    bool IsFinished() const { return finished_->load(); }

private:
    // Shared with the thread, so a body that ends after its owner let go still has it.
    std::shared_ptr<std::atomic<bool>> finished_;
    std::thread thread_;
};

} // namespace DeviceManagement

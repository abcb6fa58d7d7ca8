#pragma once

#include <string>
#include <utility>
#include <vector>

#include "devicemanagement/Adapter.h"
#include "devicemanagement/AdapterManager.h"
#include "devicemanagement/DeviceOptions.h"

namespace QuillonTest
{

// An adapter that is only a drive's parent, or that hands prepared drives to a scan (the scan
// takes them over: they are handed out once). Counts the resets asked of it.
class TestAdapter : public DeviceManagement::Adapter
{
public:
    explicit TestAdapter(std::string identifier, std::vector<DeviceManagement::Device*> drives = {})
        : identifier_(std::move(identifier)), drives_(std::move(drives))
    {
        SetType("test");
    }
    std::string GetIdentifier() const override { return identifier_; }
    void ScanDrives(const DeviceManagement::DeviceOptions& options, Adapter*,
                    DeviceManagement::AdapterManager*) override
    {
        for (DeviceManagement::Device* drive : drives_)
            drive->SetParent(this);
        AddDrives(drives_, GetDriveList(), options);
        drives_.clear();
    }
    int32_t ResetAdapter() override
    {
        ++resets;
        return 0;
    }
    Device* Clone() const override { return new TestAdapter(identifier_); }

    int resets = 0;

private:
    std::string identifier_;
    std::vector<DeviceManagement::Device*> drives_;
};

} // namespace QuillonTest

#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Number of Queues (feature 07h): the I/O completion and submission queues the controller allocated.
class GetFeature_NVMe_NumberOfQueues : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_NumberOfQueues(DeviceManagement::Device* device);
    void SetData() override;
};

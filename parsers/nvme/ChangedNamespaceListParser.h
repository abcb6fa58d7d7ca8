#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The Changed Namespace List log (04h): the namespace IDs up to the first 0.
class ChangedNamespaceListParser : public NVMeLogParser
{
public:
    explicit ChangedNamespaceListParser(DeviceManagement::Device* device);
    void SetData() override;
};

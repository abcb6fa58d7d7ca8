#pragma once

#include <string>

#include "parsers/nvme/NVMeLogParser.h"

// The Changed Namespace List log (04h): the namespace IDs up to the first 0.
class ChangedNamespaceListParser : public NVMeLogParser
{
public:
    explicit ChangedNamespaceListParser(DeviceManagement::Device* device);
    ~ChangedNamespaceListParser() override;

    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    void SetData() override;
};

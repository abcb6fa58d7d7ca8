#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

class Attribute;
class LatencyTrackingStatistics;

// The "-latency_tracking" option: without a value whether the drive tracks command latency;
// with enable or disable the switch; with reads or writes the statistics table of read or
// write commands. Every device operation goes through the back end of the drive's protocol.
class LatencyTracking : public Parser
{
public:
    explicit LatencyTracking(DeviceManagement::Device* boundDevice);
    ~LatencyTracking() override;

    // 4 (no answer, or neither an "ATA" nor an "NVME" command set), 97, 45, else the back
    // end's status (1, or 118 for a drive it does not serve).
    void Initialize() override;
    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    // Each forwards to the back end (nothing without one) and returns the status.
    FeatureStatus IsEnabled(bool& enabled);
    FeatureStatus SetEnabled(bool enable);
    // Appends the statistics rows to this parser's table.
    FeatureStatus ReadStatistics(bool reads);

    // ---- Command line ----
    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);
    static XmlMessaging::Property* GetCimProperty(const Attribute& attribute, DeviceManagement::Device* device);
    static int32_t SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device);

private:
    std::unique_ptr<LatencyTrackingStatistics> backEnd; // owned
};

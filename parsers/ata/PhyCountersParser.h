#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

// The "-phy_counters" option: the SATA PHY event counters of general-purpose log 11h, one row
// per counter (identifier, description, value) under "Counter ID,Description,Counter Value".
// Only the maker's SATA product line is served. The log is read through a log reader made for
// each step; the walk never reads past the bytes the read delivered.
class PhyCountersParser : public Parser
{
public:
    explicit PhyCountersParser(DeviceManagement::Device* device);
    ~PhyCountersParser() override;

    void Initialize() override;
    bool Execute() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    const uint8_t* GetLogBytes(uint32_t& length) const
    {
        length = logLength;
        return logBytes;
    }

    // The description of a 12-bit counter identifier; "Unknown" for one without a text.
    static std::string GetCounterDescription(uint16_t identifier);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    // Shared by the command line and the message handler: the parser on the first device, its
    // table on the console (with a front end and no file), in the file, or in the reply.
    static FeatureStatus Runner(std::vector<DeviceManagement::Device*>& devices, const std::string& fileName,
                                ZydCLI* cli, RunnerContext* context, bool driveSelected);

    // ---- Message interface (the command line never calls it) ----
    static XmlMessaging::Object* GetMethodDescriptor(DeviceManagement::Device* device);
    static FeatureStatus HandleMessage(RunnerContext* context, XmlMessaging::Element* request,
                                       std::vector<DeviceManagement::Device*>& devices);

    static constexpr const char* OptionName = "-phy_counters";
    static constexpr uint8_t LogAddress = 0x11;

private:
    uint8_t* logBytes = nullptr; // owned, new[]
    uint32_t logLength = 0;
};

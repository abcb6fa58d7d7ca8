#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

// "-data_set_management (start LBA) (count)": trims one range of the selected drive with the
// trim commands of its protocol, after the prompt (or "-force").
class DataSetManagement : public Function
{
public:
    DataSetManagement(DeviceManagement::Device* device, bool skipPartitionCheck, uint64_t startLba, uint64_t count,
                      FeatureCallbacks* featureCallbacks);
    ~DataSetManagement() override;

    bool Execute() override;
    void Initialize() override;
    void SetSkipPartitionCheck(bool value) { skipPartitionCheck_ = value; }

    // ---- Message interface (not used by the command line) ----
    static XmlMessaging::Object* GetCimMethod(DeviceManagement::Device* device);
    static FeatureStatus RunCIM(RunnerContext* context, XmlMessaging::Element* request,
                                std::vector<DeviceManagement::Device*>& devices);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
    static int Runner(DeviceManagement::Device* device, ZydCLI* cli, RunnerContext* context, bool force,
                      const std::string& startText, const std::string& countText);

private:
    bool skipPartitionCheck_ = false;
    uint64_t startLba_ = 0;
    uint64_t count_ = 0;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Function.h"

class GetMaxAddress;
class SendSetMaxAddress;

// "-max_address (metric) (value)": lowers the drive's maximum LBA below its native maximum (or
// sets it back), after the drive was formatted through the format runner. The new maximum comes
// from an LBA value, a percentage of the native maximum, a capacity in GB, or "native".
class SetMaxAddress : public Function
{
public:
    SetMaxAddress(DeviceManagement::Device* device, uint64_t maximum, FeatureCallbacks* featureCallbacks);
    ~SetMaxAddress() override;

    bool Execute() override;
    void Initialize() override;

    // 0 when the native maximum was not read.
    uint64_t GetNativeMaxAddress() const;
    void SetMaxAddressValue(uint64_t value);
    uint64_t GetMaxAddressValue() const { return maximum_; }

    // The smallest LBA the value metric accepts.
    static constexpr int64_t MinimumValue = 2097151;

    // The new maximum from the option's values and the native maximum: 1 with `maximum` set, or
    // 73 (a refusal line in `message` when the metric prints one).
    static int ComputeMaximum(const std::vector<std::string>& values, uint64_t nativeMax, uint32_t sectorSize,
                              uint64_t& maximum, std::string& message);

    // ---- Message interface (not used by the command line) ----
    // Sets the maximum a "MaximumLBA" property names ("native", "N%", "NGB" or an LBA) at once,
    // without the format; "powercycle" becomes "True" on success.
    static int SetCimProperty(XmlMessaging::Property* element, DeviceManagement::Device* device);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

private:
    uint64_t maximum_ = 0;
    std::unique_ptr<GetMaxAddress> reader_;
    std::unique_ptr<SendSetMaxAddress> sender_;
};

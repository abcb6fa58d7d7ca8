#pragma once

#include <cstdint>

#include "cli/Function.h"

// Base of the senders that change a drive's maximum user-addressable LBA once the new value is
// known (in the drive's logical sectors). The senders print nothing: the status and run state
// carry the outcome.
class SendSetMaxAddress : public Function
{
public:
    ~SendSetMaxAddress() override;

    // Runs the variant's SetMaxAddress; the status is 5 until then.
    bool Execute() override;
    void Initialize() override;
    virtual bool SetMaxAddress() = 0;

    void SetMaxAddressValue(uint64_t value) { maximum_ = value; }
    uint64_t GetMaxAddressValue() const { return maximum_; }
    void SetFlag(bool value) { flag_ = value; }
    bool GetFlag() const { return flag_; }

protected:
    SendSetMaxAddress(DeviceManagement::Device* device, uint64_t maximum, FeatureCallbacks* featureCallbacks);

    uint64_t maximum_ = 0;
    bool flag_ = false;
};

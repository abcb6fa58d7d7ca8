#pragma once

#include <string>
#include <vector>

#include "features/maintenance/SendFormat.h"

// One Format NVM admin command for one namespace, with the command timeout raised to two hours
// for it (Format NVM of a large namespace outlasts the driver's default).
class SendFormat_NVMe : public SendFormat
{
public:
    SendFormat_NVMe(DeviceManagement::Device* device, uint32_t namespaceId, uint8_t ses, uint8_t pi, uint8_t lbaf,
                    uint8_t pil, uint8_t ms, bool force, FeatureCallbacks* featureCallbacks);
    ~SendFormat_NVMe() override;

    bool Execute() override;
    void Initialize() override;

    static constexpr int32_t FormatTimeoutSeconds = 7200;

private:
    // What Identify Controller's FNA says a Format NVM of one namespace with this SES reaches.
    Reach ReadReach();
    // The warning for namespaces of the subsystem that the gate could not see, or "".
    std::string UnseenNamespaces();
    // The allocated namespace ids of the whole subsystem; false when the controller cannot list them.
    bool AllocatedNamespaces(std::vector<uint32_t>& ids);

    uint32_t namespaceId_ = 0;
    bool identified_ = false;
    bool manyControllers_ = false;     // CMIC: the subsystem may hold two or more controllers
    bool namespaceManagement_ = false; // OACS: namespaces are made and attached by command
};

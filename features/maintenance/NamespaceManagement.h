#pragma once

#include <cstdint>
#include <vector>

#include "cli/Function.h"

class CLIParser;
class ZydCLI;

namespace DeviceManagement
{
struct NvmeCompletion;
}

// "-create_namespace", "-delete_namespace", "-attach_namespace" and "-detach_namespace": NVMe
// Namespace Management (0Dh) and Namespace Attachment (15h), with a failed completion turned into
// the status that names its reason.
class NamespaceManagement : public Function
{
public:
    NamespaceManagement(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~NamespaceManagement() override;

    bool Execute() override;
    void Initialize() override;

    FeatureStatus createNamespace(uint64_t size, uint64_t capacity, uint8_t lbaFormat, uint8_t protection,
                                  uint8_t multiPath);
    FeatureStatus deleteNamespace(uint32_t namespaceId);
    FeatureStatus namespaceAttachment(uint32_t namespaceId, uint16_t controllerId, bool attach);
    FeatureStatus parseCompletionEntryStatus(const DeviceManagement::NvmeCompletion& completion);
    int32_t GetCreatedNamespaceId() const { return createdNamespaceId_; }

    static constexpr uint32_t DataBytes = 4096;
    // The namespace data structure of a create and the one-entry controller list.
    static void FillNamespaceData(uint8_t* data, uint64_t size, uint64_t capacity, uint8_t lbaFormat,
                                  uint8_t protection, uint8_t multiPath);
    static void FillControllerList(uint8_t* data, uint16_t controllerId);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

private:
    int RunCreate(ZydCLI* cli, const std::vector<std::string>& values);
    FeatureStatus Send(int command, uint32_t namespaceId, uint8_t select, uint8_t* data);

    int32_t createdNamespaceId_ = -1;
};

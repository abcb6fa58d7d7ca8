#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Function.h"
#include "devicemanagement/PartitionCheck.h"

// Base of the format-command objects: the format parameters, the force flag and the
// enhanced-erase flag, and the partition gate that keeps a format off a drive that still shows
// partitions unless it is forced.
class SendFormat : public Function
{
public:
    ~SendFormat() override;

    bool Execute() override = 0;
    void Initialize() override;

    void SetForce(bool value) { force_ = value; }
    void SetEnhancedErase(bool value) { enhanced_ = value; }
    bool GetForce() const { return force_; }
    bool GetEnhancedErase() const { return enhanced_; }
    // True when the format erases every namespace of the controller (NSID FFFFFFFFh, a
    // controller that formats or secure-erases all its namespaces together, or one that would not
    // say), so the gate looked at them all.
    bool ErasesEveryNamespace() const { return gateByNamespace_ && gateNamespace_ == DeviceManagement::PartitionCheck::AllNamespaces; }

    // The partition check of everything the format erases (Status::NoPartitions when free); with
    // a claim, the disks found free stay held in it (PartitionCheck).
    int32_t Gate(DeviceManagement::DiskClaim* claim = nullptr, std::vector<std::string>* users = nullptr,
                 DeviceManagement::PartitionCheck::Mode mode = DeviceManagement::PartitionCheck::Mode::Check);

    // Why the format reaches more than the namespace it names.
    enum class Reach
    {
        NamedNamespace,        // only the namespace named (or NSID FFFFFFFFh, which names them all)
        FormatsAll,            // the controller formats all its namespaces together
        SecureEraseReachesAll, // its secure erase by a format erases every namespace
        Unknown,               // the controller did not say, so every namespace is taken
    };
    Reach GetReach() const { return reach_; }
    // A warning line for the prompt when the format reaches namespaces of the drive's NVM
    // subsystem that this host cannot see (so their partitions were not checked); empty otherwise.
    const std::string& GetUnseenWarning() const { return unseenWarning_; }

protected:
    SendFormat(DeviceManagement::Device* device, uint8_t ses, uint8_t pi, uint8_t lbaf, uint8_t pil, uint8_t ms,
               bool force, FeatureCallbacks* featureCallbacks);

    uint8_t ses_ = 0;
    uint8_t pi_ = 0;
    uint8_t lbaf_ = 0;
    uint8_t pil_ = 0;
    uint8_t ms_ = 0;
    bool force_ = false;
    bool enhanced_ = false;
    // The namespace whose partitions the gate looks at (the drive's own unless a variant says).
    uint32_t gateNamespace_ = 0;
    bool gateByNamespace_ = false;
    // The format reaches every namespace of the NVM subsystem, through any controller.
    bool gateBySubsystem_ = false;
    DeviceManagement::PartitionCheck::SubsystemView subsystemView_;
    std::string unseenWarning_;
    Reach reach_ = Reach::NamedNamespace;
};

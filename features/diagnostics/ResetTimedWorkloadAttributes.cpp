/*
 * Checks whether a drive can restart its timed-workload measurement and runs the restart.
 * CheckDrive turns an ordered list of eligibility rows into the status, and Execute wraps the
 * reset that a derived class supplies. GenerationStatus holds the product and firmware rules,
 * which GenerationCheck turns into rows.
 */
#include "features/diagnostics/ResetTimedWorkloadAttributes.h"

#include <string>

#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/diagnostics/FirmwareRevision.h"
#include "features/diagnostics/SmartDriveEligibility.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "ResetTimedWorkloadAttributes";
namespace DevAttr = DeviceManagement::DevAttr;

// Generations that keep no timed-workload attributes.
const std::string* const WithoutMeasurement[] = {&PRODUCTS::Olvast, &PRODUCTS::Olvast_SLC, &PRODUCTS::Tindrel,
                                                 &PRODUCTS::Strenn};
} // namespace

ResetTimedWorkloadAttributes::ResetTimedWorkloadAttributes(DeviceManagement::Device* boundDevice,
                                                           FeatureCallbacks* featureCallbacks)
    : Function(boundDevice, featureCallbacks)
{
    // During base construction this cannot reach a derived override, so a derived class has to run
    // its own Initialize.
    ResetTimedWorkloadAttributes::Initialize();
}

ResetTimedWorkloadAttributes::~ResetTimedWorkloadAttributes() = default;

FeatureStatus ResetTimedWorkloadAttributes::GenerationStatus(const DeviceManagement::Device* device)
{
    // A missing device passes here, so it is not reported as an unsupported generation.
    if (device == nullptr)
        return Status::Ready;
    const std::string product = device->GetStringAttribute(DevAttr::Product);
    for (const std::string* name : WithoutMeasurement)
        if (product == *name)
            return Status::EnduranceAnalyzerUnsupported;
    // Revisions compare as text, character by character: "02L9" is below "02M0" and refused, while
    // "02M0" itself passes. The string is compared only after Get has succeeded.
    std::string revision;
    // Without a revision there is nothing that could be new enough.
    if (product == PRODUCTS::Galdrin &&
        (!FirmwareRevision::Get(device->GetStringAttribute(DevAttr::Firmware), revision) ||
         revision < GaldrinMinimumRevision))
        return Status::EnduranceAnalyzerFirmwareTooOld;
    return Status::Ready;
}

EligibilityCheck ResetTimedWorkloadAttributes::GenerationCheck(const DeviceManagement::Device* device,
                                                               FeatureStatus status)
{
    // The device pointer is captured by value and read when the row is evaluated, so the device
    // must still exist then. A Galdrin drive with old firmware passes the 113 row and fails the
    // 114 one.
    return {[device, status] { return GenerationStatus(device) == status; }, status};
}

void ResetTimedWorkloadAttributes::CheckDrive(const char* sourceName)
{
    using Check = EligibilityCheck::Check;
    // The rows that follow the opening checks of every SMART diagnostic.
    const EligibilityCheck rows[] = {
        Check::RAIDMember,
        Check::Fault,
        GenerationCheck(device, Status::EnduranceAnalyzerUnsupported),
        GenerationCheck(device, Status::EnduranceAnalyzerFirmwareTooOld),
        Check::ErrorText,
    };
    // Row order decides which refusal is reported: a Strenn drive that also has an error text gets
    // 113, not 253, if the earlier checks pass.
    const FeatureStatus status = SmartDriveEligibility::FirstFailing(device, rows);
    SetStatus(status);
    LogInitialized(sourceName);
}

void ResetTimedWorkloadAttributes::Initialize()
{
    CheckDrive(SourceName);
}

bool ResetTimedWorkloadAttributes::Execute()
{
    if (!OpenRun(SourceName, "Execute", [this] { return device != nullptr && device->TestDevice(); }))
        return false;
    // The reset has already set its failure status and state, so they are left as they are.
    if (!reset())
        return false;
    SetStatus(Status::Success);
    SetState(FeatureState::Passed);
    return true;
}

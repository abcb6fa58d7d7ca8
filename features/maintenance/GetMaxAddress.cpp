/*
 * Chooses a protocol reader for one drive at construction and forwards the read to it, copying the
 * reader's status and state back so that callers need to look at this object only. The value
 * itself stays in the reader. Both static helpers build a short-lived instance, go on only when it
 * is Ready, and take the value after Execute.
 */
#include "features/maintenance/GetMaxAddress.h"

#include <string>

#include "cli/EligibilityCheck.h"
#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/XmlProperty.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/maintenance/SendGetMaxAddress_ATA.h"
#include "features/maintenance/SendGetMaxAddress_NVMe.h"

namespace
{
const char* const SourceName = "GetMaxAddress";
}

GetMaxAddress::GetMaxAddress(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks)
    : Function(device, featureCallbacks)
{
    GetMaxAddress::Initialize();
}

GetMaxAddress::~GetMaxAddress() = default;

void GetMaxAddress::Initialize()
{
    // Dropped first, so a repeated call that ends in a refusal leaves no reader from the earlier
    // one.
    reader_.reset();
    using Check = EligibilityCheck::Check;
    const EligibilityCheck rows[] = {
        Check::NoDevice,
        Check::RAID,
    };
    const FeatureStatus result = EligibilityCheck::FirstFailing(device, rows);
    if (result != Status::Ready)
        SetStatus(result);
    else
    {
        if (ataCommandSet != nullptr)
            reader_ = std::make_unique<SendGetMaxAddress_ATA>(device, callbacks);
        else if (nvmeCommandSet != nullptr)
            reader_ = std::make_unique<SendGetMaxAddress_NVMe>(device, callbacks);
        // The reader's own status is taken over, so a reader that is not Ready after construction
        // keeps this feature from being Ready too.
        SetStatus(reader_ != nullptr ? reader_->GetStatus() : Status::FeatureNotSupported);
    }
    LogInitialized(SourceName);
}

bool GetMaxAddress::Execute()
{
    if (!OpenRun(SourceName, "Execute",
                 [this] { return reader_ != nullptr && device != nullptr && device->TestDevice(); }))
        return false;
    const bool result = reader_->ReadNativeMax();
    SetStatus(reader_->GetStatus());
    SetState(reader_->GetState());
    return result;
}

uint64_t GetMaxAddress::GetNativeMaxAddress() const
{
    return reader_ != nullptr ? reader_->GetNativeMaxAddress() : 0;
}

bool GetMaxAddress::ReadNativeMax(DeviceManagement::Device* device, uint64_t& nativeMax)
{
    GetMaxAddress reader(device, nullptr);
    // On failure nativeMax keeps the caller's value.
    if (reader.GetStatus() != Status::Ready || !reader.Execute())
        return false;
    nativeMax = reader.GetNativeMaxAddress();
    return true;
}

XmlMessaging::Property* GetMaxAddress::GetCimProperty(const Attribute& key, DeviceManagement::Device* device)
{
    XmlMessaging::Property* property = Attribute::ToProperty(key);
    property->Value.clear();
    if (device == nullptr)
        return property;
    GetMaxAddress reader(device, nullptr);
    if (reader.GetStatus() == Status::Ready)
        reader.Execute();
    // A maximum of 0 counts as not read: the value stays empty even though "status" still reports
    // Success.
    if (reader.GetStatus() == Status::Success && reader.GetNativeMaxAddress() != 0)
        property->Value = std::to_string(reader.GetNativeMaxAddress());
    property->SetProperty("status", std::to_string(reader.GetStatus()));
    return property;
}

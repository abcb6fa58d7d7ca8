/*
 * Answers whether latency tracking is on, switches it, and reads its statistics into a table on
 * SATA drives. Construction settles the status from the product text alone. Each query or change
 * then builds a short-lived SCT_LatencyTracking, sends it only if it reports Ready, and copies its
 * final status into the shared status field, so after such a call that field tells how the
 * operation went and no longer whether the product is served.
 */
#include "features/diagnostics/LatencyTrackingStatistics_ATA.h"

#include <memory>
#include <string>

#include "cli/Parser.h"
#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "features/settings/SCT_LatencyTracking.h"
#include "parsers/ata/ReadCommandLatencyStatistics.h"
#include "parsers/ata/WriteCommandLatencyStatistics.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "LatencyTrackingStatistics_ATA";
const std::string* const ServedProducts[] = {&PRODUCTS::DrisdelSE_L95, &PRODUCTS::Drisdel_10, &PRODUCTS::Drisdel_3};
} // namespace

LatencyTrackingStatistics_ATA::LatencyTrackingStatistics_ATA(DeviceManagement::Device* boundDevice)
    : LatencyTrackingStatistics(boundDevice)
{
    LatencyTrackingStatistics_ATA::Initialize();
}

LatencyTrackingStatistics_ATA::~LatencyTrackingStatistics_ATA() = default;

void LatencyTrackingStatistics_ATA::Initialize()
{
    const std::string product =
        device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Product) : "";
    bool served = false;
    // One contained name is enough. Without a device the product text is empty, matches no name
    // and ends as FeatureNotSupported.
    for (const std::string* name : ServedProducts)
        served = served || ContainsNoCase(product, *name);
    status = served ? Status::Ready : Status::FeatureNotSupported;
    Logger::Log(SourceName, __LINE__, "Initialize", LogInfo,
                "Initialized with status: " + ToSignedDecimalString(status) + ".");
}

bool LatencyTrackingStatistics_ATA::IsEnabled()
{
    if (device == nullptr)
        return false;
    SCT_LatencyTracking query(device, true, false, nullptr);
    bool enabled = false;
    // The returned value is looked at only after the command was sent and ended in Success, so a
    // leftover value cannot count as on.
    if (query.GetStatus() == Status::Ready)
        enabled = query.Execute() && query.GetStatus() == Status::Success && query.GetReturnedValue() == 1;
    device->GetAttributes()->Add(new Attribute(DeviceManagement::DevAttr::LatencyTrackingEnabled, enabled));
    status = query.GetStatus();
    return enabled;
}

int32_t LatencyTrackingStatistics_ATA::SetEnabled(bool enable)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    SCT_LatencyTracking set(device, false, enable, nullptr);
    if (set.GetStatus() == Status::Ready)
        set.Execute();
    // A feature that was not Ready is not sent; its own refusal is then what the caller gets.
    status = set.GetStatus();
    return status;
}

int32_t LatencyTrackingStatistics_ATA::ReadStatistics(TextTable* table, bool reads)
{
    // Both directions share the Parser base, so one RunInto call serves either; the parser lives
    // until that call has returned.
    std::unique_ptr<Parser> parser;
    if (reads)
        parser = std::make_unique<ReadCommandLatencyStatistics>(device);
    else
        parser = std::make_unique<WriteCommandLatencyStatistics>(device);
    return RunInto(*parser, table);
}
